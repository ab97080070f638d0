#pragma once
// Catches what the code under test writes to file descriptor 2 (the
// console) from construction until text() is called.

#include <string>

namespace zv::test {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Stops the capture (once) and returns the bytes written meanwhile.
    std::string text();

private:
    void restore();

    int saved_ = -1;
    int file_ = -1;
    std::string text_;
};

} // namespace zv::test
