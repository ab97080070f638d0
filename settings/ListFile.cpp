#include "settings/ListFile.h"

#include <string>

namespace zv {

namespace {

bool isWhiteSpace(char16_t c) {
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

void readListNames(platform::TextFileReader& file, const std::function<void(std::u16string_view)>& take) {
    std::u16string piece;
    bool atLineStart = true;
    bool inComment = false;
    while (file.readPiece(piece)) {
        const bool startsLine = atLineStart;
        atLineStart = piece.back() == u'\n';
        // A comment runs to the end of its line, however many pieces that takes.
        if (inComment || piece.front() == u'#') {
            inComment = (inComment || startsLine) && !atLineStart;
            continue;
        }
        const std::u16string_view name = trimmed(asCString(piece));
        if (!name.empty())
            take(name);
    }
}

} // namespace zv
