#pragma once
// Reads back a document that DocumentWriter wrote, as it arrives in chunks,
// handing on one instance at a time: memory does not grow with the
// document. No DTD or external entity is ever loaded, and entities beyond
// XML's own are refused.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct XML_ParserStruct;

namespace zv::document {

struct ParsedProperty {
    std::u16string name;                // as the document writes it
    std::u16string type;                // the TYPE attribute as written; "reference" for PROPERTY.REFERENCE
    bool array = false;                 // PROPERTY.ARRAY (or a reference array)
    bool null = false;                  // no VALUE / VALUE.ARRAY / VALUE.REFERENCE inside
    std::vector<std::u16string> values; // unescaped texts; a scalar has one; a reference its object path text
};

struct ParsedInstance {
    std::u16string className;               // CLASSNAME as written
    std::u16string path;                    // __PATH without the "\\SERVER\" part; empty when it has none
    std::u16string server;                  // __SERVER
    std::vector<ParsedProperty> properties; // in document order, system properties included
};

// The object path text of a reference, in the form of an instance's path
// without its server ("namespace:Class.Key=\"value\",..."), so that a
// reference and the path of the instance it names compare equal.
// `serverPath` may begin with "\\SERVER\"; that part is dropped.
std::u16string pathWithoutServer(std::u16string_view serverPath);

// What one document may cost: a document from an untrusted sender must not
// cost the reader more memory than a few times these.
struct DocumentLimits {
    std::uint64_t documentBytes = 1ull << 30;
    // A tag with its attributes, or any other markup taken whole.
    std::uint64_t attributeBytes = 64ull << 10;
    // One value's text, an array's elements together, and all that one
    // instance holds (names, types and values).
    std::uint64_t valueBytes = 4ull << 20;
    std::uint64_t arrayElements = 1ull << 20;
    std::uint64_t properties = 10000; // of one instance
};

enum class DocumentLimit : std::uint8_t { None, Document, Attribute, Value, Array, Properties };

class DocumentParser {
public:
    // Called once per complete instance; the instance is reused after the
    // call returns. false stops parsing.
    using InstanceSink = std::function<bool(const ParsedInstance&)>;

    explicit DocumentParser(InstanceSink sink, const DocumentLimits& limits = {});
    ~DocumentParser();
    DocumentParser(const DocumentParser&) = delete;
    DocumentParser& operator=(const DocumentParser&) = delete;

    // false: malformed (error() says what and where) or the sink stopped.
    bool feed(std::string_view utf8Bytes);
    // The document ended where a document may end.
    bool finish();
    const std::string& error() const { return error_; }
    // The sink refused an instance: not a fault of the document.
    bool stoppedBySink() const { return stoppedBySink_; }
    // The limit the document went past, None when it went past none.
    DocumentLimit refusedBy() const { return refused_; }
    const DocumentLimits& limits() const { return limits_; }
    // Refuses the document before it is fed, for what its source declares.
    void refuse(DocumentLimit limit, std::string what);
    // A digest of the bytes fed, from the next feed on; 0 without.
    void keepDigest() { digesting_ = true; }
    std::uint64_t digest() const { return digest_; }

    // What the document says beyond its instances, filled as parsed: the
    // file name its header comment names (empty when it names none).
    const std::u16string& fileName() const { return fileName_; }
    std::uint64_t instanceCount() const { return instances_; }

    struct Handlers; // expat's callbacks, inside the parser's file

private:
    enum class Element : std::uint8_t {
        Cim,
        Declaration,
        DeclGroup,
        ValueObject,
        Instance,
        Property,
        PropertyArray,
        PropertyReference,
        Value,
        ValueArray,
        ValueReference,
        InstancePath,
        NamespacePath,
        Host,
        LocalNamespacePath,
        Namespace,
        InstanceName,
        KeyBinding,
        KeyValue,
        Document, // where the root element stands
    };
    friend struct Handlers;

    bool fail(std::string what);
    bool overLimit(DocumentLimit limit, std::uint64_t used, std::uint64_t most, const char* what);
    void refuseOver(DocumentLimit limit, std::uint64_t most, const char* what);
    // False when the markup of the event is past the limit.
    bool markupFits();
    void startElement(const char* name, const char** attributes);
    void endElement();
    void text(std::string_view bytes);
    void comment(std::string_view bytes);
    void finishInstance();

    struct Free {
        void operator()(XML_ParserStruct* parser) const;
    };
    std::unique_ptr<XML_ParserStruct, Free> parser_;
    InstanceSink sink_;
    std::string error_;
    bool stoppedBySink_ = false;
    bool failed_ = false;
    std::u16string fileName_;
    std::uint64_t instances_ = 0;
    DocumentLimits limits_;
    DocumentLimit refused_ = DocumentLimit::None;
    std::uint64_t fed_ = 0;       // bytes handed to expat
    bool digesting_ = false;
    std::uint64_t digest_ = 0;
    std::uint64_t instanceBytes_ = 0;
    std::uint64_t propertyBytes_ = 0;

    std::vector<Element> open_;
    ParsedInstance instance_;
    std::size_t propertyCount_ = 0; // of instance_.properties in use: their storage is kept
    // What the name and type of each of them were read from.
    struct NameBytes {
        std::string name;
        std::string type;
        bool typeIsReference = false;
    };
    std::vector<NameBytes> propertyNames_;
    std::size_t valueCount_ = 0;    // of the current property's values in use
    std::string text_;              // character data of the element that takes it
    // The parts of the reference being read.
    std::string referenceNamespace_;
    std::string referenceClass_;
    std::string referenceKeys_;
    std::string keyName_;
    bool referenceHasPath_ = false;
};

} // namespace zv::document
