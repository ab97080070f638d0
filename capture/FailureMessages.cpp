/*
 * Turns the status of a failed query into a warning in the log. dumpList calls it for each nonzero
 * status of ExecQuery and then goes on, so nothing here ends the run or changes its result.
 */
#include "capture/Tarnwick.h"

#include <array>
#include <utility>

#include "log/CCommonLog.h"

namespace zv {

namespace {

// The keys are unsigned because these codes don't fit a signed 32-bit HRESULT. The array size must
// equal the number of rows: a spare one would hold code 0 and a null text.
constexpr std::array<std::pair<std::uint32_t, const char16_t*>, 10> kMeanings = {{
    {0x80041001u, u"There has been a general failure."},
    {0x80041002u, u"The class that does not exist."},
    {0x80041003u, u"The current user does not have permission to view the result set."},
    {0x80041006u, u"There was not enough memory to complete the operation."},
    {0x80041008u, u"An invalid parameter was specified."},
    {0x80041010u, u"No such class defined."},
    {0x80041015u, u"This indicates the failure of the remote procedure call (RPC) link between the current "
                  u"process and Windows Management."},
    {0x80041017u, u"The query was not syntactically valid."},
    {0x80041018u, u"The requested query language is not supported."},
    {0x80041033u, u"Windows Management service was stopped and restarted. A new call to ConnectServer is "
                  u"required."},
}};

} // namespace

void Tarnwick::errorReport(HRESULT code) {
    // Compared as signed, 0x80041010 would be negative and match no key.
    const auto unsignedCode = static_cast<std::uint32_t>(code);
    g_Log.SetOrigin(u"Tarnwick::errorReport");
    for (const auto& [known, meaning] : kMeanings) {
        if (known == unsignedCode) {
            g_Log.LogWarning(u"%s", meaning);
            return;
        }
    }
    // Reached only when no row matched, so the log still gets the bare code.
    g_Log.LogWarning(u"Query is failed, ErrorCode=0x%08x.", unsignedCode);
}

} // namespace zv
