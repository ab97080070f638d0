#include "platform/posix/JournalReader.h"

#include <cerrno>
#include <cstring>

#include <systemd/sd-journal.h>

namespace zv::platform::posix {

namespace {

sd_journal* handle(void* journal) {
    return static_cast<sd_journal*>(journal);
}

std::uint32_t errorOf(int result) {
    return result < 0 ? static_cast<std::uint32_t>(-result) : 0;
}

} // namespace

JournalReader::~JournalReader() {
    if (journal_ != nullptr)
        sd_journal_close(handle(journal_));
}

std::uint32_t JournalReader::open(const std::string& folder) {
    sd_journal* journal = nullptr;
    const int result = folder.empty() ? sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY)
                                      : sd_journal_open_directory(&journal, folder.c_str(), 0);
    if (result < 0)
        return errorOf(result);
    // Only short fields are read; a large one (the binary data) would
    // otherwise be decompressed whole each time an entry is looked at.
    sd_journal_set_data_threshold(journal, 64);
    journal_ = journal;
    return 0;
}

bool JournalReader::hasFiles() const {
    // Files the account may not read are left out when opening, silently;
    // only those opened take room.
    std::uint64_t bytes = 0;
    return journal_ != nullptr && sd_journal_get_usage(handle(journal_), &bytes) >= 0 && bytes > 0;
}

std::uint32_t JournalReader::match(std::string_view field) {
    return errorOf(sd_journal_add_match(handle(journal_), field.data(), field.size()));
}

int JournalReader::next() {
    return sd_journal_next(handle(journal_));
}

bool JournalReader::field(std::string_view name, std::string& value) const {
    const std::string wanted(name);
    const void* data = nullptr;
    std::size_t length = 0;
    if (sd_journal_get_data(handle(journal_), wanted.c_str(), &data, &length) < 0)
        return false;
    // The data is "NAME=value".
    if (length <= wanted.size())
        return false;
    const char* text = static_cast<const char*>(data);
    value.assign(text + wanted.size() + 1, length - wanted.size() - 1);
    return true;
}

} // namespace zv::platform::posix
