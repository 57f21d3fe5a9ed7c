// The run of a called routine that tells where its caller goes on: inline data skipped by the
// arithmetic a routine does on its return address, the ways back it may take, the calls it makes
// itself, and the limits of one run and of all runs of an image.
#include "trace/analysis/emulate.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace d6502;

namespace {

using pieces = std::vector<std::pair<std::uint16_t, std::string_view>>;

// An image of size zero bytes at org with each piece's hex bytes (blanks ignored) at its address.
image make(std::uint16_t org, std::uint32_t size, const pieces& at) {
    image img;
    img.org = org;
    img.bytes.assign(size, 0);
    for (const auto& [addr, hex] : at) {
        std::uint32_t off = img.offset(addr);
        for (std::size_t i = 0; i < hex.size(); ++i) {
            if (hex[i] == ' ') continue;
            img.bytes.at(off++) = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
            ++i;
        }
    }
    return img;
}

// Takes the return address, steps through a zero-terminated text behind the JSR and returns after it.
constexpr std::string_view printer = "68 85FB 68 85FC A000 E6FB D002 E6FC B1FB D0F6 A5FC 48 A5FB 48 60";
// Adds 4 to the return address with ADC, the carry going into the high byte.
constexpr std::string_view skipfour = "68 18 6904 AA 68 6900 48 8A 48 60";
// Goes back through JMP (02FF): the pointer's high byte is read from 0200, not 0300.
constexpr std::string_view indirectback = "68 18 6903 8DFF02 68 6900 8D0002 6CFF02";
// Goes back through a JMP whose operand it wrote.
constexpr std::string_view patchedback = "68 18 6902 8D0F61 68 6900 8D1061 EA 4C0000";

struct waycase {
    const char* name;
    pieces at;
    std::uint16_t site;
    std::int32_t back;
};

void PrintTo(const waycase& c, std::ostream* os) { *os << c.name; }

class waysback : public testing::TestWithParam<waycase> {};

TEST_P(waysback, returnpoint) {
    const waycase& c = GetParam();
    const image img = make(0x6000, 0x800, c.at);
    returnpoints rp(img, nmos6502());
    EXPECT_EQ(rp.at(c.site), c.back);
    EXPECT_EQ(rp.at(c.site), c.back) << "asked twice";
}

// A window routine: pulls its return address, adds k and jumps there through a pointer.
std::string addandjump(unsigned k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "68 18 69%02X 85FB 68 69%02X 85FC 6CFB00", k & 0xFF, k >> 8);
    return buf;
}
const std::string window1 = addandjump(1), window512 = addandjump(512), window513 = addandjump(513);

const waycase wayscases[] = {
    {"plainrts", {{0x6000, "200061"}, {0x6100, "A901 60"}}, 0x6000, 0x6003},
    {"zeroterminated", {{0x6000, "200061 414200"}, {0x6100, printer}}, 0x6000, 0x6006},
    {"textacrossapage", {{0x60F8, "200062 41424344454600"}, {0x6200, printer}}, 0x60F8, 0x6102},
    {"adcwithoutcarry", {{0x6010, "200062"}, {0x6200, skipfour}}, 0x6010, 0x6017},
    {"adccarryintohighbyte", {{0x60FA, "200062"}, {0x6200, skipfour}}, 0x60FA, 0x6101},
    {"jmpindirectatpageend", {{0x6000, "200061 4142"}, {0x6100, indirectback}}, 0x6000, 0x6005},
    {"patchedjmp", {{0x6000, "200061 41"}, {0x6100, patchedback}}, 0x6000, 0x6004},
    // A JMP the routine did not write is a jump inside it, even with the return address taken.
    {"plainjmpstaysinside", {{0x6300, "201063"}, {0x6310, "68 68 4C1563 A963 48 A907 48 60"}}, 0x6300, 0x6308},
    // The way back lies at most 511 bytes past the JSR's end.
    {"windowfirst", {{0x6000, "200067"}, {0x6700, window1}}, 0x6000, 0x6003},
    {"windowlast", {{0x6000, "200067"}, {0x6700, window512}}, 0x6000, 0x6202},
    {"windowpast", {{0x6000, "200067"}, {0x6700, window513}}, 0x6000, -1},
    // RTS through a pushed address inside the routine is a jump, not the way back.
    {"rtsdispatch", {{0x6000, "200061"}, {0x6100, "A961 48 A905 48 60 EA 60"}}, 0x6000, 0x6003},
};

