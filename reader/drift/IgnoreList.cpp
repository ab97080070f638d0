/*
 * Keeps the classes and properties a report leaves out, folded by upperAscii both when added and
 * when asked for. Whole classes and single properties lie apart, so an entry for a whole class
 * does not show in propertiesOf or ignoresProperty, and a caller has to ask ignoresClass as well.
 */
#include "reader/drift/IgnoreList.h"

#include "settings/ListFile.h"
#include "platform/System.h"
#include "platform/TextFile.h"
#include "text/AsciiCase.h"

namespace zv::reader::drift {

bool IgnoreList::add(std::u16string_view entry) {
    const std::size_t dot = entry.find(u'.');
    // Only the first dot divides: "A.B.C" is property "B.C" of class "A", while ".B" and "A." are
    // refused. Without a dot, dot + 1 wraps to 0, which no entry that passed the empty test has as
    // its size.
    if (entry.empty() || dot == 0 || dot + 1 == entry.size())
        return false;
    if (dot == std::u16string_view::npos)
        classes_.insert(upperAscii(entry));
    else
        properties_[upperAscii(entry.substr(0, dot))].insert(upperAscii(entry.substr(dot + 1)));
    return true;
}

std::uint32_t IgnoreList::addFile(std::u16string_view path) {
    platform::TextFileReader file;
    if (const std::uint32_t error = file.open(path))
        return error;
    // A line that names nothing usable is passed over, as the class list
    // passes over names the service does not know.
    readListNames(file, [this](std::u16string_view name) { add(name); });
    return 0;
}

bool IgnoreList::ignoresClass(std::u16string_view className) const {
    return !classes_.empty() && classes_.contains(upperAscii(className));
}

const IgnoreList::Names* IgnoreList::propertiesOf(std::u16string_view className) const {
    if (properties_.empty())
        return nullptr;
    const auto at = properties_.find(upperAscii(className));
    return at == properties_.end() ? nullptr : &at->second;
}

bool IgnoreList::ignoresProperty(std::u16string_view className, std::u16string_view property) const {
    const Names* names = propertiesOf(className);
    return names != nullptr && names->contains(upperAscii(property));
}

std::u16string defaultIgnoreFile() {
    std::u16string program = platform::programPath();
    const std::size_t slash = program.find_last_of(u'/');
    // The slash stays: "/opt/x/prog" becomes "/opt/x/", and a path without one becomes empty.
    program.resize(slash == std::u16string::npos ? 0 : slash + 1);
    return platform::programLayout(program).configFolder + u"drift-ignore.cfg";
}

} // namespace zv::reader::drift
