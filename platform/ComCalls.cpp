/*
 * Keeps one process-wide table of COM functions, built on first use.
 */
#include "platform/ComCalls.h"

namespace zv::platform {

ComCalls& comCalls() {
    static ComCalls calls;
    return calls;
}

} // namespace zv::platform
