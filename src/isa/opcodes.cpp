#include <array>

#include "d6502/isa.h"
#include "d6502/line.h"

namespace d6502 {

namespace {
struct remarkinfo {
    UBYTE opcode;
    std::string_view text;
};
constexpr remarkinfo remarks[] = {
    {0x00, "BREAK"},        {0x08, "Push P"},         {0x18, "Clear Carry"},  {0x28, "Pull P"},
    {0x38, "Set Carry"},    {0x40, "Ret from Int"},   {0x48, "Push Accum"},   {0x58, "Enable IRQ"},
    {0x60, "Ret from Sub"}, {0x68, "Pull Accum"},     {0x78, "Disable IRQ"},  {0x88, "Y=Y-1"},
    {0x8A, "X-->A"},        {0x98, "Y-->A"},          {0x9A, "X-->Stack"},    {0xA8, "A-->Y"},
    {0xAA, "A-->X"},        {0xB8, "Clear Overflow"}, {0xBA, "Stack-->X"},    {0xC8, "Y=Y+1"},
    {0xCA, "X=X-1"},        {0xD8, "Unset Decimal"},  {0xE8, "X=X+1"},      {0xEA, "No Operation"},
    {0xF8, "Set Decimal"},
};

constexpr auto remarkbyopcode = [] {
    std::array<std::string_view, 256> t{};
    for (const remarkinfo& r : remarks) t[r.opcode] = r.text;
    return t;
}();

// Every implied opcode has a remark and no other opcode has one.
constexpr bool remarksmatchtable() {
    int implied = 0;
    for (const opcodeinfo& e : pg1opcodes) {
        const bool imp = e.mode == modeimp;
        implied += imp;
        if (imp == remarkbyopcode[e.opcode].empty()) return false;
    }
    return implied == static_cast<int>(std::size(remarks));
}
static_assert(remarksmatchtable(), "remarks and the implied entries of pg1opcodes disagree");
}  // namespace

std::string_view remarkfor(UBYTE opcode) { return remarkbyopcode[opcode]; }

void listreport() {
    for (std::int16_t i = 0; i < numops; ++i) {
        const opcodeinfo& e = pg1opcodes[i];
        printmsg("opcode %02X %3s %10s IBytes-> %d,  cycles->%d\n", unsigned{e.opcode}, e.name,
                 modenames[e.mode], int{e.numoperands}, int{e.numcycles});
    }
}

}  // namespace d6502
