/*
 * Registers the live classes and then their providers with the repository, collecting refusals
 * instead of stopping at the first.
 */
#include "wbem/live/LiveClasses.h"

#include "text/AsciiCase.h"
#include "wbem/live/LiveClassTable.h"

namespace zv::wbem {

bool mayBeLiveClass(std::u16string_view name) {
    // The schema is the part before the first underscore.
    const std::u16string_view schema = name.substr(0, 4);
    // The underscore is part of the comparison, so "cim_Process" passes and "CIMX" does not. A
    // name shorter than four characters simply fails to match.
    return equalsIgnoringAsciiCase(schema, u"CIM_") || equalsIgnoringAsciiCase(schema, u"ZVX_");
}

bool registerLiveClasses(Repository& repository, const live::LiveSources& sources, std::vector<Refusal>* refused) {
    bool ok = true;
    for (ClassDefinition& definition : live::liveClassDefinitions()) {
        // Copied first, because the definition is moved away below and a refusal still needs the
        // name.
        const std::u16string name = definition.name;
        if (!repository.addClass(std::move(definition))) {
            if (refused != nullptr)
                refused->push_back(Refusal{Refusal::Kind::Class, name});
            ok = false;
        }
    }
    // Providers come second, so that the classes they belong to have already been offered.
    for (live::NamedProvider& entry : live::makeLiveProviders(sources)) {
        if (!repository.addProvider(entry.className, std::move(entry.provider))) {
            if (refused != nullptr)
                refused->push_back(Refusal{Refusal::Kind::Provider, entry.className});
            ok = false;
        }
    }
    return ok;
}

} // namespace zv::wbem
