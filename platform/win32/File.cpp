#include "platform/File.h"

#include <windows.h>

#include <bcrypt.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/ConsoleStop.h"
#include "platform/win32/WideText.h"

namespace zv::platform {

using win32::lastError;
using win32::toWide;

namespace {

// What stands at an opened name, as the refusals of platform/File.h say it.
std::uint32_t refusalOf(HANDLE file) {
    // The order decides which refusal is given. A pipe or console has no file information, so the
    // type is asked first; a junction carries both the link and the folder attribute and is
    // reported as a link.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info))
        return kFileIsNotRegular;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return kFileIsLink;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return kFileIsNotRegular;
    // A plain file has one name and so a count of 1; at 2 or more, writing here would also change
    // the file under another name.
    if (info.nNumberOfLinks > 1)
        return kFileHasLinks;
    return 0;
}

} // namespace

// The link itself is opened, never what it points to, so that it can be
// refused. Who may open the file is its access list's business.
std::uint32_t SharedFile::open(std::u16string_view path, std::int64_t* size) {
    close();
    // OPEN_ALWAYS creates the file when it is missing. Deleting is not shared, so the name cannot
    // be removed or renamed while the file is open. The handle stays local until the check has
    // passed, so a refused file leaves this object closed.
    UniqueFile file(::CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.isOpen())
        return lastError();
    if (const std::uint32_t refused = refusalOf(file.get()))
        return refused;
    file_ = std::move(file);
    // An unreadable size does not fail the open; the caller sees -1 instead.
    if (size != nullptr && this->size(*size) != 0)
        *size = -1;
    return 0;
}

std::uint32_t SharedFile::size(std::int64_t& bytes) const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size))
        return lastError();
    bytes = size.QuadPart;
    return 0;
}

// Other processes may have the file open for writing, so the end found here can move again before
// the next write.
std::uint32_t SharedFile::seekToEnd() {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(file_.get(), zero, nullptr, FILE_END))
        return lastError();
    return 0;
}

std::uint32_t SharedFile::write(const void* data, std::size_t size) {
    // WriteFile counts in 32 bits; a larger size is refused here, as the cast below would cut it
    // short.
    if (size > MAXDWORD)
        return ERROR_INVALID_PARAMETER;
    DWORD written = 0;
    if (!::WriteFile(file_.get(), data, static_cast<DWORD>(size), &written, nullptr))
        return lastError();
    // A short write counts as a full disk, though the part that fitted is already in the file.
    if (written != size)
        return ERROR_DISK_FULL;
    return 0;
}

std::uint32_t deleteFile(std::u16string_view path) {
    if (!::DeleteFileW(toWide(path).c_str()))
        return lastError();
    // Only once the file is gone: after a failed delete, a stop must still remove it.
    win32::keepOnConsoleStop(path);
    return 0;
}

// Makes the same check as SharedFile::open but creates nothing; a name whose attributes cannot be
// read, as when nothing stands there, gives 0.
std::uint32_t inspectSharedFile(std::u16string_view path) {
    const std::wstring name = toWide(path);
    if (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 0;
    // Asking for attributes only and sharing everything lets this succeed beside other users of
    // the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened, and the refusal
    // would not say what it is.
    const UniqueFile file(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
    if (!file.isOpen())
        return lastError();
    return refusalOf(file.get());
}

// A drive and a separator, or a path of the form \\server\share or \\?\.
bool isAbsolutePath(std::u16string_view path) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
        return true;
    // C:\logs and c:/logs pass. C:logs does not, as it depends on the current folder of drive C,
    // and neither does \logs, which depends on the current drive.
    return path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
           path[1] == u':' && separator(path[2]);
}

bool isExistingFolder(std::u16string_view path) {
    const DWORD attributes = ::GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// With no flags, an existing target makes the move fail, and so does a target on another volume.
std::uint32_t moveFileNoReplace(std::u16string_view from, std::u16string_view to) {
    if (!::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), 0))
        return lastError();
    win32::keepOnConsoleStop(from);
    return 0;
}

std::uint32_t exchangePaths(std::u16string_view, std::u16string_view) {
    return ERROR_NOT_SUPPORTED;
}

