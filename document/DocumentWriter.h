#pragma once
// The CIM-XML document of a snapshot: its frame, its instances and each
// property's markup, with the value texts escaped into it on their way to
// the file. Every piece of markup a snapshot holds is written here.

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "document/DocumentFormat.h"
#include "document/DocumentStream.h"
#include "document/PropertyHeads.h"
#include "platform/Ole.h"
#include "platform/Wmi.h"

namespace zv {

class WbemConverter;
struct ReferencePath;

class DocumentWriter {
public:
    // Creates the file; 0 or the system error code.
    std::uint32_t open(std::u16string_view path) { return stream_.open(path); }

    // The declaration and the frame, naming the document's file.
    void beginDocument(std::u16string_view fileName);
    void beginInstance(const char16_t* className);
    // False when the property was left out as null.
    bool writeProperty(WbemConverter& converter, const char16_t* name, const VARIANT& value, CIMTYPE cimType,
                       bool ignoreNull);
    void endInstance();
    void endDocument();

    // Flushes and closes; 0 or the system error code of the first failure.
    std::uint32_t close() { return stream_.close(); }

private:
    // The document is mostly this call: ready markup bytes, and the
    // arguments converted straight into the stream.
    template <FixedText Format, class... Args>
    void writeText(const Args&... args) {
        using Text = DocumentFormat<Format>;
        static_assert(Text::kSlots == sizeof...(Args), "one argument for each placeholder");
        static_assert(((document_detail::isText<Args> || std::is_same_v<Args, CharacterData>) && ... && true),
                      "document arguments are wide texts");
        stream_.writeEncoded(Text::piece(0));
        [[maybe_unused]] std::size_t next = 1;
        ((writeArgument(args), stream_.writeEncoded(Text::piece(next++))), ...);
    }
    template <class Arg>
    void writeArgument(const Arg& arg) {
        stream_.write(documentText(arg));
    }
    void writeArgument(CharacterData data) { stream_.writeEscaped(data.text); }

    // The opening line of a property, copied when the last instance had it.
    template <FixedText Format>
    void writeHead(std::u16string_view name, CIMTYPE cimType, std::u16string_view type);
    // The INSTANCEPATH of a reference; nothing for one that is not readable.
    void writeReferencePath(const ReferencePath& path);

    DocumentStream stream_;
    PropertyHeads heads_;
};

} // namespace zv
