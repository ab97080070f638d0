#pragma once
// A CIM-XML document read back by a real XML parser (libxml2): what every
// parser would hand an application, character references and line ends
// resolved.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zv::test {

struct ReadInstance {
    std::string className;
    // Property name to its values: one for a scalar, the elements of an
    // array, none for a null value. All texts are UTF-8.
    std::map<std::string, std::vector<std::string>> values;
    // Reference property name to its key bindings, in document order.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> references;
};

// The instances of the document in order; `ok` is false when it is not
// well-formed XML.
std::vector<ReadInstance> readCimInstances(const std::string& document, bool& ok);

// The key bindings of every INSTANCENAME in a fragment, in order.
std::vector<std::pair<std::string, std::string>> readKeyBindings(const std::string& document, bool& ok);

} // namespace zv::test
