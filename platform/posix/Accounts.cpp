/*
 * Looks up an account's user id by name; an unknown name and a failed lookup both give false and
 * leave `id` untouched.
 */
#include "platform/Accounts.h"

#include <pwd.h>
#include <vector>

namespace zv::platform {

bool accountId(const std::string& name, std::uint32_t& id) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    id = found->pw_uid;
    return true;
}

} // namespace zv::platform
