// Must not compile: ZVX_Process declares no InterfaceIndex. Kept out of the
// test program (not a .cpp); tests/CMakeLists.txt compiles it and looks for
// the refusal.

#include "wbem/live/LiveClassTable.h"

namespace zv::wbem::live {

void writeUndeclared(Instance& instance) {
    LiveValues<kProcessClass> values(instance);
    values.set<u"ProcessId">(CimValue::unsignedInteger(1));
    values.set<u"InterfaceIndex">(CimValue::unsignedInteger(2));
}

} // namespace zv::wbem::live
