#include "platform/FileMapping.h"

#include <windows.h>

#include <utility>

#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"

namespace zv::platform {

using win32::handleSlot;
using win32::lastError;
using win32::slotHandle;

FileMapping::~FileMapping() {
    close();
}

std::uint32_t FileMapping::open(std::u16string_view path) {
    close();
    // No sharing: nobody writes the file while it is read.
    const HANDLE file = ::CreateFileW(win32::toWide(path).c_str(), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) {
        const std::uint32_t error = lastError();
        ::CloseHandle(file);
        return error;
    }
    fd_ = handleSlot(file);
    size_ = (static_cast<std::uint64_t>(high) << 32) | low;
    mappable_ = ::GetFileType(file) == FILE_TYPE_DISK;
    return 0;
}

std::uint32_t FileMapping::createMapping() {
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    if (mapping_ >= 0)
        return 0;
    if (!mappable_)
        return ERROR_INVALID_FUNCTION;
    // Fails for an empty file, as the system does.
    const HANDLE mapping = ::CreateFileMappingW(slotHandle(fd_), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr)
        return lastError();
    mapping_ = handleSlot(mapping);
    return 0;
}

std::uint32_t FileMapping::mapView() {
    if (const std::uint32_t error = createMapping())
        return error;
    unmapView();
    const void* view = ::MapViewOfFile(slotHandle(mapping_), FILE_MAP_READ, 0, 0, 0);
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
    if (mapping_ >= 0)
        ::CloseHandle(slotHandle(std::exchange(mapping_, -1)));
}

void FileMapping::close() {
    closeMapping();
    if (fd_ >= 0)
        ::CloseHandle(slotHandle(std::exchange(fd_, -1)));
    mappable_ = false;
    size_ = 0;
}

} // namespace zv::platform
