/*
 * Turns a typed ClickHouse URL into its checked parts, and builds from them the texts for requests
 * and messages. Parsing runs from left to right: scheme, credentials, host and port, then the
 * query, with the environment asked for a password only once all of these are good.
 * Percent-escapes are decoded before a part is checked, so that an escaped character meets the
 * same rules as a plain one. A failure comes back as a message, an empty one meaning success, and
 * may leave the result partly filled.
 */
#include "reader/store/ClickHouseUrl.h"

#include <cstdlib>
#include <fstream>

namespace zv::reader::store {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller has already checked the digit with isHexDigit. Setting bit 0x20 folds upper case to
// lower: 'F' becomes 'f', which gives 5 + 10 = 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// %XX decoded; false on a broken escape.
bool percentDecoded(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it before
        // anything past the end is read.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
            return false;
        }
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return true;
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// A bracketed host is held only to the characters of an IPv6 address, not to its grammar, and
// needs at least one between the brackets.
bool validHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return false;
        }
        for (char c : host.substr(1, host.size() - 2)) {
            if (!isHexDigit(c) && c != ':' && c != '.') {
                return false;
            }
        }
        return true;
    }
    for (char c : host) {
        if (!isHostChar(c)) {
            return false;
        }
    }
    return true;
}

bool validPort(std::string_view port) {
    // At most five digits keep the sum at 99999 or less, so it cannot overflow before the range is
    // checked.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

// A user name goes into a header: nothing that could end one.
bool validUser(std::string_view user) {
    for (char c : user) {
        // This sees the decoded name, so "%0A" is refused like a raw line feed, and "%3A" like a
        // colon.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ':') {
            return false;
        }
    }
    return true;
}

std::string passwordFromEnvironment(std::string& error) {
    // A variable that is set but empty still counts as set: the password is then empty and the
    // file is not looked at.
    if (const char* value = std::getenv(kClickHousePasswordVariable); value != nullptr) {
        return value;
    }
    const char* file = std::getenv(kClickHousePasswordFileVariable);
    if (file == nullptr || *file == '\0') {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // An empty file fails here, while an empty first line is read as an empty password.
    if (!in || !std::getline(in, line)) {
        error = std::string("the password file named by ") + kClickHousePasswordFileVariable + " cannot be read: " + file;
        return {};
    }
    // The file is opened in binary mode, so a line ending in CR LF still carries its CR, which
    // would otherwise become part of the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

std::string maskedUrl(std::string_view text) {
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos)
        return std::string(text);
    const std::size_t scheme = text.find("://");
    const std::size_t from = scheme != std::string_view::npos && scheme < at ? scheme + 3 : 0;
    return std::string(text.substr(0, from)) + "***" + std::string(text.substr(at));
}

std::string ClickHouseUrl::base() const {
    std::string text = scheme + "://" + host;
    if (!port.empty()) {
        text += ":" + port;
    }
    return text + "/";
}

std::string ClickHouseUrl::shown() const {
    std::string text = scheme + "://";
    if (!user.empty()) {
        text += user + (password.empty() ? "@" : ":***@");
    }
    text += host;
    if (!port.empty()) {
        text += ":" + port;
    }
    return text + "/?database=" + database;
}

bool isPlainName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // A digit is refused only in first place: "_2024" passes, "2024" does not.
        if (!letter && (i == 0 || c < '0' || c > '9')) {
            return false;
        }
    }
    return true;
}

std::string parseClickHouseUrl(std::string_view text, ClickHouseUrl& url, bool environment) {
    url = ClickHouseUrl{};
    std::string_view rest = text;
    if (rest.starts_with("http://")) {
        url.scheme = "http";
        rest.remove_prefix(7);
    } else if (rest.starts_with("https://")) {
        url.scheme = "https";
        rest.remove_prefix(8);
    } else {
        return "the ClickHouse URL must begin with http:// or https://";
    }
    // The credentials end at the last '@': a password may hold '/', '?' or
    // '#' unescaped, and nothing before that '@' is ever shown.
    std::string_view credentials;
    const std::size_t at = rest.rfind('@');
    const bool hasCredentials = at != std::string_view::npos;
    if (hasCredentials) {
        credentials = rest.substr(0, at);
        rest.remove_prefix(at + 1);
    }
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

    if (hasCredentials) {
        // The first colon divides user from password, so "ann:p:w" gives the password "p:w". The
        // split comes before decoding, so an escaped colon never divides.
        std::size_t colon = credentials.find(':');
        std::string_view user = credentials.substr(0, colon);
        if (!percentDecoded(user, url.user) || url.user.empty() || !validUser(url.user)) {
            return "the ClickHouse URL's user name is not valid";
        }
        if (colon != std::string_view::npos && !percentDecoded(credentials.substr(colon + 1), url.password)) {
            return "the ClickHouse URL's password has a broken %-escape";
        }
    }
    std::string_view host = authority;
    std::size_t portColon = authority.rfind(':');
    // In a bracketed host a colon starts the port only right after the ']': "[::1]:8443" gives
    // port 8443, while the last colon of "[::1]" belongs to the address. A colon with nothing
    // after it is refused as an empty port.
    if (portColon != std::string_view::npos && (authority.front() != '[' || authority[portColon - 1] == ']')) {
        host = authority.substr(0, portColon);
        url.port = std::string(authority.substr(portColon + 1));
        if (!validPort(url.port)) {
            return "the ClickHouse URL's port is not valid: " + url.port;
        }
    }
    if (!validHost(host)) {
        return "the ClickHouse URL's host is not valid";
    }
    url.host = std::string(host);

    if (rest.starts_with("/")) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.front() != '?') {
        return "the ClickHouse URL takes no path, only ?database=NAME";
    }
    // Set before the query is read, so it stands for no query, a lone "?" or nothing but '&'. When
    // database is given twice, the last one wins.
    url.database = "default";
    if (!rest.empty()) {
        rest.remove_prefix(1);
        while (!rest.empty()) {
            std::size_t amp = rest.find('&');
            std::string_view pair = rest.substr(0, amp);
            rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
            if (pair.empty()) {
                continue;
            }
            std::size_t eq = pair.find('=');
            std::string_view key = pair.substr(0, eq);
            std::string value;
            if (eq == std::string_view::npos || !percentDecoded(pair.substr(eq + 1), value)) {
                return "the ClickHouse URL's parameter is not valid: " + std::string(key);
            }
            if (key != "database") {
                return "the ClickHouse URL takes only the parameter database, not " + std::string(key);
            }
            // An empty name fails here too, so "?database=" is an error and does not fall back to
            // the default.
            if (!isPlainName(value)) {
                return "the ClickHouse database name must be letters, digits and '_': " + value;
            }
            url.database = value;
        }
    }
    // An empty password in the URL, as in "ann:@db", counts as none and is looked up as well.
    if (url.password.empty() && environment) {
        std::string error;
        url.password = passwordFromEnvironment(error);
        if (!error.empty()) {
            return error;
        }
        // A password found without a user is given the user name "default", so that the two go
        // together; with neither, the user stays empty.
        if (!url.password.empty() && url.user.empty()) {
            url.user = "default";
        }
    }
    return {};
}

} // namespace zv::reader::store
