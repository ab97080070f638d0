#pragma once
// ClickHouse's HTTP interface through libcurl: statements, queries that
// return TabSeparated text, and inserts of TabSeparated rows. Values never
// go into SQL text: they travel as rows of the insert's body.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "reader/store/ClickHouseUrl.h"

// libcurl's own declarations, so that only the client's file needs its
// header.
typedef void CURL;
struct curl_slist;
struct curl_mime;

namespace zv::reader::store {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const;
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const;
};
struct CurlMimeDeleter {
    void operator()(curl_mime* mime) const;
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeDeleter>;

// Rows sent with a query as a table of its own, which the query names:
// how values take part in a query without becoming SQL text.
struct ExternalTable {
    std::string name;      // a plain name
    std::string structure; // "host String, machine_id String"
    std::string_view tsvRows;
};

// How long a request may wait before it counts as failed.
struct ClickHouseTimeouts {
    long connectSeconds = 10;
    // No byte moved for this long ends a request; a long insert that keeps
    // moving is never cut.
    long stalledSeconds = 300;
};

class ClickHouseClient {
public:
    // Every failure's text names the server by url.shown(): never a password.
    bool Open(const ClickHouseUrl& url, const ClickHouseTimeouts& timeouts, std::string& error);
    // Requests go to `database` from now on, while messages still name the
    // URL's: a database is made from another.
    void RequestIn(std::string database) { requestDatabase_ = std::move(database); }

    // A statement without a result (DDL).
    bool Execute(std::string_view sql, std::string& error);
    // A query's result as the server writes it; the query says its FORMAT.
    bool Query(std::string_view sql, std::string& result, std::string& error);
    bool Query(std::string_view sql, const ExternalTable& table, std::string& result, std::string& error);
    // INSERT INTO table (columns) FORMAT format, the rows as the body:
    // TabSeparated or RowBinary. Through a Distributed table the insert
    // returns once every shard has its rows.
    bool Insert(std::string_view table, std::string_view columns, std::string_view rows, std::string& error,
                std::string_view format = "TabSeparated");

    const ClickHouseUrl& Url() const { return url_; }
    const std::string& Database() const { return requestDatabase_.empty() ? url_.database : requestDatabase_; }
    // The last request's answer went past the most an answer may be.
    bool AnsweredTooMuch() const { return answeredTooMuch_; }

private:
    // With `table`, the body is the table as a form's file and the query
    // goes with the parameters.
    bool post(std::string_view parameters, std::string_view body, const ExternalTable* table, std::string& result,
              std::string& error);

    ClickHouseUrl url_;
    std::string requestDatabase_;
    CurlEasy curl_;
    ClickHouseTimeouts timeouts_;
    bool answeredTooMuch_ = false;
};

} // namespace zv::reader::store
