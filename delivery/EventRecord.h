#pragma once
// The layout of the event records of one delivery: the compressed document
// cut into pieces, each behind a 40-byte little-endian header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

inline constexpr std::size_t kEventHeaderLength = 40;
inline constexpr std::uint32_t kEventPieceLength = 51200;
inline constexpr std::uint32_t kInformationEventId = 0x400003E9;
inline constexpr std::uint32_t kWarningEventId = 0x800003EA;
inline constexpr std::uint16_t kEventCategory = 1;
inline constexpr std::u16string_view kEventSourceName = u"Zv Tarnwick";

// Pieces needed for `compressedSize` bytes, rounded up.
std::uint64_t eventRecordCount(std::uint64_t compressedSize);
// Length of the piece of record `record` (from 1); 0 past the last.
std::uint32_t eventPieceLength(std::uint64_t compressedSize, std::uint64_t record);

// The compressed size in percent of the document's, rounded down; exact
// for every pair of 32-bit sizes.
std::int32_t compressionPercent(std::int32_t uncompressed, std::int32_t compressed);

class EventRecordHeader {
public:
    EventRecordHeader();

    void setRecordCount(std::uint32_t count) { put32(16, count); }
    void setRecord(std::uint32_t record) { put32(20, record); }
    void setPieceLength(std::uint32_t length) { put32(12, length); }
    // Eight bytes each, already in the system's code page.
    void setDate(std::string_view bytes) { put8Text(24, bytes); }
    void setTime(std::string_view bytes) { put8Text(32, bytes); }

    const std::array<unsigned char, kEventHeaderLength>& bytes() const { return bytes_; }

    // Takes the first 40 bytes of a record's data as read back; false when
    // there are fewer or the fixed fields are not those every record has.
    bool read(std::string_view data);
    std::uint32_t largestPieceLength() const { return get32(8); }
    std::uint32_t pieceLength() const { return get32(12); }
    std::uint32_t recordCount() const { return get32(16); }
    std::uint32_t record() const { return get32(20); }
    std::string_view date() const { return text8(24); }
    std::string_view time() const { return text8(32); }

private:
    void put16(std::size_t at, std::uint16_t value);
    void put32(std::size_t at, std::uint32_t value);
    void put8Text(std::size_t at, std::string_view bytes);
    std::uint32_t get32(std::size_t at) const;
    std::string_view text8(std::size_t at) const {
        return {reinterpret_cast<const char*>(bytes_.data() + at), 8};
    }

    std::array<unsigned char, kEventHeaderLength> bytes_{};
};

} // namespace zv
