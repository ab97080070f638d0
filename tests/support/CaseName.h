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

} // namespace zv::test
