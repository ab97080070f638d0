#pragma once
// A line on standard error that a long job rewrites as it goes: shown only
// when standard error is a terminal, never into a pipe or a file, erased
// before anything is said (say() erases it; the next show() draws it
// again) and when the job ends.

#include <string>

namespace zv::reader {

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const std::string& text);
    void clear();

private:
    bool terminal_;
};

// Erases the progress line shown, if any; any thread may call it.
void clearProgressLine();

} // namespace zv::reader
