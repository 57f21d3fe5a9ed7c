/*
 * Runs the whole program inside the test process, mostly through runwith with the image and data
 * file given as strings, and checks its exit status and both output texts. Some tests swap the
 * global tableallocator to make storage fail, and must put std::malloc back because later runs in
 * the process share it. The program keeps its state in globals too, so one test makes two runs in
 * a row to show that nothing carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "d6502/driver.h"
#include "testutil.h"

using namespace d6502;

// The wanted values are exactly -1, 0 and 1, not just a sign. For the last case E9 is 233 against
// 69 for 'E'; read as a signed char it would be -23 and sort first.
TEST(stricmp, ordersandignorescase) {
    struct {
        const char *s1, *s2;
        int want;
    } const cases[] = {
        {"list", "list", 0}, {"LIST", "list", 0}, {"LiSt", "list", 0},
        {"lis", "list", -1},  // a proper beginning sorts first
        {"lists", "list", 1}, {"", "", 0},     {"", "a", -1},
        {"a", "B", -1},       {"[", "a", 1},   // '[' lies above 'A' once a is upper-cased
        {"\xE9", "e", 1},     // bytes above 7F compare unsigned and have no case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s1 << " vs " << c.s2);
        EXPECT_EQ(c.want, stricmp(c.s1, c.s2));
    }
}

TEST(run, addresswrapsafter64kib) {
    // Two bytes more than the address space, so the last three lines must be at FFFF, 0000 and
    // 0001.
    const std::string image(0x10000 + 2, '\xEA');
    const runresult r = runwith({"d6502", "image"}, image);
    EXPECT_EQ(0, r.status);
    const std::string nop = " EA:        NOP:imp    No Operation\n";
    // The 10 is the length of the ORG line with its newline, and the 4 is the address digits
    // before the nop text.
    EXPECT_EQ("ORG $0000\n0000" + nop, r.out.substr(0, 10 + 4 + nop.size()));
    EXPECT_EQ("FFFF" + nop + "0000" + nop + "0001" + nop, r.out.substr(r.out.size() - 3 * (4 + nop.size())));
}

namespace {
void* nomemory(std::size_t) { return nullptr; }
int calls = 0;
// Three requests succeed before one fails, so the run already holds storage that it has to
// release.
void* failthefourth(std::size_t n) { return ++calls == 4 ? nullptr : std::malloc(n); }
}  // namespace

TEST(run, tablestoragefailureendstherun) {
    for (auto* allocator : {&nomemory, &failthefourth}) {
        tableallocator = allocator;
        const std::string_view dat = "ORG 1000\nLABEL 1000 x\n";
        const runresult r = runwith({"d6502", "image", "data"}, "\xEA", &dat);
        // Restored before the checks, so that later runs get memory whatever the outcome here.
        tableallocator = std::malloc;
        EXPECT_EQ(20, r.status);
        EXPECT_EQ("Can't get memory for arrays\n", r.out);
        EXPECT_EQ("", r.err);
        EXPECT_EQ(nullptr, labarray);  // what was obtained has been released
    }
}

TEST(run, runsdonotleakintoeachother) {
    // The three image bytes land at C000 to C002: EA is decoded with its label and comment, while
    // 01 02 fall in the DATA range and are listed as plain bytes.
    const std::string_view dat = "ORG C000\nLABEL C000 start\nCOMMENT C000 hi\nDATA C001-C002\n";
    const runresult first = runwith({"d6502", "image", "data"}, "\xEA\x01\x02", &dat);
    EXPECT_EQ("start EQU $C000\n\nORG $C000\nstart:\nC000 EA:        NOP:imp    No Operation     ;hi\n"
              "C001 01 02 \n\n",
              first.out);
    // Without a data file the origin must be back at 0000, with no label, comment or data range
    // left.
    const runresult second = runwith({"d6502", "image"}, "\xEA");
    EXPECT_EQ("ORG $0000\n0000 EA:        NOP:imp    No Operation\n", second.out);
}

// A program started with no arguments at all, not even its name, still names itself in the usage.
TEST(run, argczero) {
    const char* const argv[] = {nullptr};
    std::string out, err;
    runio io;
    io.stdouttext = &out;
    io.stderrtext = &err;
    EXPECT_EQ(1, run(0, argv, io));
    // This test calls run directly, so it resets the shared state itself while out and err still
    // exist.
    resetrun();
    EXPECT_EQ("Usage: `d6502 <file> [<datafile>]'\n", out);
    EXPECT_EQ("", err);
}

// The words that print without a listing obtain no table storage and open no file.
TEST(run, reportsneedneithertablesnorfiles) {
    // A request for table storage would now end the run with status 20, so the statuses below show
    // that none was made.
    tableallocator = nomemory;
    struct {
        std::initializer_list<const char*> args;
        int status;
        const char* starts;
    } const cases[] = {
        {{"d6502", "--help", "nosuch.bin"}, 0, "Usage: `d6502 <file> [<datafile>]'\n\n  d6502 FILE "},
        {{"d6502", "--version", "nosuch.bin", "nosuch.dat"}, 0, "d6502 "},
        {{"d6502", "LiSt", "nosuch.bin"}, 0, "opcode 00 BRK        imp IBytes-> 0,  cycles->7\n"},
        {{"d6502"}, 1, "Usage: "},
    };
    for (const auto& c : cases) {
        // Names the word after the program name, or the program name itself when it stands alone,
        // as index 1 would then be past the end.
        SCOPED_TRACE(*(c.args.begin() + (c.args.size() > 1)));
        const runresult r = runfiles(c.args);
        EXPECT_EQ(c.status, r.status);
        EXPECT_TRUE(r.out.starts_with(c.starts)) << r.out;
        EXPECT_EQ("", r.err);
    }
    tableallocator = std::malloc;
}
