/*
 * Runs the ClickHouse servers of the test program through a shell script and sends them queries
 * with curl. The first call of Get() chooses ports, empties a data folder named after the process
 * id and starts the servers one after another. If one fails, its message stays in startError_ and
 * all are stopped. The other methods build their paths and addresses from what that start stored.
 * Stop() deletes the data folder, logs and passwords included.
 */
#include "clickhouse/ClickHouseServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/RunProcess.h"

namespace zv::test {

namespace {

std::string script() {
    return std::string(ZV_SOURCE_DIR) + "/tests/clickhouse/clickhouse-server.sh";
}

// A port the system has just given to nobody on 127.0.0.1.
int freePort() {
    int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then writes its choice into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Stays 0, as after a failed socket(), when bind or getsockname fails.
    int port = 0;
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // The port arrives in network byte order: 8123 is 0x1FBB and would read as 47903 on a
        // little-endian machine.
        port = ntohs(address.sin_port);
    }
    ::close(socketFd);
    return port;
}

class StopAtEnd : public ::testing::Environment {
public:
    void TearDown() override { ClickHouseServers::Get().Stop(); }
};

// Registered before main: the servers, if started, stop when the tests end.
const bool registered = [] {
    ::testing::AddGlobalTestEnvironment(new StopAtEnd);
    return true;
}();

} // namespace

ClickHouseServers& ClickHouseServers::Get() {
    static ClickHouseServers servers;
    // The initializer of a static runs once, even with several threads calling, so a failed start
    // is not tried again and Stop() is final.
    static const bool once = [] {
        servers.start();
        return true;
    }();
    (void)once;
    (void)registered;
    return servers;
}

std::string ClickHouseServers::Folder(int index) const {
    return root_ + "/server" + std::to_string(index);
}

std::string ClickHouseServers::Host(int index) const {
    return "127.0.0." + std::to_string(index + 1);
}

std::string ClickHouseServers::Url(int index) const {
    return "http://" + Host(index) + ":" + std::to_string(http_[index]) + "/";
}

std::string ClickHouseServers::LoaderPassword(int index) const {
    // A missing file gives an empty password, not an error.
    std::ifstream in(Folder(index) + "/password");
    std::string password;
    std::getline(in, password);
    return password;
}

std::string ClickHouseServers::ErrorLog(int index) const {
    ProcessResult tail = runProcess({"/bin/sh", "-c", "grep -h -e executeQuery -e BaseDaemon " + Folder(index) + "/log/server.log | tail -12"});
    return "server " + std::to_string(index) + "'s error log:\n" + tail.out;
}

void ClickHouseServers::start() {
    root_ = std::string(ZV_BUILD_DIR) + "/clickhouse-data/" + std::to_string(::getpid());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // One HTTP port for all, each server on its own address: the loader
    // finds a shard's HTTP interface at the port of its own URL.
    const int http = freePort();
    // Every port is chosen before the first server starts, because each server's arguments list
    // the TCP address of all shards.
    for (int i = 0; i < kCount; ++i) {
        http_[i] = http;
        tcp_[i] = freePort();
        interserver_[i] = freePort();
    }
    for (int i = 0; i < kCount; ++i) {
        RunOptions options;
        options.environment.emplace_back("OWNER_PID", std::to_string(::getpid()));
        options.environment.emplace_back("ZV_CLICKHOUSE_HOST", Host(i));
        std::vector<std::string> argv = {"/bin/bash", script(), "start", Folder(i), std::to_string(http_[i]),
                                         std::to_string(tcp_[i]), std::to_string(interserver_[i])};
        for (int shard = 0; shard < kCount; ++shard) {
            argv.push_back(Host(shard) + ":" + std::to_string(tcp_[shard]));
        }
        ProcessResult result = runProcess(argv, options);
        if (result.exitCode != 0) {
            startError_ = "ClickHouse server " + std::to_string(i) + " did not start: " + result.err;
            // Also asks the script to stop servers that were never started; startError_ outlives
            // the cleanup.
            Stop();
            return;
        }
    }
    started_ = true;
}

void ClickHouseServers::Stop() {
    // An empty root_ means nothing to stop, so a second call, as after a failed start, does
    // nothing.
    if (root_.empty()) {
        return;
    }
    for (int i = 0; i < kCount; ++i) {
        runProcess({"/bin/bash", script(), "stop", Folder(i)});
    }
    // With an error_code, a folder that cannot be deleted does not throw during teardown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    root_.clear();
    started_ = false;
}

std::string clickHouseQuery(int server, const std::string& sql, std::string* error) {
    ClickHouseServers& servers = ClickHouseServers::Get();
    // --fail-with-body turns an HTTP status of 400 or more into a failing exit code but still
    // prints the body, which joins curl's own message in error.
    ProcessResult result = runProcess({"/usr/bin/curl", "-sS", "--fail-with-body", "--max-time", "60",
                                       "--data-binary", sql, servers.Url(server)});
    if (result.exitCode != 0) {
        if (error != nullptr) {
            *error = result.out + result.err;
        }
        return {};
    }
    // On success error is left untouched, so a caller that tests it must pass it in empty.
    return result.out;
}

} // namespace zv::test
