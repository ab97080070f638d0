// A closed standard descriptor would be handed to the next file the program
// opens (the log's lock file, at static start-up) and console text would
// land in it. So before any static object is built, each closed one of
// descriptors 0, 1 and 2 is opened to /dev/null.

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Handles.h"

namespace {

// Priority 101 runs ahead of every constructor of default priority, the
// global log's included, whatever the order of the objects at link time.
__attribute__((constructor(101))) void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the closed one: those below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            const zv::platform::UniqueFile held(opened);
            ::dup2(opened, fd);
        }
    }
}

} // namespace
