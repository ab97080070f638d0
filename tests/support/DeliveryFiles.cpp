/*
 * Gives the delivery tests their folder, their input and the means to read results back.
 * ScratchFolder owns a directory for as long as it lives, makeDocument() builds repeatable
 * content, and readLogText() and inflate() turn written bytes into text that can be compared.
 */
#include "support/DeliveryFiles.h"

#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <random>
#include <sstream>

#include "support/Files.h"
#include "text/Utf.h"

#include <zlib.h>

namespace zv::test {

// mkdtemp() replaces the six X in the string itself, so the pattern must be writable. On failure
// path_ stays empty, and the destructor then removes nothing.
ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvdelivery-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

// The error_code form is used so that a failed removal does not throw out of the destructor.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::u16string ScratchFolder::wide(const std::string& name) const {
    return fromUtf8((path_ / name).string());
}


// The low byte comes first: 41 00 gives U+0041. The casts to unsigned char stop bytes from 0x80 up
// from sign-extending into the other half. An odd last byte is dropped.
std::string readLogText(const std::filesystem::path& file) {
    const std::string bytes = readBytes(file);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return toUtf8(text);
}

// The sequence of mt19937 is fixed by the C++ standard, so equal arguments give equal bytes on
// every platform.
std::string makeDocument(std::size_t lines, unsigned seed) {
    std::mt19937 random(seed);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                      "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.2\">\r\n<DECLARATION>\r\n<DECLGROUP>\r\n"
                      "<VALUE.OBJECT>\r\n<INSTANCE CLASSNAME=\"Zv_Generated\">\r\n";
    for (std::size_t i = 0; i < lines; ++i) {
        doc += "<PROPERTY NAME=\"Value" + std::to_string(i) + "\" TYPE=\"string\"><VALUE>";
        for (int k = 0; k < 64; ++k)
            doc += kHex[random() & 15u];
        doc += "</VALUE></PROPERTY>\r\n";
    }
    doc += "</INSTANCE>\r\n</VALUE.OBJECT>\r\n</DECLGROUP>\r\n</DECLARATION>\r\n</CIM>\r\n";
    return doc;
}

// The spare byte exposes a stream that is one byte too long as a size mismatch. Anything longer
// does not fit and gives the fixed text, like a damaged stream.
std::string inflate(const std::string& stream, std::size_t expectedSize) {
    std::string out(expectedSize + 1, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(stream.data()),
                   static_cast<uLong>(stream.size())) != Z_OK)
        return "(not a zlib stream)";
    out.resize(length);
    return out;
}

} // namespace zv::test
