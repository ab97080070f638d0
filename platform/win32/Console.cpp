// A console takes wide text as it is; a redirected standard error gets the
// same text as UTF-8, which a console code page could not hold intact.

#include "platform/Console.h"

#include <windows.h>

#include <string>

#include "platform/win32/WideText.h"
#include "text/Utf.h"

namespace zv::platform {

void writeConsole(std::u16string_view text) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
        const std::wstring wide = win32::toWide(text);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(wide.size() - done > 16384 ? 16384 : wide.size() - done);
            if (!::WriteConsoleW(error, wide.data() + done, chunk, &written, nullptr) || written == 0)
                return;
            done += written;
        }
        return;
    }
    const std::string bytes = toUtf8(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(error, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return;
        done += written;
    }
}

} // namespace zv::platform
