/*
 * Copies the constexpr rows into the owned strings and vectors that the service takes, and creates
 * the providers that go with them.
 */
#include "wbem/live/LiveClassTable.h"

namespace zv::wbem::live {

std::vector<ClassDefinition> liveClassDefinitions() {
    std::vector<ClassDefinition> all;
    all.reserve(std::size(kLiveClasses));
    for (const LiveClass& row : kLiveClasses) {
        // Starts with an empty property list; the loop below fills it with the row's own
        // properties only, not the inherited ones.
        ClassDefinition definition{std::u16string(row.name), std::u16string(row.superclass), {}};
        definition.properties.reserve(row.properties.size());
        for (const LiveProperty& property : row.properties)
            definition.properties.push_back(
                PropertyDefinition{std::u16string(property.name), property.type, property.key});
        all.push_back(std::move(definition));
    }
    return all;
}

std::vector<NamedProvider> makeLiveProviders(const LiveSources& sources) {
    std::vector<NamedProvider> all;
    // Rows with a null open function are skipped, so LiveProvider can call its pointer unchecked.
    for (const LiveClass& row : kLiveClasses)
        if (row.open != nullptr)
            all.push_back({std::u16string(row.name), std::make_unique<LiveProvider>(sources, row.open)});
    return all;
}

} // namespace zv::wbem::live
