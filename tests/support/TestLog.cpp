#include "log/CCommonLog.h"

namespace zv {

// Tests point the log where they need it; until then it writes nothing.
CCommonLog g_Log;

} // namespace zv
