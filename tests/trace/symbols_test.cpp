// The rules a name from a user's file must follow.
#include "trace/names.h"

#include <gtest/gtest.h>

#include <string>

using namespace d6502;

TEST(validname, edges) {
    const std::string max(maxname, 'n');
    struct { std::string name; bool valid; } const cases[] = {
        {"start", true},
        {"_", true},
        {"_1", true},
        {"b", true},
        {"x1", true},
        {"lda2", true},          // a mnemonic only when the whole name is one
        {"xy", true},
        {max, true},
        {max + "n", false},      // one too long for the listing
        {"", false},
        {"1x", false},
        {"9", false},
        {"lda", false},
        {"Lda", false},
        {"LDA", false},
        {"brk", false},          // the first entry of the table
        {"inc", false},          // the last
        {"a", false},            // the registers, in either case
        {"X", false},
        {"x", false},
        {"y", false},
        {"x%y", false},
        {"a.b", false},
        {"a b", false},
        {"caf\xC3\xA9", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, validname(c.name));
    }
}

TEST(cleanname, nearestvalidname) {
    const std::string max(maxname, 'n'), pad(maxname, '%');
    struct { std::string raw, clean; } const cases[] = {
        {"start", "start"},
        {"_", "_"},                     // valid, so kept as it is
        {"x%y", "x_y"},
        {"a.b", "a_b"},
        {"caf\xC3\xA9", "caf__"},       // one '_' per byte
        {"bell\a", "bell_"},
        {"1abc", "_1abc"},
        {"lda", "_lda"},
        {"Lda", "_Lda"},
        {"x", "_x"},
        {"A", "_A"},
        {max + "n", max},
        {"9" + max, "_9" + max.substr(0, maxname - 2)},  // the '_' counts towards the length
        {"%" + max, "_" + max.substr(0, maxname - 1)},
        {"", ""},
        {"%%", ""},
        {"_%", ""},                     // nothing but underscores would be left
        {"\x01\x02\x7F", ""},
        {pad + "abc", ""},  // the letters lie past the cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const std::string got = cleanname(c.raw);
        EXPECT_EQ(c.clean, got);
        EXPECT_TRUE(got.empty() || validname(got));
    }
}
