// Template instances the test programs share, made once in their
// precompiled header (cmake/Testing.cmake) instead of in every source that
// uses them: the header is compiled with its templates instantiated, and a
// source reuses those instances. Parsing a regular expression and searching
// with it costs a test source about three quarters of a second of compile
// time each (a fixture that many wire tests include uses both); the lists,
// maps and sets of texts and the callables that most tests use cost about
// a tenth of a second each. With clang, whose header's code is compiled
// once into an archive of its own, the framework's checks of integers,
// sizes and texts (their comparison and the printing of a failure), which
// nearly every test source instantiates, are made here too: some 20-30 ms
// of a test source's compile time.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sw_test_pch_instances
{
inline void regexUses()
{
    const std::string text;
    const std::regex pattern(text);
    const std::regex caseless(text, std::regex::icase);
    std::smatch match;
    (void)std::regex_search(text, match, pattern);
    (void)std::regex_search(text, pattern);
    (void)std::regex_match(text, match, pattern);
    (void)std::regex_match(text, pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        (void)it->str();
    (void)match[1].str();
    (void)caseless.mark_count();
}

inline void containerUses()
{
    std::vector<std::string> texts;
    texts.push_back(std::string());
    texts.emplace_back("x");
    (void)(texts == texts);
    std::map<std::string, std::string> values;
    values["x"] = "y";
    (void)values.find("x");
    std::set<std::string> names;
    names.insert("x");
    (void)names.count("x");
    std::function<bool()> condition = [] { return true; };
    (void)condition();
}
#if defined(__clang__)
inline void assertionUses()
{
    const int number = 0;
    const unsigned count = 0;
    const std::size_t size = 0;
    const bool flag = true;
    const std::string text;
    EXPECT_EQ(number, number);
    EXPECT_EQ(count, count);
    EXPECT_EQ(size, size);
    EXPECT_EQ(flag, flag);
    EXPECT_EQ(text, text);
    EXPECT_NE(number, number);
    EXPECT_NE(text, text);
    EXPECT_TRUE(flag);
    EXPECT_GE(number, number);
    EXPECT_LT(number, number);
    EXPECT_GT(size, size);
    (void)::testing::PrintToString(number);
    (void)::testing::PrintToString(size);
    (void)::testing::PrintToString(text);
}
#endif
} // namespace sw_test_pch_instances
