// Test names for the rows of a parameterised test: a row's description with every character
// that a test name cannot hold as '_'.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline std::string caseTestName(const char* description) {
    std::string name;
    for (const char* p = description; *p != 0; ++p) {
        char ch = *p;
        bool plain =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        name += plain ? ch : '_';
    }
    return name;
}

// For INSTANTIATE_TEST_SUITE_P over rows with a `name` field.
template <class Case>
std::string caseTestName(const ::testing::TestParamInfo<Case>& info) {
    return caseTestName(info.param.name);
}