std::uint32_t moveFileReplace(std::u16string_view from, std::u16string_view to) {
    if (!::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return lastError();
    win32::keepOnConsoleStop(from);
    return 0;
}

// Neither move above allows the system to copy, so crossing volumes ends in this code; copyFile
// handles that case.
bool isOtherFileSystem(std::uint32_t status) {
    return status == ERROR_NOT_SAME_DEVICE;
}

namespace {

// "<name>.<6 random characters>.part", made where nothing is.
HANDLE createPartFile(const std::wstring& finalName, std::wstring& partName) {
    constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // Only a name already taken is worth another try; other errors, such as a missing folder,
    // would come back each time and are returned at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return INVALID_HANDLE_VALUE;
        partName = finalName + L".";
        // The 36 letters are picked by remainder: a byte of 37 gives index 1, the letter b.
        for (const unsigned char r : random)
            partName.push_back(kLetters[r % 36]);
        partName += L".part";
        // CREATE_NEW keeps an existing file from being overwritten, and sharing deletion lets a
        // console stop remove the file while it is still open.
        const HANDLE part = ::CreateFileW(partName.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (part != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return part;
    }
    return INVALID_HANDLE_VALUE;
}

std::uint32_t copyInto(HANDLE source, HANDLE target) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
            return lastError();
        // Reading nothing means the end of the source. The flush puts the data on the disk before
        // the caller renames the copy and deletes the source.
        if (n == 0)
            return ::FlushFileBuffers(target) ? 0 : lastError();
        DWORD written = 0;
        if (!::WriteFile(target, buffer.data(), n, &written, nullptr))
            return lastError();
        if (written != n)
            return ERROR_DISK_FULL;
    }
}

} // namespace

// The copy is written beside the target and then given its name, so that
// the target is only ever the old file (or nothing) or the whole new one.
std::uint32_t copyFile(std::u16string_view from, std::u16string_view to, bool replace) {
    // Writing is not shared: the open fails while somebody has the source open for writing, and
    // nobody can change it during the copy.
    UniqueFile source(::CreateFileW(toWide(from).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.isOpen())
        return lastError();
    std::wstring partName;
    UniqueFile part(createPartFile(toWide(to), partName));
    if (!part.isOpen()) {
        // The random generator reports through its return value and need not set the last error,
        // so 0 may be found here; it must not pass for a finished copy.
        const std::uint32_t error = lastError();
        return error != 0 ? error : ERROR_FILE_EXISTS;
    }
    const std::u16string partText = win32::fromWide(partName.data(), partName.size());
    win32::removeOnConsoleStop(partText);
    std::uint32_t status = copyInto(source.get(), part.get());
    // A deleted name can linger while a handle to its file is open, so both are closed before the
    // rename and the deletes.
    part.reset();
    source.reset();
    // Write-through makes the call return only when the rename is on the disk, so the source is
    // not deleted too early. Without replace, an existing target fails the rename and the copy is
    // discarded.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (status == 0 && !::MoveFileExW(partName.c_str(), toWide(to).c_str(), flags))
        status = lastError();
    if (status != 0)
        ::DeleteFileW(partName.c_str());
    // Last, when the temporary name is no longer needed: a stop during the copy still finds it
    // registered.
    win32::keepOnConsoleStop(partText);
    // The source goes only after the target stands, which makes this a move across volumes. A
    // source that cannot be deleted does not fail the call.
    if (status == 0)
        deleteFile(from);
    return status;
}


std::uint32_t fileSize(std::u16string_view path, std::uint64_t& bytes) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data))
        return lastError();
    // The high half is widened before the shift, or its bits would be lost: high 1 and low 5 give
    // 4294967301.
    bytes = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return 0;
}

// The volume's root and its file system, as C:\ (NTFS).
std::u16string fileSystemOf(std::u16string_view path) {
    wchar_t root[MAX_PATH] = {};
    if (!::GetVolumePathNameW(toWide(path).c_str(), root, MAX_PATH))
        return u"unknown";
    wchar_t type[MAX_PATH] = {};
    // The volume query needs a root with its trailing backslash, which is the form
    // GetVolumePathNameW returns.
    if (!::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, type, MAX_PATH))
        return win32::fromWide(root) + u" (unknown)";
    return win32::fromWide(root) + u" (" + win32::fromWide(type) + u")";
}

} // namespace zv::platform
