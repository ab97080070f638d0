#pragma once
// The exit codes of the reader's commands other than diff, whose codes are
// the bits of the changes it finds.

namespace zv::reader {

inline constexpr int kReadOk = 0;
inline constexpr int kReadUsage = 1;
inline constexpr int kReadSourceFailed = 2;
inline constexpr int kReadIncomplete = 3;

// diff: beside the bits of the changes found (1 added, 2 removed, 4
// changed, 8 a class failed in one snapshot only).
inline constexpr int kDiffUsage = 16;
inline constexpr int kDiffUnreadable = 17;
inline constexpr int kDiffMissing = 18;

} // namespace zv::reader
