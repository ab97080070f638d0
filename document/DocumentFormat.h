#pragma once
// A literal format for the document, given as a template argument so that
// its markup is turned into document bytes (each line feed as CR LF) once,
// at compile time, and cut at its placeholders: writing it is then a copy
// of ready bytes between the arguments. The markup is ASCII and the only
// placeholders are wide texts (%ws, %s); anything else does not compile.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/FixedText.h"

namespace zv {

namespace document_detail {

template <class T>
constexpr bool isText = std::is_same_v<T, std::u16string> || std::is_same_v<T, std::u16string_view> ||
                        std::is_same_v<T, const char16_t*> || std::is_same_v<T, char16_t*>;

struct Shape {
    std::size_t bytes = 0;
    std::size_t slots = 0;
    bool ok = true;
};

// Length of a placeholder at format[at], or 0 when there is none of ours.
constexpr std::size_t placeholderLength(std::u16string_view format, std::size_t at) {
    if (format.substr(at, 3) == u"%ws")
        return 3;
    if (format.substr(at, 2) == u"%s")
        return 2;
    return 0;
}

constexpr Shape measure(std::u16string_view format) {
    Shape shape;
    for (std::size_t at = 0; at < format.size(); ++at) {
        const char16_t c = format[at];
        if (c == u'%') {
            const std::size_t length = placeholderLength(format, at);
            shape.ok = shape.ok && length != 0;
            ++shape.slots;
            at += length == 0 ? 0 : length - 1;
            continue;
        }
        shape.ok = shape.ok && c < 0x80;
        shape.bytes += c == u'\n' ? 2 : 1;
    }
    return shape;
}

template <std::size_t Bytes, std::size_t Slots>
struct Encoded {
    std::array<char, Bytes> bytes{};
    // Piece i is bytes[cuts[i], cuts[i + 1]).
    std::array<std::size_t, Slots + 2> cuts{};
};

template <std::size_t Bytes, std::size_t Slots>
constexpr Encoded<Bytes, Slots> encode(std::u16string_view format) {
    Encoded<Bytes, Slots> encoded;
    std::size_t out = 0;
    std::size_t slot = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        const char16_t c = format[at];
        if (c == u'%') {
            encoded.cuts[++slot] = out;
            at += placeholderLength(format, at) - 1;
            continue;
        }
        if (c == u'\n')
            encoded.bytes[out++] = '\r';
        encoded.bytes[out++] = static_cast<char>(c);
    }
    encoded.cuts[Slots + 1] = out;
    return encoded;
}

} // namespace document_detail

template <FixedText Format>
class DocumentFormat {
public:
    static constexpr document_detail::Shape kShape = document_detail::measure(Format.view());
    static_assert(kShape.ok, "document formats are ASCII markup with %ws or %s placeholders only");
    static constexpr std::size_t kSlots = kShape.slots;

    // The bytes before argument i, or after the last one for i == kSlots.
    static constexpr std::string_view piece(std::size_t i) {
        return std::string_view(kEncoded.bytes.data() + kEncoded.cuts[i], kEncoded.cuts[i + 1] - kEncoded.cuts[i]);
    }

private:
    static constexpr auto kEncoded = document_detail::encode<kShape.bytes, kShape.slots>(Format.view());
};

// Text that the stream escapes as XML character data as it writes it.
struct CharacterData {
    std::u16string_view text;
};

// An argument as the wide formatter would print it.
inline std::u16string_view documentText(std::u16string_view text) {
    return text;
}
inline std::u16string_view documentText(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view(u"(null)");
}

} // namespace zv

namespace zv::markup {

// The names the document's markup is made of, for those that read it back.
inline constexpr std::string_view kCim = "CIM";
inline constexpr std::string_view kDeclaration = "DECLARATION";
inline constexpr std::string_view kDeclGroup = "DECLGROUP";
inline constexpr std::string_view kValueObject = "VALUE.OBJECT";
inline constexpr std::string_view kInstance = "INSTANCE";
inline constexpr std::string_view kProperty = "PROPERTY";
inline constexpr std::string_view kPropertyArray = "PROPERTY.ARRAY";
inline constexpr std::string_view kPropertyReference = "PROPERTY.REFERENCE";
inline constexpr std::string_view kValue = "VALUE";
inline constexpr std::string_view kValueArray = "VALUE.ARRAY";
inline constexpr std::string_view kValueReference = "VALUE.REFERENCE";
inline constexpr std::string_view kInstancePath = "INSTANCEPATH";
inline constexpr std::string_view kNamespacePath = "NAMESPACEPATH";
inline constexpr std::string_view kHost = "HOST";
inline constexpr std::string_view kLocalNamespacePath = "LOCALNAMESPACEPATH";
inline constexpr std::string_view kNamespace = "NAMESPACE";
inline constexpr std::string_view kInstanceName = "INSTANCENAME";
inline constexpr std::string_view kKeyBinding = "KEYBINDING";
inline constexpr std::string_view kKeyValue = "KEYVALUE";

inline constexpr std::string_view kClassNameAttribute = "CLASSNAME";
inline constexpr std::string_view kNameAttribute = "NAME";
inline constexpr std::string_view kTypeAttribute = "TYPE";

// The type a reference property stands for, which its element does not name.
inline constexpr std::u16string_view kReferenceType = u"reference";
// The header comment that names the document's file.
inline constexpr std::string_view kFileNameComment = " Filename: ";
// The system properties that say where an instance lives.
inline constexpr std::u16string_view kPathProperty = u"__PATH";
inline constexpr std::u16string_view kServerProperty = u"__SERVER";

} // namespace zv::markup