INSTANTIATE_TEST_SUITE_P(emulate, waysback, testing::ValuesIn(wayscases),
                         [](const testing::TestParamInfo<waycase>& i) { return std::string(i.param.name); });

// The calls a routine makes return to it, whatever it did with its own return address before them.
const waycase nestedcases[] = {
    {"helperbeforepull", {{0x6000, "200061 414200"}, {0x6100, "202061"}, {0x6103, printer}, {0x6120, "60"}}, 0x6000, 0x6006},
    {"threedeep", {{0x6000, "200061"}, {0x6100, "202061 60"}, {0x6120, "204061 60"}, {0x6140, "60"}}, 0x6000, 0x6003},
    {"calleewithitsowntext", {{0x6000, "200061"}, {0x6100, "200064 585900 60"}, {0x6400, printer}}, 0x6000, 0x6003},
    {"calleethatneverreturns", {{0x6000, "200061"}, {0x6100, "202061 60"}, {0x6120, "4C2061"}}, 0x6000, 0x6003},
    // Pulls its return address, calls a helper, puts the address back two further on.
    {"pullthencall",
     {{0x6000, "200760 4142 EA 60 6885FB 6885FC 201B60 E6FB E6FB A5FC 48 A5FB 48 60 60"}}, 0x6000, 0x6005},
    {"pullthencalldeeper",
     {{0x6000, "200061 41"}, {0x6100, "6885FB 6885FC 202061 E6FB A5FC 48 A5FB 48 60"}, {0x6120, "204061 60"}, {0x6140, "60"}},
     0x6000, 0x6004},
    // The helper that moves the return address past the inline bytes is two calls down.
    {"pullthencallskiptwodown",
     {{0x6000, "200061 4142"}, {0x6100, "6885FB 6885FC 202061 A5FC 48 A5FB 48 60"}, {0x6120, "204061 60"},
      {0x6140, "E6FB E6FB 60"}},
     0x6000, 0x6005},
    // A helper that takes the inline byte after its own JSR and jumps back past it.
    {"pullthencallinlinehelper",
     {{0x6000, "201060"}, {0x6010, "6885FB 6885FC 204060 58 E6FB E6FB A5FC 48 A5FB 48 60"},
      {0x6040, "6885FD 6885FE E6FD E6FD 6CFD00"}},
     0x6000, 0x6005},
    // The same helper called before the routine touches its own return address, followed by more
    // work than one call may take: the helper's call is over when it jumps back.
    {"inlinehelperthenlongwork",
     {{0x6000, "200061"}, {0x6100, "204061 02 A005 A200 CA D0FD 88 D0F8 60"}, {0x6140, "6885FD 6885FE E6FD E6FD 6CFD00"}},
     0x6000, 0x6003},
    // A helper that drops its return address and jumps back with a plain JMP.
    {"helperdropsitsreturn", {{0x6000, "200061 41 00"}, {0x6100, "202061"}, {0x6103, "68 18 6901 AA 68 6900 48 8A 48 60"},
                              {0x6120, "68 68 4C0361"}}, 0x6000, 0x6004},
};

INSTANTIATE_TEST_SUITE_P(nested, waysback, testing::ValuesIn(nestedcases),
                         [](const testing::TestParamInfo<waycase>& i) { return std::string(i.param.name); });

// Runs that cannot tell where the caller goes on.
const waycase untoldcases[] = {
    {"brk", {{0x6000, "200061"}, {0x6100, "EA 00"}}, 0x6000, -1},
    {"rti", {{0x6000, "200061"}, {0x6100, "40"}}, 0x6000, -1},
    {"notaninstruction", {{0x6000, "200061"}, {0x6100, "EA 02"}}, 0x6000, -1},
    {"targetoutside", {{0x6000, "2000F0"}}, 0x6000, -1},
    {"runsofftheimage", {{0x6000, "2000F0"}}, 0x67FE, -1},
    {"endless", {{0x6000, "200061"}, {0x6100, "4C0061"}}, 0x6000, -1},
};

INSTANTIATE_TEST_SUITE_P(untold, waysback, testing::ValuesIn(untoldcases),
                         [](const testing::TestParamInfo<waycase>& i) { return std::string(i.param.name); });

