#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "testutil.h"

using namespace d6502;

namespace {
// Sources of exactly the sizes the fixed moves read, so that AddressSanitizer sees a read past one.
char text16[16], text32[32], textlab[sizeof labtemp];

template <std::size_t N>
void fill(char (&buf)[N]) {
    for (std::size_t k = 0; k < N; ++k) buf[k] = static_cast<char>('A' + k % 26);
}
}  // namespace

class appends : public withtables {};

// Every append of n characters of a source, at every place near the end of out: the bytes of an
// exact copy cut one short of outsize, and nothing stored from there on.
TEST_F(appends, fixedmovesgivetheexactcopyandstayinout) {
    fill(text16), fill(text32), fill(textlab);
    struct {
        const char* name;
        const char* source;
        std::size_t size;  // n runs up to this
        void (*append)(std::size_t n);
    } const appenders[] = {
        {"appendtext", textlab, sizeof textlab, [](std::size_t n) { appendtext({textlab, n}); }},
        {"appendfield 16", text16, sizeof text16, [](std::size_t n) { appendfield(text16, n); }},
        {"appendfield 32", text32, sizeof text32, [](std::size_t n) { appendfield(text32, n); }},
        {"appendfrom 16", text16, sizeof text16 - 1, [](std::size_t n) { appendfrom(text16, n); }},
        {"appendfrom labtemp", textlab, sizeof textlab - 1, [](std::size_t n) { appendfrom(textlab, n); }},
    };
    constexpr std::size_t guard = 64;
    for (const auto& a : appenders) {
        for (std::size_t start = outsize - 1 - sizeof textlab - 2; start < outsize; ++start) {
            for (std::size_t n = 0; n <= a.size; ++n) {
                SCOPED_TRACE(testing::Message() << a.name << ", out " << start << " long, " << n << " characters");
                clearline();
                std::memset(out + outsize - 1, '#', guard);
                padto(start);
                a.append(n);
                const std::size_t kept = std::min(n, outsize - 1 - start);
                EXPECT_EQ(std::string(start, ' ') + std::string(a.source, kept), line());
                EXPECT_EQ(std::string(guard, '#'), std::string(out + outsize - 1, guard));
            }
        }
    }
}
