#include "wbem/live/LiveClasses.h"

#include "log/CCommonLog.h"
#include "wbem/live/LiveClassDefinitions.h"
#include "wbem/live/LiveProviders.h"

namespace zv::wbem {

bool registerLiveClasses(Repository& repository, const live::LiveSources& sources) {
    bool ok = true;
    for (ClassDefinition& definition : live::liveClassDefinitions()) {
        const std::u16string name = definition.name;
        if (!repository.addClass(std::move(definition))) {
            g_Log.SetOrigin(u"registerLiveClasses");
            g_Log.LogError(u"Class %s refused", name.c_str());
            ok = false;
        }
    }
    for (live::NamedProvider& entry : live::makeLiveProviders(sources)) {
        if (!repository.addProvider(entry.className, std::move(entry.provider))) {
            g_Log.SetOrigin(u"registerLiveClasses");
            g_Log.LogError(u"Provider of %s refused", entry.className.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace zv::wbem
