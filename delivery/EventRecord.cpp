/*
 * Works out how compressed data is divided into pieces of at most kEventPieceLength bytes, and
 * builds and checks the header that goes with them. Header integers are stored lowest byte first
 * whatever the machine's own order, through helpers that take byte offsets into bytes_.
 */
#include "delivery/EventRecord.h"

#include <cstdint>
#include <cstring>

namespace zv {

std::uint64_t eventRecordCount(std::uint64_t compressedSize) {
    // Rounds up without a sum that could overflow; size 0 needs no records.
    return compressedSize / kEventPieceLength + (compressedSize % kEventPieceLength != 0 ? 1 : 0);
}

std::uint32_t eventPieceLength(std::uint64_t compressedSize, std::uint64_t record) {
    // Records count from 1, and this check keeps the subtractions below from wrapping.
    if (record == 0 || record > eventRecordCount(compressedSize))
        return 0;
    const std::uint64_t start = (record - 1) * kEventPieceLength;
    const std::uint64_t rest = compressedSize - start;
    return rest < kEventPieceLength ? static_cast<std::uint32_t>(rest) : kEventPieceLength;
}

std::int32_t compressionPercent(std::int32_t uncompressed, std::int32_t compressed) {
    if (uncompressed <= 0)
        return 0;
    // Widened before multiplying: 30000000 * 100 no longer fits 32 bits. The fraction is dropped,
    // so 2 of 3 gives 66.
    const std::int64_t percent = static_cast<std::int64_t>(compressed) * 100 / uncompressed;
    return percent > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(percent);
}

EventRecordHeader::EventRecordHeader() {
    put16(0, static_cast<std::uint16_t>(kEventHeaderLength));
    put16(2, 0x4E57);
    put32(4, 0x00014643);
    put32(8, kEventPieceLength);
}

void EventRecordHeader::put16(std::size_t at, std::uint16_t value) {
    bytes_[at] = static_cast<unsigned char>(value & 0xFFu);
    bytes_[at + 1] = static_cast<unsigned char>(value >> 8);
}

void EventRecordHeader::put32(std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes_[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFu);
}

std::uint32_t EventRecordHeader::get32(std::size_t at) const {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | bytes_[at + i];
    return value;
}

bool EventRecordHeader::read(std::string_view data) {
    if (data.size() < kEventHeaderLength)
        return false;
    const EventRecordHeader fresh;
    // Copied before the check, so data refused for its contents still replaces the header; data
    // that is too short leaves it unchanged.
    std::memcpy(bytes_.data(), data.data(), kEventHeaderLength);
    return std::memcmp(bytes_.data(), fresh.bytes_.data(), 8) == 0 && largestPieceLength() == kEventPieceLength;
}

// A shorter text leaves zero bytes behind it.
void EventRecordHeader::put8Text(std::size_t at, std::string_view bytes) {
    // A text longer than 8 bytes is cut, with no zero byte after it.
    for (std::size_t i = 0; i < 8; ++i)
        bytes_[at + i] = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
}

} // namespace zv
