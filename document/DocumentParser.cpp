#include "document/DocumentParser.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "document/DocumentFormat.h"
#include "text/AsciiCase.h"
#include "text/Utf.h"

namespace zv::document {

// Every element the writer writes and where it stands; anything else is
// not a document of ours.
struct DocumentParser::Handlers {
    using E = DocumentParser::Element;
    struct ElementShape {
        std::string_view name;
        E self;
        E parent;
    };
    // VALUE stands here twice because it may lie in a PROPERTY or in a VALUE.ARRAY. The table
    // fixes only the parent of an element, not the order or number of its children.
    static constexpr std::array<ElementShape, 20> kShapes{{
        {markup::kCim, E::Cim, E::Document},
        {markup::kDeclaration, E::Declaration, E::Cim},
        {markup::kDeclGroup, E::DeclGroup, E::Declaration},
        {markup::kValueObject, E::ValueObject, E::DeclGroup},
        {markup::kInstance, E::Instance, E::ValueObject},
        {markup::kProperty, E::Property, E::Instance},
        {markup::kPropertyArray, E::PropertyArray, E::Instance},
        {markup::kPropertyReference, E::PropertyReference, E::Instance},
        {markup::kValue, E::Value, E::Property},
        {markup::kValue, E::Value, E::ValueArray},
        {markup::kValueArray, E::ValueArray, E::PropertyArray},
        {markup::kValueReference, E::ValueReference, E::PropertyReference},
        {markup::kInstancePath, E::InstancePath, E::ValueReference},
        {markup::kNamespacePath, E::NamespacePath, E::InstancePath},
        {markup::kHost, E::Host, E::NamespacePath},
        {markup::kLocalNamespacePath, E::LocalNamespacePath, E::NamespacePath},
        {markup::kNamespace, E::Namespace, E::LocalNamespacePath},
        {markup::kInstanceName, E::InstanceName, E::InstancePath},
        {markup::kKeyBinding, E::KeyBinding, E::InstanceName},
        {markup::kKeyValue, E::KeyValue, E::KeyBinding},
    }};

    static const ElementShape* shape(std::string_view name, E parent) {
        for (const ElementShape& s : kShapes)
            if (s.parent == parent && s.name == name)
                return &s;
        return nullptr;
    }
    static bool takesText(E element) {
        return element == E::Value || element == E::Host || element == E::KeyValue;
    }

    static DocumentParser& self(void* data) { return *static_cast<DocumentParser*>(data); }
    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
        if (self(data).markupFits())
            self(data).startElement(name, attributes);
    }
    static void XMLCALL end(void* data, const XML_Char*) {
        if (self(data).markupFits())
            self(data).endElement();
    }
    static void XMLCALL characters(void* data, const XML_Char* s, int length) {
        self(data).text(std::string_view(s, static_cast<std::size_t>(length)));
    }
    static void XMLCALL comment(void* data, const XML_Char* s) {
        if (self(data).markupFits())
            self(data).comment(s);
    }
    static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int internalSubset) {
        if (internalSubset != 0)
            self(data).fail("a document type with declarations of its own is refused");
    }
    static void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*) {
        self(data).fail("entity declarations are refused");
    }
    static void XMLCALL skippedEntity(void* data, const XML_Char* name, int) {
        self(data).fail(std::string("the entity '") + name + "' is refused");
    }
};

namespace {

// Compared without measuring the attribute's name first.
const char* attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; a[0] != nullptr; a += 2)
        if (std::strncmp(a[0], name.data(), name.size()) == 0 && a[0][name.size()] == '\0')
            return a[1];
    return nullptr;
}

// `out` read from `text` unless `bytes`, what it was last read from, is
// the same text.
void assignIfNew(std::u16string& out, std::string& bytes, const char* text) {
    std::size_t i = 0;
    while (i < bytes.size() && text[i] == bytes[i])
        ++i;
    if (i == bytes.size() && text[i] == '\0')
        return;
    bytes.assign(text);
    assignFromUtf8(out, bytes);
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The next entry of a vector whose entries are kept between instances, so
// that their strings keep their storage.
template <class T>
T& nextEntry(std::vector<T>& entries, std::size_t& used) {
    // A reused entry still holds the previous contents, so the caller must set every field.
    // Growing the vector can move its entries, so a reference from an earlier call must not be
    // kept.
    if (used == entries.size())
        entries.emplace_back();
    return entries[used++];
}

} // namespace

