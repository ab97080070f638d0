// Windows runs of programs for the tests: CreateProcessW with both output
// streams caught. Mount namespaces have no Windows form; asking for one fails.

#include "support/RunProcess.h"

#include <windows.h>

#include <string>
#include <thread>

#include "text/Utf.h"

namespace zv::test {

namespace {

// A wchar_t holds 16 bits on Windows, so the UTF-16 units copy over one for one and surrogate
// pairs stay intact.
std::wstring wide(const std::string& utf8) {
    const std::u16string text = fromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

// One argument as the runtime's command-line parser reads it back.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    // Backslashes alone need no quotes, so C:\a\b goes in unchanged. An empty argument needs them,
    // or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line.push_back(L'"');
    // Backslashes are held back until the next character is known, because the parser treats them
    // as escapes only in front of a quote.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash and a quote give 1 * 2 + 1 = 3 backslashes before the quote, read back as
        // one backslash and a literal quote.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled to keep it from being
    // escaped.
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
}

// Reads until the pipe breaks, which happens once the last write handle is closed, in this process
// as well as in the child.
void drain(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        into.append(buffer, n);
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    ProcessResult result;
    if (argv.empty() || !options.bindMounts.empty() || !options.tmpfsMounts.empty())
        return result;
    std::wstring line;
    for (const std::string& a : argv) {
        // Even an empty argument adds two quotes, so the line is empty only before the first one.
        if (!line.empty())
            line.push_back(L' ');
        appendQuoted(line, wide(a));
    }

    std::wstring environment;
    // Without overrides the block stays empty, and the null passed to CreateProcessW makes the
    // child inherit this process's environment.
    if (!options.environment.empty()) {
        wchar_t* current = ::GetEnvironmentStringsW();
        // The block is a run of null-terminated strings closed by an empty one, hence the step of
        // length plus one.
        for (const wchar_t* p = current; *p != L'\0'; p += std::wcslen(p) + 1) {
            const std::wstring entry(p);
            bool replaced = false;
            for (const auto& [name, value] : options.environment)
                replaced = replaced || entry.rfind(wide(name) + L"=", 0) == 0;
            if (!replaced)
                environment += entry + L'\0';
        }
        ::FreeEnvironmentStringsW(current);
        for (const auto& [name, value] : options.environment)
            environment += wide(name) + L"=" + wide(value) + L'\0';
        // The extra null ends the block.
        environment.push_back(L'\0');
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) || !::CreatePipe(&errRead, &errWrite, &inherit, 0))
        return result;
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring folder = wide(options.workingDirectory);
    // CreateProcessW may write into the command line, so it gets the mutable buffer. Handle
    // inheritance must be on for the two write ends to reach the child.
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                          environment.empty() ? nullptr : environment.data(),
                                          folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (started) {
        // Both pipes are emptied at once: a child blocked on a full error pipe would never finish
        // its output, and reading one after the other would hang.
        std::thread errors(drain, errRead, std::ref(result.err));
        drain(outRead, result.out);
        errors.join();
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        // Codes above 0x7FFFFFFF come out negative: 0xC0000005 becomes -1073741819.
        result.exitCode = static_cast<int>(code);
        result.pid = static_cast<int>(process.dwProcessId);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return result;
}

} // namespace zv::test
