#include "platform/posix/JournalReader.h"

#include <cerrno>
#include <cstring>

#include "platform/posix/JournalLibrary.h"

namespace zv::platform::posix {

namespace {

sd_journal* handle(void* journal) {
    return static_cast<sd_journal*>(journal);
}

const JournalFunctions& sd() {
    return journalLibrary().functions();
}

std::uint32_t errorOf(int result) {
    return result < 0 ? static_cast<std::uint32_t>(-result) : 0;
}

} // namespace

JournalReader::~JournalReader() {
    if (journal_ != nullptr)
        sd().close(handle(journal_));
}

std::uint32_t JournalReader::open(const std::string& folder) {
    // The library comes with the registration of the event source.
    if (!journalLibrary().isLoaded())
        return ELIBACC;
    sd_journal* journal = nullptr;
    const int result = folder.empty() ? sd().open(&journal, SD_JOURNAL_LOCAL_ONLY)
                                      : sd().openDirectory(&journal, folder.c_str(), 0);
    if (result < 0)
        return errorOf(result);
    // Only short fields are read; a large one (the binary data) would
    // otherwise be decompressed whole each time an entry is looked at.
    sd().setDataThreshold(journal, 64);
    journal_ = journal;
    return 0;
}

bool JournalReader::hasFiles() const {
    // Files the account may not read are left out when opening, silently;
    // only those opened take room.
    std::uint64_t bytes = 0;
    return journal_ != nullptr && sd().getUsage(handle(journal_), &bytes) >= 0 && bytes > 0;
}

std::uint32_t JournalReader::match(std::string_view field) {
    return errorOf(sd().addMatch(handle(journal_), field.data(), field.size()));
}

int JournalReader::next() {
    return sd().next(handle(journal_));
}

bool JournalReader::field(std::string_view name, std::string& value) const {
    const std::string wanted(name);
    const void* data = nullptr;
    std::size_t length = 0;
    if (sd().getData(handle(journal_), wanted.c_str(), &data, &length) < 0)
        return false;
    // The data is "NAME=value".
    if (length <= wanted.size())
        return false;
    const char* text = static_cast<const char*>(data);
    value.assign(text + wanted.size() + 1, length - wanted.size() - 1);
    return true;
}

} // namespace zv::platform::posix
