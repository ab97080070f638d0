#pragma once
// The delivery to the target file in modes "file" and "both".

namespace zv {

class DumpConfig;

// Moves the temporary document to the target. A target given on the
// command line is replaced when it exists; the default target never is:
// when its name is taken, the next free of "<name>-2.xml", "<name>-3.xml",
// ... is used and left in TargetFileName. Where the two lie on different
// file systems the document is copied instead, so that the target still
// appears at once and whole. False when the document could not be put
// there; it then stays where it was.
bool moveToTarget(DumpConfig& settings);

} // namespace zv
