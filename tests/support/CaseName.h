#pragma once
// Names the instances of a parameterised test after the `name` member of
// their case, so a failure says which row of the table broke.

#include <string>

#include <gtest/gtest.h>

namespace zv::test {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

// The same for names that hold characters a test name may not, such as the
// hyphens of file names: those are left out.
struct FileCaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        std::string name;
        for (const char ch : std::string(row.param.name))
            if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
                name.push_back(ch);
        return name;
    }
};

} // namespace zv::test
