/*
 * Accepts one fixed query shape and extracts the class name from it. parseQuery draws tokens in
 * sequence and compares each with what the form expects, keywords in any case. It does not check
 * that the class exists.
 */
#include "wbem/QueryParser.h"

#include "platform/Wmi.h"
#include "wbem/Names.h"

namespace zv::wbem {

namespace {

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

class Tokens {
public:
    explicit Tokens(std::u16string_view text) : text_(text) {}

    // The next run of word characters, or a single other character; empty
    // at the end.
    std::u16string_view next() {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
        const std::size_t start = pos_;
        if (pos_ == text_.size())
            return {};
        if (!isWordChar(text_[pos_]))
            return text_.substr(pos_++, 1);
        while (pos_ < text_.size() && isWordChar(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

private:
    // A view, like the tokens cut from it, so the query text must outlive both.
    std::u16string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

HRESULT parseQuery(std::u16string_view language, std::u16string_view query, std::u16string& className) {
    className.clear();
    if (!sameName(language, u"WQL"))
        return WBEM_E_INVALID_QUERY_TYPE;
    Tokens tokens(query);
    // The || operators run left to right, so each call reads the following token. SELECT*FROM
    // passes too, since the star is a token of its own.
    if (!sameName(tokens.next(), u"select") || tokens.next() != u"*" || !sameName(tokens.next(), u"from"))
        return WBEM_E_INVALID_QUERY;
    const std::u16string_view name = tokens.next();
    // The last call must find the end, so a WHERE clause or a closing semicolon refuses the query.
    if (!isIdentifier(name) || !tokens.next().empty())
        return WBEM_E_INVALID_QUERY;
    className = std::u16string(name);
    return WBEM_S_NO_ERROR;
}

} // namespace zv::wbem
