#pragma once
// The capture: one connection to the management service, and the run that
// streams every instance of the listed classes into the CIM-XML document.

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/DocumentFile.h"
#include "platform/Ole.h"
#include "platform/Wmi.h"
#include "text/WideFormat.h"

namespace zv {

class DumpConfig;
class WbemConverter;

class Tarnwick {
public:
    Tarnwick() = default;
    ~Tarnwick();
    Tarnwick(const Tarnwick&) = delete;
    Tarnwick& operator=(const Tarnwick&) = delete;

    // Connection (a negative status is the code of the step that failed).
    HRESULT initialize(const BSTR path);
    HRESULT setProxySecurity(IUnknown* proxy);
    HRESULT release();

    // The run: 1 on success, 0 with ErrorText set on failure.
    int capture(DumpConfig& settings);
    // 0, or the system error code of the document file that failed.
    std::uint32_t dumpList(DumpConfig& settings);

    // False when the property was left out as null.
    bool writeProperty(WbemConverter& converter, platform::DocumentFile& file, const OLECHAR* name,
                       const VARIANT& value, CIMTYPE cimType, const DumpConfig& settings);

    template <class... Args>
    void writeText(platform::DocumentFile& file, FormatString<std::type_identity_t<Args>...> format,
                   const Args&... args) {
        // Texts go straight to the stream: the document is mostly this
        // call, and formatting into a buffer first doubles its cost.
        if constexpr ((isPlainText<Args> && ...)) {
            if ((textPresent(args) && ...)) {
                const std::u16string_view texts[] = {std::u16string_view(args)..., std::u16string_view()};
                if (writePieces(file, format.text(), texts))
                    return;
            }
        }
        text_.clear();
        wformatAppend<Args...>(text_, format, args...);
        file.write(text_);
    }

    template <class... Args>
    static void format(ComString& holder, FormatString<std::type_identity_t<Args>...> format, const Args&... args) {
        holder = ComString(wformat<Args...>(format, args...));
    }

    static void errorReport(HRESULT code);

    ComPtr<IWbemContext> context;
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
    std::uint32_t authenticationService = RPC_C_AUTHN_DEFAULT;
    ComString serverPrincipal;

private:
    template <class T>
    static constexpr bool isPlainText = std::is_same_v<T, std::u16string> || std::is_same_v<T, std::u16string_view> ||
                                        std::is_same_v<T, const OLECHAR*> || std::is_same_v<T, OLECHAR*>;
    template <class T>
    static bool textPresent(const T& text) {
        if constexpr (std::is_pointer_v<T>)
            return text != nullptr;
        else
            return true;
    }
    // Writes a format whose only placeholders are %ws, %s and %%; false,
    // with nothing written, for any other format.
    static bool writePieces(platform::DocumentFile& file, std::u16string_view format, const std::u16string_view* texts);

    // Reused by every write of the document.
    std::u16string text_;
};

} // namespace zv
