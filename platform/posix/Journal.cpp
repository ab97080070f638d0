// The journal read through libsystemd, the program's only reader of it; its
// file format stays libsystemd's business.

#include "platform/Journal.h"

#include <cerrno>
#include <cstdlib>

#include "platform/posix/JournalLibrary.h"
#include "text/Utf.h"

namespace zv::platform {

namespace {

sd_journal* handle(void* p) {
    return static_cast<sd_journal*>(p);
}

// libsystemd returns a negative errno value on failure: -2 becomes 2, ENOENT. Zero and positive
// results both become 0, so a caller that must tell them apart looks at the result first.
std::uint32_t fromResult(int result) {
    return result < 0 ? static_cast<std::uint32_t>(-result) : 0;
}

// The table is filled by a successful load, so the openers call libraryReady first; the other
// methods rely on a non-null journal_, which is set after a successful open.
const posix::JournalFunctions& sd() {
    return posix::journalLibrary().functions();
}

// The library is loaded when first needed; a registration of an event
// source has loaded it already.
std::uint32_t libraryReady() {
    std::u16string reason;
    return posix::journalLibrary().isLoaded() ? 0 : posix::journalLibrary().load(reason);
}

} // namespace

JournalReader::~JournalReader() {
    close();
}

std::uint32_t JournalReader::openLocal() {
    if (const std::uint32_t error = libraryReady())
        return error;
    close();
    sd_journal* j = nullptr;
    const int result = sd().open(&j, SD_JOURNAL_LOCAL_ONLY);
    if (result < 0)
        return fromResult(result);
    journal_ = j;
    return 0;
}

std::uint32_t JournalReader::openDirectory(std::u16string_view path) {
    if (const std::uint32_t error = libraryReady())
        return error;
    close();
    const std::string native = toSystemBytes(path);
    sd_journal* j = nullptr;
    const int result = sd().openDirectory(&j, native.c_str(), 0);
    if (result < 0)
        return fromResult(result);
    journal_ = j;
    return 0;
}

std::uint32_t JournalReader::openFiles(const std::vector<std::u16string>& paths) {
    if (const std::uint32_t error = libraryReady())
        return error;
    close();
    std::vector<std::string> native;
    std::vector<const char*> pointers;
    native.reserve(paths.size());
    for (const std::u16string& p : paths)
        native.push_back(toSystemBytes(p));
    // The pointers are taken once native is complete, since growing it could move the strings and
    // leave them dangling. The closing null pointer is how libsystemd finds the end of the list.
    for (const std::string& p : native)
        pointers.push_back(p.c_str());
    pointers.push_back(nullptr);
    sd_journal* j = nullptr;
    const int result = sd().openFiles(&j, pointers.data(), 0);
    if (result < 0)
        return fromResult(result);
    journal_ = j;
    return 0;
}

std::uint32_t JournalReader::addMatch(std::string_view fieldAndValue) {
    if (journal_ == nullptr)
        return EBADF;
    return fromResult(sd().addMatch(handle(journal_), fieldAndValue.data(), fieldAndValue.size()));
}

std::uint32_t JournalReader::next(bool& more) {
    more = false;
    if (journal_ == nullptr)
        return EBADF;
    const int result = sd().next(handle(journal_));
    if (result < 0)
        return fromResult(result);
    more = result > 0;
    return 0;
}

bool JournalReader::field(std::string_view name, std::size_t limit, std::string& value, bool& cut) {
    value.clear();
    cut = false;
    if (journal_ == nullptr)
        return false;
    // The threshold asks for one byte more, so that a longer field shows.
    sd().setDataThreshold(handle(journal_), limit + name.size() + 2);
    const std::string key(name);
    const void* data = nullptr;
    std::size_t length = 0;
    if (sd().getData(handle(journal_), key.c_str(), &data, &length) < 0)
        return false;
    // The data has the form NAME=value. For MESSAGE and a limit of 100 the threshold is 109: 8
    // bytes for the name and the equals sign, 101 for the value. A value that fills all 101 is
    // thus known to be too long and is cut to 100.
    const std::size_t prefix = name.size() + 1;
    if (length < prefix)
        return false;
    std::string_view bytes(static_cast<const char*>(data) + prefix, length - prefix);
    if (bytes.size() > limit) {
        bytes = bytes.substr(0, limit);
        cut = true;
    }
    value.assign(bytes);
    return true;
}

// Call it on an entry reached with next, before a loop over nextField with the same limit. field
// sets the same threshold, so calling it inside the loop can shorten what nextField is given.
void JournalReader::startFields(std::size_t limit) {
    if (journal_ == nullptr)
        return;
    // Room for the longest name a kept field has, and one byte more, so
    // that a longer value shows.
    sd().setDataThreshold(handle(journal_), limit + 256 + 2);
    sd().restartData(handle(journal_));
}

bool JournalReader::nextField(std::size_t limit, std::string_view& name, std::string_view& value, bool& cut,
                              std::uint32_t& error) {
    if (journal_ == nullptr)
        return false;
    const void* data = nullptr;
    std::size_t length = 0;
    const int result = sd().enumerateData(handle(journal_), &data, &length);
    // Zero is the end of the entry and puts 0 into error; a negative result puts its errno value
    // there.
    if (result <= 0) {
        error = fromResult(result);
        return false;
    }
    const std::string_view bytes(static_cast<const char*>(data), length);
    // The first equals sign divides: CMD=a=b gives the name CMD and the value a=b. Both views
    // point into libsystemd's memory and hold only until its next data call, so copy what must
    // last.
    const std::size_t equals = bytes.find('=');
    if (equals == std::string_view::npos) {
        name = bytes;
        value = {};
    } else {
        name = bytes.substr(0, equals);
        value = bytes.substr(equals + 1);
    }
    cut = value.size() > limit;
    if (cut)
        value = value.substr(0, limit);
    return true;
}

bool JournalReader::hasFiles() const {
    // Files the account may not read are left out when opening, silently;
    // only those opened take room.
    std::uint64_t bytes = 0;
    return journal_ != nullptr && sd().getUsage(handle(journal_), &bytes) >= 0 && bytes > 0;
}

std::uint32_t JournalReader::cursor(std::string& text) {
    text.clear();
    if (journal_ == nullptr)
        return EBADF;
    char* c = nullptr;
    const int result = sd().getCursor(handle(journal_), &c);
    if (result < 0)
        return fromResult(result);
    text = c;
    // libsystemd allocates the cursor text and leaves it to the caller to free.
    std::free(c);
    return 0;
}

std::uint32_t JournalReader::seekAfter(const std::string& text, bool& found) {
    found = false;
    if (journal_ == nullptr)
        return EBADF;
    int result = sd().seekCursor(handle(journal_), text.c_str());
    if (result >= 0) {
        // Seeking only sets a place; next lands on the entry there, or on a near one if that entry
        // is gone, which testCursor tells apart. When found, the reader stands on the known entry,
        // so the caller's next gives the one after it.
        result = sd().next(handle(journal_));
        found = result > 0 && sd().testCursor(handle(journal_), text.c_str()) > 0;
    }
    // Otherwise the caller's next starts at the oldest entry. The result of seekHead replaces that
    // of a failed seek or step, so an unusable cursor alone is no error.
    if (!found)
        result = sd().seekHead(handle(journal_));
    return result < 0 ? fromResult(result) : 0;
}

std::uint64_t JournalReader::realtime() {
    // Microseconds since the epoch; 0 stands for no journal or a failed call.
    std::uint64_t usec = 0;
    if (journal_ == nullptr || sd().getRealtimeUsec(handle(journal_), &usec) < 0)
        return 0;
    return usec;
}

void JournalReader::close() {
    if (journal_ != nullptr)
        sd().close(handle(journal_));
    journal_ = nullptr;
}

} // namespace zv::platform