// `\\HOST\root:A` becomes `root:A`. A path without the two leading backslashes, or with none after
// the server, comes back unchanged.
std::u16string pathWithoutServer(std::u16string_view serverPath) {
    if (serverPath.size() < 2 || serverPath[0] != u'\\' || serverPath[1] != u'\\')
        return std::u16string(serverPath);
    const std::size_t end = serverPath.find(u'\\', 2);
    if (end == std::u16string_view::npos)
        return std::u16string(serverPath);
    return std::u16string(serverPath.substr(end + 1));
}

void DocumentParser::Free::operator()(XML_ParserStruct* parser) const {
    XML_ParserFree(parser);
}

DocumentParser::DocumentParser(InstanceSink sink, const DocumentLimits& limits)
    : parser_(XML_ParserCreate("UTF-8")), sink_(std::move(sink)), limits_(limits) {
    if (!parser_) {
        failed_ = true;
        error_ = "no memory for the XML parser";
        return;
    }
    XML_Parser p = parser_.get();
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Handlers::start, &Handlers::end);
    XML_SetCharacterDataHandler(p, &Handlers::characters);
    XML_SetCommentHandler(p, &Handlers::comment);
    XML_SetStartDoctypeDeclHandler(p, &Handlers::doctype);
    XML_SetEntityDeclHandler(p, &Handlers::entityDeclaration);
    XML_SetSkippedEntityHandler(p, &Handlers::skippedEntity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

DocumentParser::~DocumentParser() = default;

bool DocumentParser::fail(std::string what) {
    // Only the first failure is kept, since later ones may just follow from it. expat counts
    // columns from 0, hence the + 1.
    if (!failed_) {
        failed_ = true;
        error_ = std::move(what) + " at line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())) +
                 ", column " + std::to_string(XML_GetCurrentColumnNumber(parser_.get()) + 1);
        // The stop is final and makes XML_Parse return an error. expat may still make a few
        // callbacks after it, which is why startElement, endElement and text test failed_ first.
        XML_StopParser(parser_.get(), XML_FALSE);
    }
    return false;
}

void DocumentParser::refuse(DocumentLimit limit, std::string what) {
    if (failed_)
        return;
    refused_ = limit;
    failed_ = true;
    error_ = std::move(what);
}

// Checked at every event: the refusal kept apart, so that the check is
// inlined where it is made.
bool DocumentParser::overLimit(DocumentLimit limit, std::uint64_t used, std::uint64_t most, const char* what) {
    if (used <= most)
        return false;
    refuseOver(limit, most, what);
    return true;
}

void DocumentParser::refuseOver(DocumentLimit limit, std::uint64_t most, const char* what) {
    if (!failed_)
        refused_ = limit;
    const std::string count = std::to_string(most);
    fail(limit == DocumentLimit::Array        ? std::string(what) + " of more than " + count + " elements"
         : limit == DocumentLimit::Properties ? std::string(what) + " of more than " + count + " properties"
                                              : std::string(what) + " longer than " + count + " bytes");
}

bool DocumentParser::markupFits() {
    const auto count = static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser_.get()));
    return !overLimit(DocumentLimit::Attribute, count, limits_.attributeBytes, "a tag or other markup");
}

bool DocumentParser::feed(std::string_view utf8Bytes) {
    // In pieces, so that a tag that never ends is caught while it is short.
    constexpr std::size_t kPiece = 256u << 10;
    while (!failed_) {
        const std::size_t take = std::min(utf8Bytes.size(), kPiece);
        if (take == 0)
            return true;
        fed_ += take;
        if (digesting_) {
            // FNV-1a: to tell two documents apart, not to resist a forger.
            if (digest_ == 0)
                digest_ = 0xCBF29CE484222325ull;
            for (std::size_t i = 0; i < take; ++i)
                digest_ = (digest_ ^ static_cast<unsigned char>(utf8Bytes[i])) * 0x100000001B3ull;
        }
        if (overLimit(DocumentLimit::Document, fed_, limits_.documentBytes, "a document"))
            return false;
        if (XML_Parse(parser_.get(), utf8Bytes.data(), static_cast<int>(take), XML_FALSE) != XML_STATUS_OK) {
            if (!failed_)
                fail(XML_ErrorString(XML_GetErrorCode(parser_.get())));
            return false;
        }
        // Expat holds a token whole until it ends: what it was given past
        // the last event, where it stands between calls, is what it holds.
        if (!failed_) {
            const XML_Index parsed = XML_GetCurrentByteIndex(parser_.get());
            const std::uint64_t held = parsed < 0 ? fed_ : fed_ - static_cast<std::uint64_t>(parsed);
            overLimit(DocumentLimit::Attribute, held, limits_.attributeBytes, "a tag or other markup");
        }
        utf8Bytes.remove_prefix(take);
    }
    return false;
}

