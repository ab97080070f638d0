#include "reader/common/ProgressLine.h"

#include <mutex>

#include "platform/Console.h"
#include "platform/StandardStreams.h"
#include "text/Utf.h"

namespace zv::reader {

namespace {

// Back to the start of the line, and the rest of it erased.
constexpr std::u16string_view kErase = u"\r\x1b[K";

// One line at a time, on the one standard error; a loader's messages come
// from its writing thread too.
std::mutex g_lineMutex;
bool g_lineShown = false;

void eraseLocked() {
    if (!g_lineShown)
        return;
    g_lineShown = false;
    platform::writeConsole(std::u16string(kErase));
}

} // namespace

ProgressLine::ProgressLine() : terminal_(platform::standardErrorIsTerminal()) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::show(const std::string& text) {
    if (!terminal_)
        return;
    const std::lock_guard<std::mutex> lock(g_lineMutex);
    g_lineShown = true;
    platform::writeConsole(std::u16string(kErase) + fromUtf8(text));
}

void ProgressLine::clear() {
    clearProgressLine();
}

void clearProgressLine() {
    const std::lock_guard<std::mutex> lock(g_lineMutex);
    eraseLocked();
}

} // namespace zv::reader
