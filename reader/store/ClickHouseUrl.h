#pragma once
// Where a load goes in ClickHouse: --clickhouse URL, checked, with the
// credentials apart so that no message ever shows them.

#include <string>
#include <string_view>

namespace zv::reader::store {

// The password of the URL's user, when the URL has none of its own.
inline constexpr const char* kClickHousePasswordVariable = "ZVTARNWICK_CLICKHOUSE_PASSWORD";
// A file holding it (one line); the variable wins when both are set.
inline constexpr const char* kClickHousePasswordFileVariable = "ZVTARNWICK_CLICKHOUSE_PASSWORD_FILE";

struct ClickHouseUrl {
    std::string scheme;   // "http" or "https"
    std::string host;     // as written; "[...]" kept for IPv6
    std::string port;     // empty: the scheme's own
    std::string database; // "default" when the URL names none
    std::string user;     // empty: the server's default user
    std::string password;

    // scheme://host[:port]/ with no credentials: the base of every request.
    std::string base() const;
    // The same, with the user but never the password: for messages.
    std::string shown() const;
};

// A name ClickHouse takes unquoted: a letter or '_', then letters, digits
// and '_', at most 64 characters.
bool isPlainName(std::string_view name);

// "http[s]://[user[:password]@]host[:port][/][?database=NAME]". The password
// comes from the URL, else from the environment (see above). Empty when
// good; otherwise what is wrong, with no credential in it. Without
// `environment`, the URL alone.
std::string parseClickHouseUrl(std::string_view text, ClickHouseUrl& url, bool environment = true);

// The URL as typed, everything before its last '@' masked.
std::string maskedUrl(std::string_view text);

} // namespace zv::reader::store
