/*
 * Sends statements, queries and inserts to ClickHouse as HTTP POST requests over one reused
 * libcurl handle. Open must succeed before the first request. Execute, Query and Insert build the
 * URL parameters and the body and leave the exchange to post, which collects the answer through
 * appendAnswer. A transport error, an answer that is too long and any status but 200 all come back
 * as false with a text in error.
 */
#include "reader/store/ClickHouseClient.h"

#include <curl/curl.h>

#include "reader/common/Shown.h"

namespace zv::reader::store {

void CurlEasyDeleter::operator()(CURL* handle) const {
    curl_easy_cleanup(handle);
}

void CurlListDeleter::operator()(curl_slist* list) const {
    curl_slist_free_all(list);
}

void CurlMimeDeleter::operator()(curl_mime* mime) const {
    curl_mime_free(mime);
}

namespace {

// What the answer holds of a failure: its first line, and no more than a
// line's worth.
constexpr std::size_t kShownErrorBytes = 400;

bool curlReady() {
    // Once for the process; the reader runs one thread.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// An answer ends here: one that goes on is no answer of a query of ours.
constexpr std::size_t kAnswerBytes = 128u << 20;

// text points at the caller's result; tooLong lets post tell its own abort from a failure of the
// transfer.
struct Answer {
    std::string* text;
    bool tooLong = false;
};

std::size_t appendAnswer(char* data, std::size_t size, std::size_t count, void* target) {
    auto* answer = static_cast<Answer*>(target);
    // Tested before appending, so the text never grows past kAnswerBytes. Returning fewer bytes
    // than were offered makes libcurl end the transfer with an error.
    if (answer->text->size() + size * count > kAnswerBytes) {
        answer->tooLong = true;
        return 0;
    }
    answer->text->append(data, size * count);
    return size * count;
}

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    // A line of 500 bytes comes out as 403: the first 400 and the dots. Text without a newline
    // counts as one line.
    if (line.size() > kShownErrorBytes) {
        line.resize(kShownErrorBytes);
        line += "...";
    }
    return line;
}

std::string escaped(CURL* curl, std::string_view text) {
    std::unique_ptr<char, decltype(&curl_free)> out(
        curl_easy_escape(curl, text.data(), static_cast<int>(text.size())), &curl_free);
    return out ? std::string(out.get()) : std::string();
}

} // namespace

bool ClickHouseClient::Open(const ClickHouseUrl& url, const ClickHouseTimeouts& timeouts, std::string& error) {
    url_ = url;
    // Opening again forgets an earlier RequestIn, so requests go to the new URL's database.
    requestDatabase_.clear();
    timeouts_ = timeouts;
    if (!curlReady()) {
        error = "libcurl could not be initialised";
        return false;
    }
    curl_.reset(curl_easy_init());
    if (!curl_) {
        error = "libcurl could not make a handle";
        return false;
    }
    return true;
}

bool ClickHouseClient::post(std::string_view parameters, std::string_view body, const ExternalTable* table,
                            std::string& result, std::string& error) {
    CURL* curl = curl_.get();
    if (curl == nullptr) {
        error = "no ClickHouse connection";
        return false;
    }
    // Clears the options of the last request, whose pointers to body, headers and answer no longer
    // hold; libcurl keeps its open connections.
    curl_easy_reset(curl);
    std::string target = url_.base() + "?database=" + (requestDatabase_.empty() ? url_.database : requestDatabase_);
    if (!parameters.empty()) {
        target += "&";
        target += parameters;
    }
    result.clear();
    // The password never goes into the URL, where a proxy's log could keep it.
    // No "Expect: 100-continue": a round trip more per batch for nothing.
    CurlList headers(curl_slist_append(nullptr, "Expect:"));
    // A form is left without this header because libcurl writes its own, with the boundary between
    // the parts.
    if (table == nullptr && headers) {
        curl_slist_append(headers.get(), "Content-Type: text/plain; charset=UTF-8");
    }
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // Declared outside the branch because libcurl reads the form until curl_easy_perform returns.
    CurlMime form;
    if (table != nullptr) {
        form.reset(curl_mime_init(curl));
        curl_mimepart* part = form ? curl_mime_addpart(form.get()) : nullptr;
        if (part == nullptr || curl_mime_name(part, table->name.c_str()) != CURLE_OK ||
            curl_mime_filename(part, table->name.c_str()) != CURLE_OK ||
            curl_mime_data(part, table->tsvRows.data(), table->tsvRows.size()) != CURLE_OK) {
            error = "libcurl could not make a form";
            return false;
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy this body, so it must outlive the request. Its size is given
        // because a string_view need not end in a NUL and RowBinary rows may contain one.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    Answer answer{&result};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeouts_.connectSeconds);
    // Together with the next option: less than 1 byte a second for stalledSeconds ends the
    // request. No limit is set on the total time.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts_.stalledSeconds);
    if (!url_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, url_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, url_.password.c_str());
    }
    CURLcode code = curl_easy_perform(curl);
    answeredTooMuch_ = answer.tooLong;
    // Asked before the code, since the abort in appendAnswer also makes curl_easy_perform fail and
    // would be reported as a server out of reach. Cutting to 1600 bytes first spares firstLine a
    // search through the whole answer.
    if (answer.tooLong) {
        error = "ClickHouse at " + url_.shown() + " answered more than " + std::to_string(kAnswerBytes >> 20) +
                " MiB: " + printable(firstLine(result.substr(0, 4 * kShownErrorBytes)));
        result.clear();
        return false;
    }
    if (code != CURLE_OK) {
        error = "ClickHouse at " + url_.shown() + " cannot be reached: " + curl_easy_strerror(code);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        error = "ClickHouse at " + url_.shown() + " answered " + std::to_string(status) + ": " +
                printable(firstLine(result.substr(0, 4 * kShownErrorBytes)));
        // The server's error text must not be left where the caller expects rows.
        result.clear();
        return false;
    }
    return true;
}

bool ClickHouseClient::Execute(std::string_view sql, std::string& error) {
    std::string ignored;
    return post({}, sql, nullptr, ignored, error);
}

bool ClickHouseClient::Query(std::string_view sql, std::string& result, std::string& error) {
    // The whole answer before the status: an error halfway through a result
    // is then a failure, not a short result.
    return post("wait_end_of_query=1", sql, nullptr, result, error);
}

bool ClickHouseClient::Query(std::string_view sql, const ExternalTable& table, std::string& result,
                             std::string& error) {
    // The name becomes part of a parameter's name without escaping: "hosts" gives
    // hosts_structure=..., so a character such as & would break the URL.
    if (!isPlainName(table.name)) {
        error = "not a plain name for a table: " + table.name;
        return false;
    }
    // The form takes up the body, so the SQL travels in the URL, escaped.
    std::string parameters = "wait_end_of_query=1&query=" + escaped(curl_.get(), sql) + "&" + table.name +
                             "_structure=" + escaped(curl_.get(), table.structure);
    return post(parameters, {}, &table, result, error);
}

bool ClickHouseClient::Insert(std::string_view table, std::string_view columns, std::string_view rows,
                              std::string& error, std::string_view format) {
    // Nothing to insert is a success without a request, even before Open.
    if (rows.empty()) {
        return true;
    }
    // Table, columns and format enter the statement unquoted, so they must be names and never
    // values. The statement goes into the URL, which leaves the body to the rows alone.
    std::string query = "INSERT INTO " + std::string(table) + " (" + std::string(columns) + ") FORMAT " +
                        std::string(format);
    std::string ignored;
    return post("insert_distributed_sync=1&query=" + escaped(curl_.get(), query), rows, nullptr, ignored, error);
}

} // namespace zv::reader::store
