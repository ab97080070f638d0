// A zlib that has only the one-call compression: the delivery must find
// that the block functions are missing. Nothing here is ever called.

extern "C" {

__attribute__((visibility("default"))) unsigned long compressBound(unsigned long sourceLen) {
    return sourceLen + 64;
}

__attribute__((visibility("default"))) int compress2(unsigned char*, unsigned long*, const unsigned char*,
                                                     unsigned long, int) {
    return -2;
}

} // extern "C"
