/*
 * Asks a ClickHouse server what it has and issues only the CREATE and ALTER statements still
 * needed. setUpClickHouse makes the URL's database through a client that works in system and then,
 * given a cluster, makes the shards' databases and tables host by host and the Distributed tables
 * last. Without a cluster it leaves the tables to a later createMissing call on a client in that
 * database. A refused statement still counts as success when a second look at the system tables
 * finds the object there. The first failure that stands ends the work, with its message in error.
 */
#include "reader/store/ClickHouseSetUp.h"

#include <set>
#include <vector>

#include "reader/store/ClickHouseSchema.h"
#include "reader/store/TsvAnswer.h"

namespace zv::reader::store {

namespace {

// The schema's statements, one at a time as the HTTP interface takes them.
std::vector<std::string> statementsOf(std::string_view schema) {
    std::string text;
    while (!schema.empty()) {
        std::size_t end = schema.find('\n');
        std::string_view line = schema.substr(0, end);
        schema = end == std::string_view::npos ? std::string_view{} : schema.substr(end + 1);
        std::size_t indent = line.find_first_not_of(' ');
        // Comment lines go before the text is split, since a ';' in one would cut a statement in
        // two. Every ';' that remains ends a statement, so the schema must have none inside a
        // literal or in a comment behind code.
        if (indent != std::string_view::npos && line.substr(indent).starts_with("--")) {
            continue;
        }
        text.append(line);
        text += '\n';
    }
    std::vector<std::string> statements;
    std::size_t start = 0;
    // Only text that a ';' closes becomes a statement, so the schema's last one needs its ';' too.
    for (std::size_t semicolon; (semicolon = text.find(';', start)) != std::string::npos; start = semicolon + 1) {
        std::string statement = text.substr(start, semicolon - start);
        if (statement.find_first_not_of(" \n") != std::string::npos) {
            statements.push_back(statement);
        }
    }
    return statements;
}

// "CREATE TABLE IF NOT EXISTS name (" or "CREATE VIEW IF NOT EXISTS name AS".
std::string createdName(const std::string& statement) {
    constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
    const std::size_t at = statement.find(kIfNotExists);
    if (at == std::string::npos) {
        return {};
    }
    // In "CREATE TABLE IF NOT EXISTS host (" the phrase is found at 13 and is 14 long, so the name
    // starts at 27 and ends before the space at 31: "host".
    const std::size_t start = at + kIfNotExists.size();
    return statement.substr(start, statement.find_first_of(" (\n", start) - start);
}

std::string replaced(std::string text, std::string_view from, const std::string& to) {
    // The search goes on behind the inserted text. For a database zv the shard database is
    // zv_local, the very text being replaced, and a search from the same place would never end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool namesIn(ClickHouseClient& client, std::set<std::string>& names, std::string& error) {
    std::string answer;
    if (!client.Query("SELECT name FROM system.tables WHERE database = currentDatabase() FORMAT TabSeparated",
                      answer, error)) {
        return false;
    }
    names.clear();
    for (TsvAnswer line(answer); line.Next();) {
        names.emplace(line.Text(0));
    }
    return true;
}

// Messages name the database the load was given.
bool connect(ClickHouseClient& client, ClickHouseUrl url, const std::string& host, const std::string& database,
             std::string& error) {
    url.host = host;
    if (!client.Open(url, {}, error)) {
        return false;
    }
    client.RequestIn(database);
    return true;
}

// Another loader may make the same database or table at the same moment:
// ClickHouse 18.16 then refuses one of the two IF NOT EXISTS.
bool createDatabase(ClickHouseClient& client, const std::string& database, std::string& error) {
    if (client.Execute("CREATE DATABASE IF NOT EXISTS " + database, error)) {
        return true;
    }
    std::string answer, again;
    // A count of 1 means the other loader won. The message of this second query goes to again, so
    // that error still holds the refusal quoted below.
    if (client.Query("SELECT count() FROM system.databases WHERE name = '" + database + "' FORMAT TabSeparated",
                     answer, again) &&
        answer == "1\n") {
        error.clear();
        return true;
    }
    error = "cannot create the database " + database + ": " + error;
    return false;
}

// host_name of system.clusters as a URL takes it.
std::string urlHost(const std::string& name) {
    // An IPv6 address needs brackets, or its colons would read as the start of a port: "::1"
    // becomes "[::1]", while "[::1]" and "db1" stay as they are.
    return name.find(':') != std::string::npos && !name.starts_with('[') ? "[" + name + "]" : name;
}

// Columns added to a table after it was first made, which the tables of
// an earlier loader gain. ClickHouse 18.16 has no ADD COLUMN IF NOT EXISTS.
struct AddedColumn {
    const char* table;
    const char* column;
    const char* type;
};
// Every database that createMissing works on must have the tables named here, because the check
// follows any schema and ALTER TABLE fails on a missing table.
constexpr AddedColumn kAddedColumns[] = {{"snapshot", "taken_local", "String"}};

bool hasColumn(ClickHouseClient& client, const AddedColumn& c, bool& has, std::string& error) {
    std::string answer;
    if (!client.Query(std::string("SELECT count() FROM system.columns WHERE database = currentDatabase() AND table = '") +
                          c.table + "' AND name = '" + c.column + "' FORMAT TabSeparated",
                      answer, error)) {
        return false;
    }
    has = answer == "1\n";
    return true;
}

bool addMissingColumns(ClickHouseClient& client, std::string& error) {
    for (const AddedColumn& c : kAddedColumns) {
        bool has = false;
        if (!hasColumn(client, c, has, error)) {
            return false;
        }
        std::string why;
        if (has || client.Execute(std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + c.column + " " + c.type, why)) {
            continue;
        }
        if (hasColumn(client, c, has, error) && has) {
            continue; // added meanwhile by another loader
        }
        error = "cannot add the column " + std::string(c.column) + " to ClickHouse's table " + client.Database() + "." +
                c.table + ": " + why;
        return false;
    }
    return true;
}

bool setUpShards(const ClickHouseUrl& url, const std::string& cluster, std::string& error) {
    ClickHouseClient system;
    if (!connect(system, url, url.host, "system", error)) {
        return false;
    }
    std::string answer;
    if (!system.Query("SELECT DISTINCT host_name FROM system.clusters WHERE cluster = '" + cluster +
                          "' FORMAT TabSeparated",
                      answer, error)) {
        return false;
    }
    std::set<std::string> hosts;
    for (TsvAnswer line(answer); line.Next();) {
        hosts.insert(urlHost(std::string(line.Text(0))));
    }
    // An unknown cluster gives an empty answer, not a failed query, so it is caught here, before
    // anything is made on a shard.
    if (hosts.empty()) {
        error = "ClickHouse at " + url.shown() + " has no cluster " + cluster + " in system.clusters";
        return false;
    }
    // The URL's server too: the Distributed tables take their columns from
    // its copy of the shards' tables.
    hosts.insert(url.host);
    const std::string local = shardDatabaseOf(url.database);
    for (const std::string& host : hosts) {
        ClickHouseClient shard;
        // The shard is opened twice: in system to make the database, then in the database itself,
        // which has to exist before tables are made in it.
        if (!connect(shard, url, host, "system", error) || !createDatabase(shard, local, error) ||
            !connect(shard, url, host, local, error) || !createMissing(shard, kClickHouseSchema, error)) {
            return false;
        }
    }
    ClickHouseClient top;
    return connect(top, url, url.host, url.database, error) &&
           createMissing(top, replaced(replaced(std::string(kClickHouseClusterSchema), "zv_shards", cluster),
                                       "zv_local", local),
                         error);
}

} // namespace

std::string shardDatabaseOf(const std::string& database) {
    return database + "_local";
}

bool createMissing(ClickHouseClient& client, std::string_view schema, std::string& error) {
    std::set<std::string> names;
    if (!namesIn(client, names, error)) {
        return false;
    }
    // Statements run in the schema's order, so a view must stand after the tables it reads. A
    // statement without IF NOT EXISTS has an empty name, matches nothing and runs at every call.
    for (const std::string& statement : statementsOf(schema)) {
        const std::string name = createdName(statement);
        if (names.count(name) != 0) {
            continue;
        }
        std::string why;
        if (client.Execute(statement, why)) {
            continue;
        }
        if (namesIn(client, names, error) && names.count(name) != 0) {
            continue; // made meanwhile by another loader
        }
        error = "cannot create the tables of ClickHouse's database " + client.Database() + ": " + why;
        return false;
    }
    return addMissingColumns(client, error);
}

bool setUpClickHouse(const ClickHouseUrl& url, const std::string& cluster, std::string& error) {
    ClickHouseClient system;
    if (!connect(system, url, url.host, "system", error) || !createDatabase(system, url.database, error)) {
        return false;
    }
    return cluster.empty() || setUpShards(url, cluster, error);
}

} // namespace zv::reader::store
