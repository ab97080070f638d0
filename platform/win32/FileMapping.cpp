/*
 * Opens a file for reading and maps the whole of it into memory, in three stages: the file, the
 * mapping object and the view. Asking for a view creates the mapping when there is none yet.
 * Teardown runs in the opposite order, and opening another file first tears down everything held
 * for the last one.
 */
#include "platform/FileMapping.h"

#include <windows.h>

#include <utility>

#include "platform/win32/WideText.h"

namespace zv::platform {

using win32::lastError;

FileMapping::~FileMapping() {
    close();
}

std::uint32_t FileMapping::open(std::u16string_view path) {
    close();
    // Nobody writes the file while it is read; a stop from the console may
    // still delete it.
    UniqueFile file(::CreateFileW(win32::toWide(path).c_str(), FILE_READ_DATA, FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file.isOpen())
        return lastError();
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file.get(), &high);
    // 0xFFFFFFFF is also a valid low half, as for a file of 4294967295 bytes, so only the last
    // error tells a failure from a size.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return lastError();
    file_ = std::move(file);
    size_ = (static_cast<std::uint64_t>(high) << 32) | low;
    return 0;
}

std::uint32_t FileMapping::createMapping() {
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    // An existing mapping is kept, so repeated calls are harmless.
    if (mapping_ != kNoMapping)
        return 0;
    // Only a file on a disk can be mapped.
    if (::GetFileType(file_.get()) != FILE_TYPE_DISK)
        return ERROR_INVALID_FUNCTION;
    // Fails for an empty file, as the system does.
    const HANDLE mapping = ::CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr)
        return lastError();
    mapping_ = mapping;
    return 0;
}

std::uint32_t FileMapping::mapView() {
    if (const std::uint32_t error = createMapping())
        return error;
    // The old view goes first; pointers into it are invalid from here on, even if the new view
    // fails.
    unmapView();
    // Offset 0 and length 0 ask for the file from its start to its end.
    const void* view = ::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
        return lastError();
    view_ = static_cast<const unsigned char*>(view);
    return 0;
}

void FileMapping::unmapView() {
    if (view_ != nullptr)
        ::UnmapViewOfFile(std::exchange(view_, nullptr));
}

void FileMapping::closeMapping() {
    unmapView();
    if (mapping_ != kNoMapping)
        ::CloseHandle(std::exchange(mapping_, kNoMapping));
}

void FileMapping::close() {
    closeMapping();
    file_.reset();
    size_ = 0;
}

} // namespace zv::platform
