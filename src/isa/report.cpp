#include "d6502/isa.h"
#include "d6502/listing.h"

namespace d6502 {

void listreport() {
    for (std::int16_t i = 0; i < numops; ++i) {
        const opcodeinfo& e = pg1opcodes[i];
        printmsg("opcode %02X %3s %10s IBytes-> %d,  cycles->%d\n", unsigned{e.opcode}, e.name,
                 modenames[e.mode], int{e.numoperands}, int{e.numcycles});
    }
}

}  // namespace d6502
