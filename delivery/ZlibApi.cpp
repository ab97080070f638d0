/*
 * Fills the table of zlib functions from a loaded library by name, giving up at the first one that
 * is missing.
 */
#include "delivery/ZlibApi.h"

#include "log/CCommonLog.h"
#include "text/Utf.h"

namespace zv {

namespace {

// The type of `function` comes from the table's member, so each name must be paired with its own
// member.
template <class Function>
bool find(const platform::DynamicLibrary& library, const char* name, Function& function,
          std::u16string_view origin) {
    if (const std::uint32_t error = library.find(name, function)) {
        g_Log.SetOrigin(origin);
        g_Log.LogVerbose(u"Failed to get addres of %s, error=0x%08x.", fromUtf8(name), error);
        return false;
    }
    return true;
}

} // namespace

bool findZlibFunctions(const platform::DynamicLibrary& library, ZlibApi& api, std::u16string_view origin) {
    // Members after a missing function stay null while those before it are set, so the table is
    // complete only on true.
    api = ZlibApi{};
    return find(library, "compressBound", api.compressBound, origin) &&
           find(library, "compress2", api.compress2, origin) &&
           find(library, "deflateInit2_", api.deflateInit2_, origin) &&
           find(library, "deflateReset", api.deflateReset, origin) &&
           find(library, "deflateSetDictionary", api.deflateSetDictionary, origin) &&
           find(library, "deflate", api.deflate, origin) &&
           find(library, "deflateEnd", api.deflateEnd, origin) &&
           find(library, "adler32", api.adler32, origin) &&
           find(library, "adler32_combine", api.adler32_combine, origin);
}

} // namespace zv
