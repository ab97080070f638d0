/*
 * Parses CIM-XML text into a libxml2 tree and copies what the tests compare into plain strings, so
 * that nothing returned points into the tree. Both readers parse first, report through `ok`
 * whether that gave a tree, and then go through it with walk(), whose visitor decides at each node
 * whether to descend. The tree lives until the reader returns, which is what keeps the node
 * pointers valid during the walk.
 */
#include "support/CimXmlRead.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace zv::test {

namespace {

// Nodes belong to their document, so this one call frees the whole tree.
struct DocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;

// Holds null when the text is not well-formed, as recovery is not asked for.
Document parse(const std::string& bytes) {
    // No network and no external DTD: the parser reads only the text.
    return Document(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "document.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// The type is checked first because text and comment nodes sit among the children too. The
// comparison is case-sensitive, as XML names are.
bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// A missing attribute and an empty one both give "". libxml2 returns a copy that the caller must
// free.
std::string attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Joins the text of all descendants, with character references resolved.
std::string content(const xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Visits the node, its following siblings and, where the visitor returns true, their children, in
// document order.
template <class Visit>
void walk(const xmlNode* node, Visit visit) {
    for (; node != nullptr; node = node->next) {
        if (visit(node))
            walk(node->children, visit);
    }
}

// Adds one pair for each KEYVALUE directly under a KEYBINDING; a binding that holds something else
// adds none. Pairs go to the end of `out`, whatever instance name they came from.
void keyBindings(const xmlNode* node, std::vector<std::pair<std::string, std::string>>& out) {
    walk(node, [&](const xmlNode* n) {
        if (!named(n, "KEYBINDING"))
            return true;
        for (const xmlNode* c = n->children; c != nullptr; c = c->next)
            if (named(c, "KEYVALUE"))
                out.emplace_back(attribute(n, "NAME"), content(c));
        return false;
    });
}

} // namespace

std::vector<ReadInstance> readCimInstances(const std::string& document, bool& ok) {
    std::vector<ReadInstance> instances;
    const Document doc = parse(document);
    ok = doc != nullptr;
    if (!ok)
        return instances;
    // Returning false at an INSTANCE ends the descent there, so one nested inside another gets no
    // entry of its own.
    walk(xmlDocGetRootElement(doc.get()), [&](const xmlNode* n) {
        if (!named(n, "INSTANCE"))
            return true;
        ReadInstance& instance = instances.emplace_back();
        instance.className = attribute(n, "CLASSNAME");
        for (const xmlNode* p = n->children; p != nullptr; p = p->next) {
            if (p->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = attribute(p, "NAME");
            if (named(p, "PROPERTY.REFERENCE")) {
                // The lookup creates the entry even if no binding follows, so the reference still
                // shows up by name.
                auto& bindings = instance.references[name];
                keyBindings(p->children, bindings);
                continue;
            }
            // Created before the search for values: a null property is present with an empty list,
            // which a test can tell from a missing one. The walk passes through array wrappers, so
            // each element adds one text.
            auto& values = instance.values[name];
            walk(p->children, [&](const xmlNode* v) {
                if (!named(v, "VALUE"))
                    return true;
                values.push_back(content(v));
                return false;
            });
        }
        return false;
    });
    return instances;
}

std::vector<std::pair<std::string, std::string>> readKeyBindings(const std::string& document, bool& ok) {
    std::vector<std::pair<std::string, std::string>> bindings;
    const Document doc = parse(document);
    ok = doc != nullptr;
    if (ok)
        keyBindings(xmlDocGetRootElement(doc.get()), bindings);
    return bindings;
}

} // namespace zv::test
