#pragma once
// Reading the journal's files through libsystemd, loaded at run time
// (JournalLibrary). Every libsystemd call of the program is in
// JournalReader.cpp, behind these few operations.

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::platform::posix {

class JournalReader {
public:
    JournalReader() = default;
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    // The journal files of this machine, or those in `folder` when it is
    // not empty. 0 or the system error code.
    std::uint32_t open(const std::string& folder);
    // True when at least one journal file could be opened for reading.
    bool hasFiles() const;
    // Only entries with this field ("NAME=value"); 0 or the error code.
    std::uint32_t match(std::string_view field);
    // 1: moved to the next entry; 0: no further entry yet; negative: error.
    int next();
    // The value of a field of the current entry; false when it has none.
    bool field(std::string_view name, std::string& value) const;

private:
    void* journal_ = nullptr;
};

} // namespace zv::platform::posix
