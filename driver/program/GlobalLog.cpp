#include "log/CCommonLog.h"

namespace zv {

// Started by static initialization, before the entry runs.
CCommonLog g_Log(u"ZvWBEMServer", u"ZvTarnwick.exe");

} // namespace zv
