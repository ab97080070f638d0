#pragma once
// The capture: one connection to the management service, and the run that
// streams every instance of the listed classes into the CIM-XML document.

#include <cstdint>
#include <string>
#include <type_traits>

#include "capture/DocumentFormat.h"
#include "capture/PropertyHeads.h"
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

    // The document is mostly this call: ready markup bytes, and the
    // arguments converted straight into the stream.
    template <DocumentLiteral Format, class... Args>
    static void writeText(platform::DocumentFile& file, const Args&... args) {
        using Text = DocumentFormat<Format>;
        static_assert(Text::kSlots == sizeof...(Args), "one argument for each placeholder");
        static_assert(((document_detail::isText<Args> || std::is_same_v<Args, CharacterData>) && ... && true),
                      "document arguments are wide texts");
        file.writeEncoded(Text::piece(0));
        [[maybe_unused]] std::size_t next = 1;
        ((writeArgument(file, args), file.writeEncoded(Text::piece(next++))), ...);
    }

    template <class Arg>
    static void writeArgument(platform::DocumentFile& file, const Arg& arg) {
        file.write(documentText(arg));
    }
    static void writeArgument(platform::DocumentFile& file, CharacterData data) { file.writeEscaped(data.text); }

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
    // The opening line of a property, copied when the last instance had it.
    template <DocumentLiteral Format>
    void writeHead(platform::DocumentFile& file, std::u16string_view name, CIMTYPE cimType, std::u16string_view type);

    PropertyHeads heads_;
};

} // namespace zv