// What one run writes is gone before the next: a routine that counts its calls in its own bytes
// skips the same one byte for every site.
TEST(returnpoints, writesdonotlast) {
    const image img = make(0x6000, 0x200, {{0x6000, "200061 41 200061 42"},
                                           {0x6100, "68 18 6D2061 AA 68 6900 48 8A 48 EE2061 60"},
                                           {0x6120, "01"}});
    returnpoints rp(img, nmos6502());
    EXPECT_EQ(rp.at(0x6000), 0x6004);
    EXPECT_EQ(rp.at(0x6004), 0x6008);
}

// The steps of all runs are counted: once they are spent, a site not yet asked gets no answer, and
// those asked before keep theirs.
TEST(returnpoints, budgetofallruns) {
    // Sites that call the endless loop, each spending one run's worth of steps.
    std::vector<std::uint16_t> sites;
    for (std::uint16_t s = 0x6300; s < 0x6F00; s = static_cast<std::uint16_t>(s + 3)) sites.push_back(s);
    ASSERT_GT(sites.size() * returnpoints::maxsteps, static_cast<std::size_t>(returnpoints::budget));
    image big = make(0x6000, 0x1000, {{0x6000, "200061 414200"}, {0x6100, printer}, {0x6200, "4C0062"},
                                      {0x6F00, "200061 4100"}});
    for (std::uint16_t s : sites) {
        big.bytes[big.offset(s)] = 0x20;
        big.bytes[big.offset(static_cast<std::uint16_t>(s + 1))] = 0x00;
        big.bytes[big.offset(static_cast<std::uint16_t>(s + 2))] = 0x62;
    }
    returnpoints all(big, nmos6502());
    EXPECT_EQ(all.at(0x6000), 0x6006);
    std::size_t spent = 0;
    for (std::uint16_t s : sites) {
        EXPECT_EQ(all.at(s), -1);
        if (all.stepsleft() > 0) ++spent;
    }
    EXPECT_EQ(all.stepsleft(), 0);
    EXPECT_EQ(spent + 1, static_cast<std::size_t>(returnpoints::budget / returnpoints::maxsteps));
    EXPECT_EQ(all.at(0x6F00), -1) << "a run after the budget is spent";
    EXPECT_EQ(all.at(0x6000), 0x6006) << "an answer given before";
    returnpoints fresh(big, nmos6502());
    EXPECT_EQ(fresh.at(0x6F00), 0x6F05);
}

}  // namespace

namespace {

// Routines of the other CPUs that move their return address past inline bytes, with the
// instructions the 6502 does not have: where the caller goes on on their CPU, and -1 on the 6502,
// on which they run into a byte that is no instruction.
TEST(returnpoints, theinstructionsoftheotherCPUs) {
    struct { const char* cpu; std::string_view routine; std::string_view after; std::int32_t back; } const cases[] = {
        // LDA ($FB), no Y, steps through the text: the printer of the CMOS parts.
        {"65c02", "68 85FB 68 85FC E6FB D002 E6FC B2FB D0F6 A5FC 48 A5FB 48 60", "41 42 00", 0x6106},
        // JMP ($02FF,X) with X = 0 back past two bytes: no page wrap on the CMOS parts.
        {"65c02", "68 18 6903 8DFF02 68 6900 8D0003 A200 7CFF02", "41 42", 0x6105},
        // PLY/PLX for the address, PHX/PHY back, BRA over a byte: three bytes skipped.
        {"r65c02", "7A FA C8 C8 C8 80 01 00 DA 5A 60", "41 42 43", 0x6106},
        // LAX $FB and SAX-free arithmetic in X: three bytes skipped.
        {"6502x", "68 85FB 68 85FC A7FB E8 E8 E8 86FB A5FC 48 A5FB 48 60", "41 42 43", 0x6106},
        // ISC $FB (INC and SBC) moves the low byte on by one: one byte skipped.
        {"6502x", "68 85FB 68 85FC E7FB A5FC 48 A5FB 48 60", "41", 0x6104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cpu) + " " + std::string(c.routine));
        const image img = make(0x6000, 0x800, {{0x6100, "200062"}, {0x6103, c.after}, {0x6200, c.routine}});
        returnpoints there(img, *findcpu(c.cpu));
        EXPECT_EQ(there.at(0x6100), c.back);
        returnpoints nmos(img, nmos6502());
        EXPECT_EQ(nmos.at(0x6100), -1);
    }
}

}  // namespace
