#pragma once
// The delivery to the target file in modes "file" and "both".

namespace zv {

class DumpConfig;

// Moves the temporary document to the target, replacing an existing one.
// Where the two lie on different file systems the document is copied
// instead, so that the target still appears at once and whole. False when
// the document could not be put there; it then stays where it was.
bool moveToTarget(const DumpConfig& settings);

} // namespace zv
