/*
 * Reads the class names to capture from the config file into the settings and tells the caller
 * whether there are any. Text arrives in pieces that may be shorter than a line, so two flags
 * carry the line state from one piece to the next. What is no comment is cut at a zero character,
 * trimmed and appended in file order.
 */
#include <string>
#include <string_view>

#include "driver/DumpConfig.h"
#include "log/CCommonLog.h"
#include "platform/TextFile.h"
#include "text/WideFormat.h"

namespace zv {

namespace {

bool isWhiteSpace(char16_t c) {
    // The range covers tab, line feed, vertical tab, form feed and carriage return; a no-break
    // space stays part of a name.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isWhiteSpace(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

// A piece is read as a C string: a zero character ends it.
std::u16string_view asCString(const std::u16string& piece) {
    return std::u16string_view(piece).substr(0, piece.find(u'\0'));
}

} // namespace

bool DumpConfig::GetList() {
    platform::TextFileReader file;
    if (file.open(ConfigFileName) != 0) {
        g_Log.SetOrigin(u"DumpConfig::GetList");
        g_Log.LogError(u"File open error, file=%s.", ConfigFileName);
        ErrorText = wformat(u"File open error, file=%s.", ConfigFileName);
        return false;
    }

    std::u16string piece;
    bool atLineStart = true;
    bool inComment = false;
    while (file.readPiece(piece)) {
        const bool startsLine = atLineStart;
        // back() and front() need a character to look at, so readPiece must give a non-empty piece
        // whenever it returns true.
        atLineStart = piece.back() == u'\n';
        // A comment runs to the end of its line, however many pieces that takes.
        if (inComment || piece.front() == u'#') {
            // Only a '#' at the start of a line opens a comment that lasts into the next piece;
            // the piece with the newline ends it.
            inComment = (inComment || startsLine) && !atLineStart;
            continue;
        }
        const std::u16string_view name = trimmed(asCString(piece));
        if (name.empty())
            continue;
        ClassList.emplace_back(name);
        g_Log.SetOrigin(u"DumpConfig::GetList");
        g_Log.LogVerbose(u"Config Entry, class=%s.", name);
    }

    const auto count = static_cast<std::int32_t>(ClassList.size());
    g_Log.SetOrigin(u"DumpConfig::GetList");
    g_Log.LogInformation(u"Parsed Config file, count=%d.", count);
    file.close();
    // A file of nothing but comments and blank lines gives false, and RunTarnwick then ends with
    // exit code 2.
    return count > 0;
}

} // namespace zv
