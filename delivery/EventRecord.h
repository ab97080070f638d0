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

private:
    void put16(std::size_t at, std::uint16_t value);
    void put32(std::size_t at, std::uint32_t value);
    void put8Text(std::size_t at, std::string_view bytes);

    std::array<unsigned char, kEventHeaderLength> bytes_{};
};

} // namespace zv
