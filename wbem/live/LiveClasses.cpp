#include "wbem/live/LiveClasses.h"

#include "log/CCommonLog.h"
#include "wbem/live/LiveClassSpecs.h"
#include "wbem/live/LiveProviders.h"

namespace zv::wbem {

bool registerLiveClasses(Repository& repository, const live::LiveSources& sources) {
    bool ok = true;
    for (ClassSpec& spec : live::liveClassSpecs()) {
        const std::u16string name = spec.name;
        if (!repository.addClass(std::move(spec))) {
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
