#pragma once
// Two private ClickHouse servers for the whole test program, started by
// tests/clickhouse/clickhouse-server.sh on loopback ports with their data
// in the build tree: each alone, and together the two shards of the
// cluster "zv_shards".

#include <string>

namespace zv::test {

class ClickHouseServers {
public:
    static constexpr int kCount = 2;

    // Started at the first call; a failed start fails every test that asks.
    static ClickHouseServers& Get();
    bool Started() const { return started_; }
    const std::string& StartError() const { return startError_; }

    // Server `index` listens on 127.0.0.(index + 1) alone, all of them at
    // the same HTTP port, as the servers of a cluster do.
    std::string Host(int index) const;
    // http://HOST:PORT/ of server `index`, without a database.
    std::string Url(int index) const;
    int HttpPort(int index) const { return http_[index]; }
    int TcpPort(int index) const { return tcp_[index]; }
    // The password of the user "zvload" on either server.
    std::string LoaderPassword(int index) const;
    std::string Folder(int index) const;
    // The end of a server's error log, for the message of a failed test.
    std::string ErrorLog(int index) const;

    // Stops both; at the end of the program.
    void Stop();

private:
    ClickHouseServers() = default;
    void start();

    bool started_ = false;
    std::string startError_;
    std::string root_;
    int http_[kCount] = {};
    int tcp_[kCount] = {};
    int interserver_[kCount] = {};
};

// The answer of a query sent with curl as a user would; empty on failure,
// with `error` set.
std::string clickHouseQuery(int server, const std::string& sql, std::string* error = nullptr);

} // namespace zv::test