bool DocumentParser::finish() {
    if (failed_)
        return false;
    // The empty last call tells expat that the input has ended, which brings out elements left
    // open or a document with no element at all.
    if (XML_Parse(parser_.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK) {
        if (!failed_)
            fail(XML_ErrorString(XML_GetErrorCode(parser_.get())));
        return false;
    }
    return true;
}

void DocumentParser::startElement(const char* name, const char** attributes) {
    if (failed_)
        return;
    const Element parent = open_.empty() ? Element::Document : open_.back();
    const Handlers::ElementShape* shape = Handlers::shape(name, parent);
    if (shape == nullptr) {
        fail(std::string("unexpected element <") + name + ">");
        return;
    }
    const auto required = [&](std::string_view attributeName) -> const char* {
        const char* value = attribute(attributes, attributeName);
        if (value == nullptr)
            fail(std::string("<") + name + "> without " + std::string(attributeName));
        return value;
    };
    switch (shape->self) {
    case Element::Instance: {
        const char* className = required(markup::kClassNameAttribute);
        if (className == nullptr)
            return;
        assignFromUtf8(instance_.className, className);
        propertyCount_ = 0;
        instanceBytes_ = instance_.className.size();
        break;
    }
    case Element::Property:
    case Element::PropertyArray:
    case Element::PropertyReference: {
        const bool reference = shape->self == Element::PropertyReference;
        const char* propertyName = required(markup::kNameAttribute);
        const char* type = reference ? "" : required(markup::kTypeAttribute);
        if (propertyName == nullptr || type == nullptr)
            return;
        if (overLimit(DocumentLimit::Properties, propertyCount_ + 1, limits_.properties, "an instance"))
            return;
        // The next instance mostly has the same properties in the same
        // places: their names are read again only where they differ.
        if (propertyNames_.size() <= propertyCount_)
            propertyNames_.resize(propertyCount_ + 1);
        NameBytes& bytes = propertyNames_[propertyCount_];
        if (propertyCount_ == instance_.properties.size())
            bytes = NameBytes{}; // a fresh property, its texts empty
        ParsedProperty& property = nextEntry(instance_.properties, propertyCount_);
        assignIfNew(property.name, bytes.name, propertyName);
        if (reference) {
            property.type.assign(markup::kReferenceType);
            bytes.typeIsReference = true;
        } else if (bytes.typeIsReference) {
            bytes.type.assign(type);
            assignFromUtf8(property.type, bytes.type);
            bytes.typeIsReference = false;
        } else {
            assignIfNew(property.type, bytes.type, type);
        }
        property.array = shape->self == Element::PropertyArray;
        property.null = true;
        valueCount_ = 0;
        propertyBytes_ = 0;
        instanceBytes_ += property.name.size() + property.type.size();
        if (overLimit(DocumentLimit::Value, instanceBytes_, limits_.valueBytes, "an instance"))
            return;
        break;
    }
    case Element::Value:
    case Element::ValueArray:
    case Element::ValueReference: {
        ParsedProperty& property = instance_.properties[propertyCount_ - 1];
        if (parent == Element::ValueArray &&
            overLimit(DocumentLimit::Array, valueCount_ + 1, limits_.arrayElements, "an array"))
            return;
        if (parent != Element::ValueArray) {
            if (!property.null) {
                fail(std::string("a second <") + name + "> in one property");
                return;
            }
            property.null = false;
        }
        referenceHasPath_ = false;
        referenceNamespace_.clear();
        referenceClass_.clear();
        referenceKeys_.clear();
        break;
    }
    case Element::Namespace: {
        const char* nameSpace = required(markup::kNameAttribute);
        if (nameSpace == nullptr)
            return;
        referenceNamespace_ = nameSpace;
        break;
    }
    case Element::InstanceName: {
        const char* className = required(markup::kClassNameAttribute);
        if (className == nullptr)
            return;
        referenceClass_ = className;
        referenceHasPath_ = true;
        break;
    }
    case Element::KeyBinding: {
        const char* keyName = required(markup::kNameAttribute);
        if (keyName == nullptr)
            return;
        keyName_ = keyName;
        break;
    }
    default:
        break;
    }
    text_.clear();
    open_.push_back(shape->self);
}

void DocumentParser::endElement() {
    if (failed_ || open_.empty())
        return;
    const Element element = open_.back();
    open_.pop_back();
    switch (element) {
    case Element::Value: {
        ParsedProperty& property = instance_.properties[propertyCount_ - 1];
        // An element without text still adds an entry, so an empty string differs from null.
        assignFromUtf8(nextEntry(property.values, valueCount_), text_);
        break;
    }
    case Element::KeyValue:
        // Two keys build up as `A="1",B="2"`; keyName_ comes from the KEYBINDING around this
        // value.
        if (!referenceKeys_.empty())
            referenceKeys_ += ',';
        referenceKeys_ += keyName_;
        referenceKeys_ += "=\"";
        referenceKeys_ += text_;
        referenceKeys_ += '"';
        break;
    // Namespace `root`, class `A` and key `Id` with value 5 give `root:A.Id="5"`, and without keys
    // `root:A`. A reference that had no INSTANCENAME adds an empty value.
    case Element::ValueReference: {
        std::string path;
        if (referenceHasPath_) {
            path = referenceNamespace_ + ':' + referenceClass_;
            if (!referenceKeys_.empty())
                path += '.' + referenceKeys_;
        }
        ParsedProperty& property = instance_.properties[propertyCount_ - 1];
        assignFromUtf8(nextEntry(property.values, valueCount_), path);
        break;
    }
    case Element::Property:
    case Element::PropertyArray:
    case Element::PropertyReference: {
        ParsedProperty& property = instance_.properties[propertyCount_ - 1];
        // Cuts off values left from an earlier use of the entry: if it held 4 and this property
        // has 1, one remains, and a null property keeps none.
        property.values.resize(valueCount_);
        break;
    }
    case Element::Instance:
        finishInstance();
        break;
    default:
        break;
    }
    text_.clear();
}

void DocumentParser::finishInstance() {
    // This must come before the loop, which would otherwise take a path or server from a previous
    // instance's leftover properties.
    instance_.properties.resize(propertyCount_);
    instance_.path.clear();
    instance_.server.clear();
    for (const ParsedProperty& property : instance_.properties) {
        // Only a single value that is neither null nor part of an array can name the path or the
        // server; without one, the field stays empty.
        if (property.null || property.array || property.values.size() != 1)
            continue;
        if (equalsIgnoringAsciiCase(property.name, markup::kPathProperty))
            instance_.path = pathWithoutServer(property.values.front());
        else if (equalsIgnoringAsciiCase(property.name, markup::kServerProperty))
            instance_.server = property.values.front();
    }
    ++instances_;
    // instance_ is refilled by the next instance, so its contents last only until then. A false
    // from the sink ends the parse as a failure, with stoppedBySink_ to tell it from a bad
    // document; the count includes the instance just handed over.
    if (!sink_(instance_)) {
        stoppedBySink_ = true;
        failed_ = true;
        error_ = "stopped after instance " + std::to_string(instances_);
        XML_StopParser(parser_.get(), XML_FALSE);
    }
}

void DocumentParser::text(std::string_view bytes) {
    if (failed_)
        return;
    if (!open_.empty() && Handlers::takesText(open_.back())) {
        propertyBytes_ += bytes.size();
        instanceBytes_ += bytes.size();
        if (overLimit(DocumentLimit::Value, propertyBytes_, limits_.valueBytes, "a value") ||
            overLimit(DocumentLimit::Value, instanceBytes_, limits_.valueBytes, "an instance"))
            return;
        text_.append(bytes);
        return;
    }
    if (!std::all_of(bytes.begin(), bytes.end(), isXmlSpace))
        fail("text outside a value");
}

void DocumentParser::comment(std::string_view bytes) {
    // Only a comment outside the root element counts, and the first name found is kept. From `
    // Filename: run.xml ` the name is `run.xml`.
    if (!open_.empty() || !fileName_.empty() || bytes.substr(0, markup::kFileNameComment.size()) != markup::kFileNameComment)
        return;
    bytes.remove_prefix(markup::kFileNameComment.size());
    while (!bytes.empty() && isXmlSpace(bytes.back()))
        bytes.remove_suffix(1);
    fileName_ = fromUtf8(bytes);
}

} // namespace zv::document
