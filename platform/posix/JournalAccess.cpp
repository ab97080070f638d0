// The groups that may read a file are the file's own group and those its
// access ACL names, each where its entry (within the ACL's mask) grants
// reading; the ACL is read as the kernel keeps it, in its extended
// attribute, so that no ACL library is needed.

#include "platform/JournalAccess.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/Handles.h"

namespace zv::platform {

namespace {

// Persistent and volatile storage; each holds a subfolder named after the machine id.
constexpr const char* kJournalFolders[] = {"/var/log/journal", "/run/log/journal"};

// The kernel's ACL entries (linux/posix_acl_xattr.h).
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kGroupObject = 0x04;
constexpr std::uint16_t kGroup = 0x08;
constexpr std::uint16_t kMask = 0x10;

// Falls back to the number when the group has no entry or the lookup fails, so a group is still
// reported.
std::string groupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return std::to_string(gid);
}

// `need`: the permission bits (4 read, 1 search) reading takes.
void addReadingGroups(const std::string& path, unsigned need, std::set<std::string>& groups) {
    // Neither stat nor reading this attribute needs read permission on the file itself, so both
    // work on a file whose open was just refused.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    unsigned char acl[1024];
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    std::uint32_t version = 0;
    // No ACL, one too large for the buffer or another version: the mode's group bits decide. With
    // need 4, mode 0640 gives 4 and names the group; 0600 gives 0 and names none.
    if (size < 4 || (std::memcpy(&version, acl, 4), version != kAclVersion)) {
        if (((st.st_mode >> 3) & need) == need)
            groups.insert(groupName(st.st_gid));
        return;
    }
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    std::vector<Entry> entries;
    // Without a mask entry nothing is held back. Entries are collected first because the mask
    // follows the group entries it limits.
    unsigned mask = 7;
    // A 4-byte header, then 8 bytes an entry: 44 bytes hold five.
    for (ssize_t at = 4; at + 8 <= size; at += 8) {
        Entry e{};
        std::memcpy(&e.tag, acl + at, 2);
        std::memcpy(&e.permissions, acl + at + 2, 2);
        std::memcpy(&e.id, acl + at + 4, 4);
        if (e.tag == kMask)
            mask = e.permissions;
        entries.push_back(e);
    }
    for (const Entry& e : entries) {
        // All needed bits must survive the mask: permissions 5 under mask 4 leave 4, which does
        // not meet a need of 5.
        if ((e.permissions & mask & need) != need)
            continue;
        if (e.tag == kGroupObject)
            groups.insert(groupName(st.st_gid));
        else if (e.tag == kGroup)
            groups.insert(groupName(static_cast<gid_t>(e.id)));
    }
}

std::string machineId() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    std::getline(in, id);
    return id;
}

bool denied(int error) {
    return error == EACCES || error == EPERM;
}

// Counts each refusal but keeps the error of the first.
void note(JournalAccess& access, int error) {
    if (access.unreadable++ == 0)
        access.error = static_cast<std::uint32_t>(error);
}

void checkFolder(const std::string& parent, const std::string& folder, JournalAccess& access,
                 std::set<std::string>& groups) {
    struct stat st {};
    // A refusal here comes from the path above, so the parent's groups are the ones that help.
    // Other errors, such as a missing folder, are no matter of access and are passed over.
    if (::stat(folder.c_str(), &st) != 0) {
        // A folder that cannot even be looked into hides this machine's.
        if (denied(errno)) {
            note(access, errno);
            addReadingGroups(parent, 5, groups);
        }
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        if (denied(errno)) {
            note(access, errno);
            addReadingGroups(folder, 5, groups);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!name.ends_with(".journal") && !name.ends_with(".journal~"))
            continue;
        const std::string path = folder + "/" + name;
        // Opened only to learn whether it may be; closed again at the end of each round.
        const UniqueFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        // Taken at once, before another call can change errno.
        const int error = errno;
        if (!file.isOpen() && denied(error)) {
            note(access, error);
            addReadingGroups(path, 4, groups);
        }
    }
}

} // namespace

JournalAccess localJournalAccess() {
    JournalAccess access;
    const std::string id = machineId();
    // With an empty id the path would name the parent folder itself.
    if (id.empty())
        return access;
    // One set for both folders, so a group found many times is listed once, in sorted order.
    std::set<std::string> groups;
    for (const char* folder : kJournalFolders)
        checkFolder(folder, std::string(folder) + "/" + id, access, groups);
    access.groups.assign(groups.begin(), groups.end());
    return access;
}

} // namespace zv::platform
