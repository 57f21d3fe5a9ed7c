/*
 * Checks the text of a listing line's operand field and the text checklabs gives for an address,
 * both from tables of cases. The withtables fixture gives each test fresh tables, so a test sees
 * just the labels it adds. The field cases set the global count, let printoperands write to the
 * shared out buffer and read it back with line(), while the checklabs cases compare the returned
 * text directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "d6502/isa.h"
#include "testutil.h"

using namespace d6502;

class operands : public withtables {};

TEST_F(operands, fieldbymode) {
    addlabel(0x1234, "named");
    // Gives the immediate and zero page cases with operand 80 a label to ignore; without it they
    // would pass even if those modes looked labels up.
    addlabel(0x0080, "zeropage");
    addlabel(0x2000, "");
    // Around the sizes of the fixed moves that append an operand's text.
    const std::string name16(16, 'p'), name17(17, 'q'), name39(39, 'r');
    // The last two digits of each address spell the length of its name, so operand bytes 16 30,
    // low byte first, select the 16-character name.
    addlabel(0x3016, name16.c_str());
    addlabel(0x3017, name17.c_str());
    addlabel(0x3039, name39.c_str());
    struct {
        int opcode;
        UBYTE b0, b1;
        std::uint16_t count;  // the address after the instruction
        std::string field;
    } const cases[] = {
        {0x0A, 0, 0, 1, ""},
        {0xA9, 0x00, 0, 2, "#00"},
        {0xA9, 0xFF, 0, 2, "#FF"},
        {0xA9, 0x80, 0, 2, "#80"},  // immediate is never a label
        {0xAD, 0x00, 0xC0, 3, "$C000"},
        {0xAD, 0x34, 0x12, 3, "named"},
        {0xAD, 0x00, 0x20, 3, "$2000"},  // an empty name shows the number
        {0xA5, 0x80, 0, 2, "Zp RAM 0080"},  // zero page is never a label
        {0xB5, 0x00, 0, 2, "Zp RAM 0000"},
        {0xB6, 0xFF, 0, 2, "Zp RAM 00FF"},
        {0xBD, 0x00, 0xC0, 3, "$C000,X"},
        {0xB9, 0xFF, 0xFF, 3, "$FFFF,Y"},
        {0xBD, 0x34, 0x12, 3, "named"},  // a label replaces the number and its suffix
        {0xB9, 0x34, 0x12, 3, "named"},
        {0x00, 0, 0, 1, "BREAK"},
        {0x9A, 0, 0, 1, "X-->Stack"},
        {0xA1, 0x80, 0, 2, "80"},
        {0xB1, 0x0A, 0, 2, "0A"},
        {0x6C, 0xFC, 0xFF, 3, "$FFFC"},
        {0x6C, 0x34, 0x12, 3, "named"},
        {0xD0, 0x00, 0, 0x1002, "Branch->$1002"},
        {0xD0, 0x7F, 0, 0x1002, "Branch->$1081"},
        {0xD0, 0x80, 0, 0x1002, "Branch->$0F82"},
        {0xD0, 0xFE, 0, 0x1002, "Branch->$1000"},
        {0xD0, 0x20, 0, 0xFFF2, "Branch->$0012"},  // forward over the top of memory
        {0xF0, 0xF0, 0, 0x0002, "Branch->$FFF2"},  // back under the bottom
        {0x10, 0x00, 0, 0x1234, "Branch->named"},
        {0xAD, 0x16, 0x30, 3, name16},
        {0xBD, 0x17, 0x30, 3, name17},
        {0x4C, 0x39, 0x30, 3, name39},
        {0x10, 0x00, 0, 0x3016, "Branch->" + name16},
        {0x30, 0x00, 0, 0x3017, "Branch->" + name17},
        {0x90, 0x00, 0, 0x3039, "Branch->" + name39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.opcode << " " << int{c.b0} << " " << int{c.b1});
        // Mode and operand count come from the program's own opcode table, so a case states just
        // the opcode and its bytes.
        const opcodeinfo& e = pg1opcodes[findopcode(static_cast<UBYTE>(c.opcode))];
        const UBYTE operand[4] = {c.b0, c.b1, 0, 0};
        // line() returns all of out, so text left by the previous case would spoil the comparison.
        clearline();
        // Branch targets are relative to this global: 1002 with offset 80, which is -128, gives
        // 0F82.
        count = c.count;
        printoperands(c.opcode, e.numoperands, operand, e.mode);
        EXPECT_EQ(c.field, line());
    }
}

// With lab2 set the result is a label line, or nothing for an address without a label. With it
// clear the result is the name, or the number if there is no name to show, and the X or Y suffix
// goes on the number.
TEST_F(operands, checklabsbothmodes) {
    const std::string longest(39, 'L');
    addlabel(0x1000, "first");
    addlabel(0x1000, "second");  // a second name for one address is never shown
    addlabel(0x2000, "");
    // These characters must come out unchanged, which would fail if a name were used as a printf
    // format.
    addlabel(0x3000, "100%s%n\\");
    addlabel(0x4000, longest.c_str());
    struct {
        std::uint16_t address;
        bool lab2, X, Y;
        std::string want;
    } const cases[] = {
        {0x1000, true, false, false, "first:\n"},
        {0x1000, false, true, false, "first"},
        {0x2000, true, false, false, ":\n"},
        {0x2000, false, false, true, "$2000,Y"},
        {0x3000, true, false, false, "100%s%n\\:\n"},
        {0x4000, true, false, false, longest + ":\n"},
        {0x4000, false, false, false, longest},
        {0x5000, true, false, false, ""},
        {0x5000, false, true, false, "$5000,X"},
        {0x000F, false, false, false, "$000F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.want, checklabs(c.address, c.lab2, c.X, c.Y));
    }
}

TEST_F(operands, nolabelsgivesnumbersandnolabellines) {
    // Address 0 is the telling one here, since a lookup that matched zeroed, unused entries would
    // find it.
    EXPECT_EQ("", checklabs(0, true, false, false));
    EXPECT_EQ("$0000", checklabs(0, false, false, false));
}
