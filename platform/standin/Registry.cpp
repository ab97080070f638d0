// The registry of this system is one file in the registry editor's export
// format; opening a key reads the file and keeps that key's values.

#include "platform/Registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Console.h"
#include "platform/Handles.h"
#include "platform/posix/Locations.h"
#include "platform/standin/RegistryFile.h"
#include "text/Utf.h"

namespace zv::platform {

// Defined here so that the parsed content stays out of the class's header. It is a snapshot taken
// by openLocalMachine: a later change to the file shows up after the key is opened again.
struct RegistryKey::State {
    standin::RegistryKeyContent content;
};

namespace {

// Far beyond any settings file; a larger one is not read.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// Status of a file past the size limit.
constexpr std::uint32_t kTooLarge = EFBIG;

// Returns 0 or an errno value. Bytes are appended, so the caller passes an empty string, and after
// a failed read it may hold part of the file.
std::uint32_t readWholeFile(const std::string& path, std::string& bytes) {
    // Non-blocking so that a pipe at the name cannot stall the start.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return static_cast<std::uint32_t>(errno);
    const platform::UniqueFile file(fd);
    std::uint32_t status = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        status = static_cast<std::uint32_t>(errno);
    } else if (!S_ISREG(st.st_mode)) {
        // A directory, pipe or device at that name is refused before anything is read from it.
        status = EINVAL;
    } else if (st.st_size > kMaxFileSize) {
        status = kTooLarge;
    } else {
        char buffer[8192];
        for (;;) {
            // Reads until end of file instead of relying on st_size, which can be out of date by
            // now; the limit is therefore checked again after each append.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                status = static_cast<std::uint32_t>(errno);
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            // The file grew while it was read.
            if (bytes.size() > static_cast<std::size_t>(kMaxFileSize)) {
                status = kTooLarge;
                break;
            }
        }
    }
    return status;
}

} // namespace

// Defaulted here, below the definition of State, because destroying the held state needs the
// complete type.
RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

std::uint32_t RegistryKey::openLocalMachine(std::u16string_view subKey) {
    // Closing first means that a failed open leaves the key closed, not still showing the values
    // of the key opened before.
    close();
    const std::string& path = posix::registryFile();
    std::string bytes;
    if (const std::uint32_t status = readWholeFile(path, bytes)) {
        if (status == kTooLarge)
            writeConsole(u"registry: " + fromUtf8(path) + u": larger than " +
                         fromUtf8(std::to_string(kMaxFileSize)) + u" bytes, not read\n");
        return status;
    }
    // Filled locally and moved into state_ as the last step, so a malformed file or an absent key
    // leaves nothing half open.
    auto state = std::make_unique<State>();
    std::u16string keyPath = u"HKEY_LOCAL_MACHINE\\";
    keyPath.append(subKey);
    if (const std::size_t bad = standin::parseRegistryFile(bytes, keyPath, state->content)) {
        writeConsole(u"registry: " + fromUtf8(path) + u": line " + fromUtf8(std::to_string(bad)) +
                     u" is not in the registry editor's format\n");
        return EINVAL;
    }
    if (!state->content.exists)
        return ENOENT;
    state_ = std::move(state);
    return 0;
}

// On entry size is the capacity of data in bytes, on return the size of the value. For a 6-byte
// value, null data gives 0 with size 6, a capacity of 4 gives ERROR_MORE_DATA with size 6 and
// nothing copied, and a capacity of 8 copies 6 bytes. Type is set in all three cases; a closed key
// or an unknown name leaves both outputs alone.
std::uint32_t RegistryKey::queryValue(std::u16string_view name, std::uint32_t& type, void* data,
                                      std::uint32_t& size) const {
    if (!state_)
        return EBADF;
    const standin::RegistryValue* value = state_->content.find(name);
    if (value == nullptr)
        return ENOENT;
    const auto stored = static_cast<std::uint32_t>(value->data.size());
    type = value->type;
    if (data == nullptr) {
        size = stored;
        return 0;
    }
    if (size < stored) {
        size = stored;
        return ERROR_MORE_DATA;
    }
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (stored != 0)
        std::memcpy(data, value->data.data(), stored);
    size = stored;
    return 0;
}

void RegistryKey::close() {
    state_.reset();
}

} // namespace zv::platform
