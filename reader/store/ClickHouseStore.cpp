/*
 * Writes snapshots of hosts, with their instances and values, to ClickHouse in RowBinary batches
 * and reads a host's last state back. Rows collect in one Pending buffer per table until
 * sendIfFull, commitSnapshot or flush hands them to the sender. After open or openLane,
 * beginSnapshot sets the host, snapshot and time that the add methods put in their rows, and
 * commitSnapshot or rollbackSnapshot ends the snapshot. Its snapshot row goes last, and
 * readHostState counts only rows whose snapshot has one, so a half-sent snapshot stays out of the
 * state.
 */
#include "reader/store/ClickHouseStore.h"

#include <charconv>
#include <chrono>
#include <unordered_map>

#include "reader/store/ClickHouseSchema.h"
#include "reader/store/ClickHouseSetUp.h"
#include "reader/store/TsvAnswer.h"
#include "reader/store/TsvRows.h"
#include "reader/store/ValueRowBinary.h"
#include "reader/common/JsonText.h"
#include "reader/common/Shown.h"
#include "reader/values/TypedValue.h"
#include "text/Utf.h"

namespace zv::reader::store {

namespace {

// FNV-1a over the bytes of each part, a 0 byte between them: positive,
// never 0.
class IdHash {
public:
    // Ids are stored and computed afresh at the next load, so the constants, the separator and the
    // order of the parts must stay as they are, or known hosts would come back under new ids. The
    // separator keeps "ab", "c" apart from "a", "bc".
    IdHash& add(std::string_view bytes) {
        if (parts_++ != 0) {
            // The length is given because a plain "\0" literal would make an empty view and mix in
            // nothing.
            mix(std::string_view("\0", 1));
        }
        mix(bytes);
        return *this;
    }
    IdHash& add(std::int64_t number) { return add(std::to_string(number)); }
    // The shift clears the sign bit and the lowest bit is then forced to 1: a hash of 0 gives 1,
    // and a hash of 4 gives 2, then 3. That leaves 62 bits that vary.
    std::int64_t id() const { return static_cast<std::int64_t>((hash_ >> 1) | 1); }

private:
    void mix(std::string_view bytes) {
        for (char c : bytes) {
            // Without the cast a byte above 127 would be sign-extended where char is signed, and
            // the same name would get another id on another platform.
            hash_ ^= static_cast<unsigned char>(c);
            hash_ *= 1099511628211ull;
        }
    }
    std::uint64_t hash_ = 14695981039346656037ull;
    int parts_ = 0;
};

// The same host gets the same id at every load, from its name and machine
// id; a snapshot from its host and run id, an instance from its host and
// identity: two loaders of one delivery write the same rows.
std::int64_t hostIdOf(const HostKey& host) {
    return IdHash().add(toUtf8(host.name)).add(toUtf8(host.machineId)).id();
}

std::int64_t snapshotIdOf(std::int64_t hostId, std::u16string_view runId) {
    // The leading word keeps a run id and an instance identity with the same text from getting the
    // same id on one host.
    return IdHash().add("snapshot").add(hostId).add(toUtf8(runId)).id();
}

std::int64_t instanceIdOf(std::int64_t hostId, std::u16string_view identity) {
    return IdHash().add("instance").add(hostId).add(toUtf8(identity)).id();
}

void addCount(RowBinaryRows& rows, std::int64_t count) {
    // A negative count is stored as NULL; 0 stays a real count of 0.
    if (count < 0) {
        rows.Null();
    } else {
        rows.Present();
        rows.Int(count);
    }
}

// old_value and new_value: the text of what value_int, value_real or
// value_text holds.
void addValueText(RowBinaryRows& rows, const values::TypedValue& value) {
    const ValueColumns c = columnsOf(value);
    if (!c.hasInteger && !c.hasReal && !c.hasText) {
        rows.Null();
        return;
    }
    rows.Present();
    if (c.hasInteger || c.hasReal) {
        // 32 characters are enough, so the result of to_chars needs no check: a 64-bit integer
        // takes at most 20 and a double 24. A real gets the shortest text that reads back as the
        // same number, such as 0.1.
        char text[32];
        const auto end = c.hasInteger ? std::to_chars(text, text + sizeof text, c.integer)
                                      : std::to_chars(text, text + sizeof text, c.real);
        rows.Text(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
    } else {
        rows.Text(c.text);
    }
}

// A text of a value row, as UTF-8 already when it was prepared.
void addText(RowBinaryRows& rows, const ValueRow& row, std::u16string_view wide, const std::string ValueTexts::*made) {
    // The pointer to member picks the prepared field, which must be the UTF-8 form of the same
    // text as wide; the caller passes both.
    if (row.utf8 != nullptr)
        rows.Text(std::string_view(row.utf8->*made));
    else
        rows.Text(wide);
}

// "ZvTarnwick\t18.16.1\n": the text asked for, and a version.
bool isVersionAnswer(std::string_view answer) {
    constexpr std::string_view kAsked = "ZvTarnwick\t";
    if (!answer.starts_with(kAsked) || !answer.ends_with('\n'))
        return false;
    // For the answer above, 19 bytes long, this takes 19 - 11 - 1 = 7 bytes from 11 on: "18.16.1".
    // The checks before it make the answer at least 12 bytes long, so the subtraction cannot go
    // below zero.
    answer = answer.substr(kAsked.size(), answer.size() - kAsked.size() - 1);
    return !answer.empty() && answer.front() >= '0' && answer.front() <= '9' &&
           answer.find_first_not_of("0123456789.") == std::string_view::npos;
}


} // namespace

bool ClickHouseStore::fail(const std::string& what) {
    error_ = what;
    return false;
}

bool ClickHouseStore::open(const ClickHouseUrl& url, const std::string& cluster) {
    error_.clear();
    // Whatever answers at the URL must say it is ClickHouse before it is
    // given anything; the database may not be there yet.
    if (!client_.Open(url, {}, error_)) {
        return false;
    }
    // The system database is there on every ClickHouse server, so this query works before the
    // URL's own database is made.
    client_.RequestIn("system");
    std::string identity;
    if (!query("SELECT 'ZvTarnwick', version()", identity)) {
        return false;
    }
    if (!isVersionAnswer(identity)) {
        wrongAnswer_ = true;
        return fail("what answers at " + url.shown() + " is not ClickHouse: it answered \"" +
                    printable(identity.substr(0, 80)) + "\" to SELECT version()");
    }
    // The client worked in system until here, so it is opened again for the URL's database. The
    // order counts: the database must exist before client and sender use it.
    if (!setUpClickHouse(url, cluster, error_) || !client_.Open(url, {}, error_) || !sender_.Open(url, error_)) {
        return false;
    }
    // Only what is missing: with a cluster, the Distributed tables are
    // there already.
    std::string existing;
    // Asked before createMissing, which would make the table: one made by this load has no hosts
    // to read. With a cluster the table exists by now in either case, and the read below may
    // simply find no rows.
    if (!query("SELECT count() FROM system.tables WHERE database = currentDatabase() AND name = 'host'", existing)) {
        return false;
    }
    const bool hostsExist = existing == "1\n";
    if (!createMissing(client_, kClickHouseSchema, error_)) {
        return false;
    }
    // Every host there is, at once: a host not among them has no rows to
    // read (its host row goes before its first snapshot row).
    if (hostsExist) {
        std::string answer;
        // DISTINCT, because two loaders that meet the same new host each write its row, under the
        // same id.
        if (!query("SELECT DISTINCT host_id FROM host", answer)) {
            return false;
        }
        for (TsvAnswer line(answer); line.Next();) {
            knownHosts_.insert(line.Int(0));
        }
    }
    return true;
}

bool ClickHouseStore::openLane(const ClickHouseStore& main, std::size_t connections, std::size_t queuedBytes) {
    error_.clear();
    // A lane makes no tables and checks no server, so main must have been opened first. It gets a
    // copy of the known hosts: what either store adds later is not seen by the other.
    knownHosts_ = main.knownHosts_;
    return client_.Open(main.client_.Url(), {}, error_) &&
           sender_.Open(main.client_.Url(), error_, connections, queuedBytes);
}

bool ClickHouseStore::query(const std::string& sql, std::string& answer) {
    std::string why;
    if (client_.Query(sql + " FORMAT TabSeparated", answer, why))
        return true;
    // An answer that was too large counts as a wrong answer; any other failed query clears the
    // flag, so it speaks of the latest failure.
    wrongAnswer_ = client_.AnsweredTooMuch();
    return fail(why);
}

bool ClickHouseStore::query(const std::string& sql, const ExternalTable& table, std::string& answer) {
    std::string why;
    if (client_.Query(sql + " FORMAT TabSeparated", table, answer, why))
        return true;
    wrongAnswer_ = client_.AnsweredTooMuch();
    return fail(why);
}

std::int64_t ClickHouseStore::writtenAt() {
    // The system clock can stand still or step back. Readings of 1000, 1000 and 900 give 1000,
    // 1001 and 1002.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Strictly rising within a load, so that the newest row is the last one.
    lastWrittenAt_ = now > lastWrittenAt_ ? static_cast<std::int64_t>(now) : lastWrittenAt_ + 1;
    return lastWrittenAt_;
}

bool ClickHouseStore::send(Pending& pending) {
    if (pending.rows.Size() == 0) {
        return true;
    }
    // The rows that show a snapshot, and hosts and digests before them,
    // each wait for every row before them.
    const bool ordered = &pending == &digests_ || &pending == &hosts_ || &pending == &snapshots_ ||
                         &pending == &loaded_ || &pending == &cursors_ || &pending == &pending_;
    return sender_.Send(pending.table, pending.columns, pending.rows.Take(), error_, ordered);
}

bool ClickHouseStore::sendIfFull(Pending& pending) {
    if (pending.rows.Size() < kBatchBytes) {
        return true;
    }
    // Once rows have left a buffer, the marks taken by beginSnapshot no longer fit it, and this
    // flag makes rollbackSnapshot leave the buffers alone. It is set before the send, so it holds
    // even if the send fails.
    sentSinceBegin_ = true;
    return send(pending);
}

bool ClickHouseStore::sendAll() {
    // A snapshot row after every row of its snapshot; cursors and pending
    // records after the snapshot rows of the deliveries they follow.
    sentSinceBegin_ = true;
    // The order of this list is the order in which tables are handed over. Stopping at the first
    // failure keeps the snapshot rows back when a table before them could not be sent.
    for (Pending* pending :
         {&instances_, &events_, &values_, &changes_, &currentValues_, &currentInstances_, &digests_, &hosts_,
          &snapshots_, &loaded_, &cursors_, &pending_, &ignored_}) {
        if (!send(*pending)) {
            return false;
        }
    }
    return true;
}

bool ClickHouseStore::flush() {
    if (!sendAll() || !sender_.Wait(error_)) {
        return false;
    }
    // Only after Wait has succeeded can queries find the rows, so only then may the hosts and runs
    // be forgotten. After a failure they stay marked as waiting.
    waitingHosts_.clear();
    waitingRuns_.clear();
    return true;
}

bool ClickHouseStore::beginSnapshot(const SnapshotRow& row, std::int64_t& hostId, std::int64_t& snapshotId,
                                    bool& alreadyLoaded) {
    error_.clear();
    hostId = hostIdOf(row.host);
    std::string answer;
    openHostIsNew_ = knownHosts_.count(hostId) == 0;
    // A run committed since the last flush may not be visible to a query yet, so it is looked up
    // here first. A new host has no stored runs, which saves the query altogether.
    alreadyLoaded = waitingRuns_.count({hostId, row.runId}) != 0;
    if (!alreadyLoaded && !openHostIsNew_) {
        // The run id travels as a row of the external table wanted, not inside the SQL text, so it
        // needs no quoting there.
        TsvRows runs;
        runs.Text(row.runId);
        runs.EndRow();
        if (!query("SELECT count() FROM snapshot WHERE host_id = " + std::to_string(hostId) +
                       " AND run_id IN (SELECT run_id FROM wanted)",
                   {"wanted", "run_id String", runs.Bytes()}, answer)) {
            return false;
        }
        TsvAnswer count(answer);
        // The answer must be digits alone before it is read as a number; otherwise a text such as
        // an error page could pass for "not loaded" and the run would be written again.
        if (!count.Next() || count.Text(0).empty() ||
            count.Text(0).find_first_not_of("0123456789") != std::string_view::npos) {
            wrongAnswer_ = true;
            return fail("ClickHouse at " + shown() + " answered \"" + printable(answer.substr(0, 80)) +
                        "\" to a count of snapshots");
        }
        alreadyLoaded = count.Int(0) != 0;
    }
    // From here on the add methods take host, time and run from these fields, not from their
    // arguments, so one store can have only one snapshot open at a time.
    snapshotId = snapshotIdOf(hostId, row.runId);
    openHostId_ = hostId;
    openSnapshotId_ = snapshotId;
    openTakenAt_ = row.takenAt;
    openRunId_ = row.runId;
    sentSinceBegin_ = false;
    Pending* data[] = {&instances_, &events_, &values_, &changes_, &currentValues_, &currentInstances_};
    for (std::size_t i = 0; i < std::size(data); ++i) {
        // Marks where this snapshot's rows begin in each buffer. Earlier snapshots may still wait
        // in front of them. rollbackSnapshot pairs marks and buffers by position, so both arrays
        // must list the same buffers in the same order.
        marks_[i] = data[i]->rows.Here();
    }
    // classes_ holds the class keys of one host at a time. It survives from one snapshot to the
    // next of the same host and is emptied when the host changes.
    if (classesOf_ != hostId) {
        classes_.clear();
        classesOf_ = hostId;
    }
    return true;
}

bool ClickHouseStore::readHostState(std::int64_t hostId, HostState& state) {
    // A host first seen with the open snapshot has nothing stored, so state stays as the caller
    // passed it.
    if (hostId == openHostId_ && openHostIsNew_) {
        return true;
    }
    // Rows of the host still waiting would be missing from what it says.
    if (waitingHosts_.count(hostId) != 0 && !flush()) {
        return false;
    }
    const std::string host = std::to_string(hostId);
    // GLOBAL: through a Distributed table the set is made once, here, and
    // sent to the shards (a plain IN of two Distributed tables is refused).
    const std::string visible = " AND snapshot_id GLOBAL IN (SELECT snapshot_id FROM snapshot WHERE host_id = " + host + ")";
    std::string answer;
    if (!query("SELECT count(), max(taken_at) FROM snapshot WHERE host_id = " + host + " AND in_history = 1",
               answer)) {
        return false;
    }
    TsvAnswer newest(answer);
    // In ClickHouse max over no rows answers 0, so the count decides whether there is a newest
    // time at all. Without one, newestTakenAt is left untouched.
    if (newest.Next() && newest.Int(0) > 0) {
        state.newestTakenAt = newest.Int(1);
    }

    // Leads from the ids in the later answers to the entries of state.instances. The pointers need
    // those entries to stay in place while the loop below adds more.
    std::unordered_map<std::int64_t, InstanceState*> byId;
    // An instance can have several rows, written by different loads. Its id is made from host and
    // identity, so any of the identities will do, and the grouping leaves one line for each
    // instance.
    if (!query("SELECT instance_id, any(identity), any(class_key) FROM instance WHERE host_id = " + host + visible +
                   " GROUP BY instance_id",
               answer)) {
        return false;
    }
    for (TsvAnswer line(answer); line.Next();) {
        InstanceState& known = state.instances[fromUtf8(line.Text(1))];
        known.instanceId = line.Int(0);
        byId[known.instanceId] = &known;
        if (hostId == classesOf_) {
            classes_[known.instanceId] = std::string(line.Text(2));
        }
    }

    // Every row, oldest first, the newest kept: the same for any number of
    // shards, and no aggregate state of ClickHouse's crosses between them
    // (18.16 fails sending argMax over a tuple from a shard).
    if (!query("SELECT instance_id, present FROM instance_event WHERE host_id = " + host + visible +
                   " ORDER BY instance_id, taken_at",
               answer)) {
        return false;
    }
    for (TsvAnswer line(answer); line.Next();) {
        const auto at = byId.find(line.Int(0));
        if (at != byId.end()) {
            // Each line overwrites the one before: present at time 10 and absent at time 20 ends
            // as absent.
            at->second->present = line.Int(1) != 0;
        }
    }

    if (!query("SELECT instance_id, property_key, snapshot_id, property, type, is_array, value_int, value_real, "
               "value_text FROM value_history WHERE host_id = " +
                   host + visible + " ORDER BY instance_id, property_key, taken_at",
               answer)) {
        return false;
    }
    std::u16string text;
    for (TsvAnswer line(answer); line.Next();) {
        const auto at = byId.find(line.Int(0));
        // A value can be placed only through its instance, so a row whose instance was not in the
        // first answer is passed over.
        if (at == byId.end()) {
            continue;
        }
        // Later rows of the same property key land in the same entry and replace all its fields,
        // so snapshotId ends as the snapshot that last wrote the value.
        StoredValue& stored = at->second->values[fromUtf8(line.Text(1))];
        stored.snapshotId = line.Int(2);
        stored.property = fromUtf8(line.Text(3));
        stored.type = fromUtf8(line.Text(4));
        stored.array = line.Int(5) != 0;
        ValueColumns c;
        // NULL tells which of the three columns holds the value. An integer 0 or an empty text is
        // a value of its own, so the flags must come from IsNull and not from the contents.
        c.hasInteger = !line.IsNull(6);
        c.integer = line.Int(6);
        c.hasReal = !line.IsNull(7);
        c.real = c.hasReal ? line.Real(7) : 0;
        c.hasText = !line.IsNull(8);
        text = c.hasText ? fromUtf8(line.Text(8)) : std::u16string();
        c.text = text;
        valueFromColumns(c, stored.value);
    }
    return true;
}

bool ClickHouseStore::addInstance(std::int64_t hostId, const InstanceRow& row, std::int64_t& instanceId) {
    instanceId = instanceIdOf(hostId, row.identity);
    // Kept for addValue and addInstanceEvent, which get only the instance's id but write its class
    // key too.
    classes_[instanceId] = toUtf8(row.classKey);
    RowBinaryRows& rows = instances_.rows;
    // RowBinary carries no column names, so the calls up to EndRow must follow the column list of
    // the table in order and type. A call left out or swapped shifts everything behind it. The
    // same holds for the other add methods.
    rows.Int(instanceId);
    rows.Int(hostId);
    rows.Text(row.className);
    rows.Text(row.classKey);
    rows.Text(row.path);
    rows.Text(row.identity);
    rows.Flag(row.keyless);
    rows.Int(openSnapshotId_);
    rows.EndRow();
    return sendIfFull(instances_);
}

bool ClickHouseStore::addValue(const ValueRow& row) {
    RowBinaryRows& rows = values_.rows;
    rows.Int(row.instanceId);
    rows.Int(openHostId_);
    addText(rows, row, row.propertyKey, &ValueTexts::propertyKey);
    rows.Int(row.snapshotId);
    rows.Int(openTakenAt_);
    addValueColumns(rows, row);
    // Every value is written twice, to the history and to the table of current values. The second
    // has its own column order, beginning with the class key, and takes the time as an unsigned
    // number.
    RowBinaryRows& current = currentValues_.rows;
    const auto known = classes_.find(row.instanceId);
    // The key is known if readHostState or addInstance has named the instance since the host was
    // opened; otherwise an empty text is written.
    current.Text(known == classes_.end() ? std::string_view() : std::string_view(known->second));
    addText(current, row, row.propertyKey, &ValueTexts::propertyKey);
    current.Int(openHostId_);
    current.Int(row.instanceId);
    current.Int(row.snapshotId);
    current.UInt(static_cast<std::uint64_t>(openTakenAt_));
    addValueColumns(current, row);
    return sendIfFull(values_) && sendIfFull(currentValues_);
}

// property, type, is_array, value_int, value_uint, value_real, value_text,
// version_key; the end of the row.
void ClickHouseStore::addValueColumns(RowBinaryRows& rows, const ValueRow& row) {
    // The prepared bytes must have exactly the layout that appendValueColumns writes, since they
    // go into the row unchecked.
    if (row.utf8 != nullptr)
        rows.Raw(row.utf8->rowBinary);
    else
        appendValueColumns(rows, row.property, row.type, row.array, row.value, row.versionKey);
    rows.EndRow();
}

bool ClickHouseStore::addChange(const ChangeRow& row) {
    RowBinaryRows& rows = changes_.rows;
    rows.Int(row.instanceId);
    rows.Int(openHostId_);
    rows.Text(row.propertyKey);
    rows.Int(row.snapshotId);
    rows.Int(row.oldSnapshotId);
    rows.Int(openTakenAt_);
    rows.Text(row.property);
    // A side without an integer, a real or a text becomes NULL, which keeps "no value" apart from
    // an empty text.
    addValueText(rows, row.oldValue);
    addValueText(rows, row.newValue);
    rows.EndRow();
    return sendIfFull(changes_);
}

bool ClickHouseStore::addInstanceEvent(const InstanceEventRow& row) {
    RowBinaryRows& rows = events_.rows;
    rows.Int(row.instanceId);
    rows.Int(openHostId_);
    rows.Int(row.snapshotId);
    rows.Int(openTakenAt_);
    rows.Flag(row.present);
    rows.EndRow();
    // As with values, the event goes to the history and, led by the class key, to the table of
    // current instances.
    RowBinaryRows& current = currentInstances_.rows;
    const auto known = classes_.find(row.instanceId);
    current.Text(known == classes_.end() ? std::string_view() : std::string_view(known->second));
    current.Int(openHostId_);
    current.Int(row.instanceId);
    current.Int(row.snapshotId);
    current.UInt(static_cast<std::uint64_t>(openTakenAt_));
    current.Flag(row.present);
    current.EndRow();
    return sendIfFull(events_) && sendIfFull(currentInstances_);
}

bool ClickHouseStore::commitSnapshot(const SnapshotRow& row, std::int64_t hostId, std::int64_t snapshotId,
                                     bool inHistory) {
    // The host row waits for the first commit, so a snapshot that is rolled back leaves neither a
    // row nor a known host behind. The result of insert keeps the row from being written twice by
    // this store.
    if (openHostIsNew_ && knownHosts_.insert(hostId).second) {
        RowBinaryRows& hosts = hosts_.rows;
        hosts.Int(hostId);
        hosts.Text(row.host.name);
        hosts.Text(row.host.machineId);
        hosts.EndRow();
    }
    RowBinaryRows& rows = snapshots_.rows;
    rows.Int(snapshotId);
    rows.Int(hostId);
    rows.Text(row.host.name);
    rows.Text(row.host.machineId);
    rows.Text(row.runId);
    rows.Int(row.takenAt);
    // The same moment is stored three times: as a number above, as UTC text here and, at the end
    // of the row, as text at the row's own offset.
    rows.Text(std::string_view(utcMicroseconds(row.takenAt)));
    addCount(rows, row.queries);
    addCount(rows, row.instances);
    addCount(rows, row.properties);
    std::string failed;
    appendJsonStrings(failed, row.failedClasses);
    rows.Text(std::string_view(failed));
    rows.Text(row.source);
    rows.Flag(inHistory);
    rows.Text(std::string_view(offsetTime(row.takenAt, row.utcOffsetMinutes)));
    rows.EndRow();
    // Until the next flush these tell readHostState to flush before it reads this host, and
    // beginSnapshot that this run is taken.
    waitingHosts_.insert(hostId);
    waitingRuns_.insert({hostId, row.runId});
    // sendIfFull looks at one buffer at a time, so many small snapshots could leave them all just
    // under the limit. The sum decides here, between snapshots. A result of true does not mean
    // that the server has the rows; flush tells that.
    std::size_t waiting = 0;
    for (const Pending* pending :
         {&instances_, &events_, &values_, &changes_, &currentValues_, &currentInstances_, &snapshots_, &pending_}) {
        waiting += pending->rows.Size();
    }
    return waiting < kBatchBytes || sendAll();
}

void ClickHouseStore::rollbackSnapshot() {
    // With a part already sent, the rest stays in the buffers and goes out later. readHostState
    // passes over those rows as long as no snapshot row with their id is written.
    if (sentSinceBegin_) {
        return;
    }
    Pending* data[] = {&instances_, &events_, &values_, &changes_, &currentValues_, &currentInstances_};
    for (std::size_t i = 0; i < std::size(data); ++i) {
        data[i]->rows.Truncate(marks_[i]);
    }
}

bool ClickHouseStore::readCursors(std::map<std::string, std::string>& cursors) {
    // The newest row of each file, the one written last.
    std::string answer;
    // The pair of file and time picks one row per file: times 5 and 9 for a file leave the cursor
    // of 9. writtenAt gives no two rows of one store the same time, so a store's own rows cannot
    // tie.
    if (!query("SELECT file, cursor FROM journal_cursor WHERE (file, written_at) GLOBAL IN "
               "(SELECT file, max(written_at) FROM journal_cursor GROUP BY file)",
               answer)) {
        return false;
    }
    for (TsvAnswer line(answer); line.Next();) {
        cursors[std::string(line.Text(0))] = std::string(line.Text(1));
    }
    return true;
}

bool ClickHouseStore::writeCursor(const std::string& file, const std::string& cursor) {
    RowBinaryRows& rows = cursors_.rows;
    rows.Text(std::string_view(file));
    rows.Text(std::string_view(cursor));
    rows.Int(writtenAt());
    rows.EndRow();
    // The row only waits in its buffer, so nothing can fail yet. sendAll puts cursors behind the
    // snapshot rows, so that a stored cursor does not run ahead of the data it has passed.
    return true;
}

bool ClickHouseStore::readPending(const std::function<void(std::string_view entry, std::int64_t keptAt)>& take) {
    // Records and drops still in the buffer would be missing from the answer.
    if (!flush()) {
        return false;
    }
    std::string answer;
    // A record is written again at every load that keeps it: its first row
    // says when it was first kept.
    if (!query("SELECT any(entry), min(written_at) FROM pending_record WHERE dropped = 0 AND delivery GLOBAL NOT IN "
               "(SELECT delivery FROM pending_record WHERE dropped = 1) "
               "GROUP BY delivery, digest ORDER BY min(written_at)",
               answer)) {
        return false;
    }
    for (TsvAnswer line(answer); line.Next();) {
        // The entry may be used only during the call; take has to copy what it wants to keep.
        take(line.Text(0), line.Int(1));
    }
    return true;
}

bool ClickHouseStore::addPending(std::string_view delivery, std::string_view digest, std::string_view entry,
                                 std::int64_t /*keptAt*/) {
    RowBinaryRows& rows = pending_.rows;
    rows.Text(delivery);
    rows.Text(digest);
    rows.Text(entry);
    rows.Flag(false);
    // The caller's keptAt is not stored. readPending takes the time of the first row with this
    // delivery and digest, so writing the record again does not make it look newer.
    rows.Int(writtenAt());
    rows.EndRow();
    return true;
}

bool ClickHouseStore::dropPending(const std::string& delivery) {
    RowBinaryRows& rows = pending_.rows;
    rows.Text(std::string_view(delivery));
    // Nothing is deleted: this row marks the whole delivery as dropped. Digest and entry stay
    // empty because readPending looks only at the delivery of such rows.
    rows.Text(std::string_view());
    rows.Text(std::string_view());
    rows.Flag(true);
    rows.Int(writtenAt());
    rows.EndRow();
    return true;
}

bool ClickHouseStore::addLoaded(const std::string& delivery, const std::string& digest) {
    RowBinaryRows& rows = loaded_.rows;
    rows.Text(std::string_view(delivery));
    rows.Text(std::string_view(digest));
    rows.Int(writtenAt());
    rows.EndRow();
    return true;
}

bool ClickHouseStore::readLoaded(const std::string& delivery, std::vector<std::string>& digests) {
    if (!flush()) {
        return false;
    }
    TsvRows wanted;
    wanted.Text(std::string_view(delivery));
    wanted.EndRow();
    std::string answer;
    // Repeated rows of a digest come back once. The digests are appended to what the caller's
    // vector already holds.
    if (!query("SELECT DISTINCT digest FROM loaded_record WHERE delivery IN (SELECT delivery FROM wanted)",
               {"wanted", "delivery String", wanted.Bytes()}, answer)) {
        return false;
    }
    for (TsvAnswer line(answer); line.Next();) {
        digests.emplace_back(line.Text(0));
    }
    return true;
}

bool ClickHouseStore::addDigest(std::int64_t snapshotId, const std::string& digest) {
    RowBinaryRows& rows = digests_.rows;
    rows.Int(snapshotId);
    // Host and run come from beginSnapshot, so a digest must be added while its own snapshot is
    // the open one. readDigest looks it up by these two columns.
    rows.Int(openHostId_);
    rows.Text(openRunId_);
    rows.Text(std::string_view(digest));
    rows.EndRow();
    return true;
}

bool ClickHouseStore::readDigest(const SnapshotRow& row, std::string& digest, std::u16string& source) {
    if (!flush()) {
        return false;
    }
    const std::string host = std::to_string(hostIdOf(row.host));
    TsvRows wanted;
    wanted.Text(row.runId);
    wanted.EndRow();
    std::string answer;
    if (!query("SELECT source FROM snapshot WHERE host_id = " + host + " AND run_id IN (SELECT run_id FROM wanted)",
               {"wanted", "run_id String", wanted.Bytes()}, answer)) {
        return false;
    }
    // Without a stored snapshot or digest the method still returns true and leaves source or
    // digest as passed in, so the caller must give them a starting value that means "none".
    if (TsvAnswer line(answer); line.Next()) {
        source = fromUtf8(line.Text(0));
    }
    if (!query("SELECT digest FROM document_digest WHERE host_id = " + host +
                   " AND run_id IN (SELECT run_id FROM wanted)",
               {"wanted", "run_id String", wanted.Bytes()}, answer)) {
        return false;
    }
    if (TsvAnswer line(answer); line.Next()) {
        digest = std::string(line.Text(0));
    }
    return true;
}

bool ClickHouseStore::keepIgnoreList(const std::vector<IgnoredName>& names) {
    // One time for the whole list, taken before the loop, marks its rows as belonging together; a
    // time per name would split them. An empty list writes no row.
    const std::int64_t loadedAt = writtenAt();
    for (const IgnoredName& name : names) {
        ignored_.rows.Text(std::string_view(name.classKey));
        ignored_.rows.Text(std::string_view(name.propertyKey));
        ignored_.rows.Int(loadedAt);
        ignored_.rows.EndRow();
    }
    return true;
}

bool ClickHouseStore::saveProgress(const std::map<std::string, std::string>& cursors,
                                   const std::vector<PendingRecord>& pending, const std::vector<std::string>& dropped) {
    bool ok = true;
    for (const auto& [file, cursor] : cursors) {
        // After a failure the && skips the remaining calls, and the flush at the end too.
        ok = ok && writeCursor(file, cursor);
    }
    for (const PendingRecord& record : pending) {
        ok = ok && addPending(record.delivery, record.digest, record.entry, record.keptAt);
    }
    for (const std::string& delivery : dropped) {
        ok = ok && dropPending(delivery);
    }
    // The result is true only once the server has accepted these rows and all rows that waited
    // before them.
    return ok && flush();
}

} // namespace zv::reader::store
