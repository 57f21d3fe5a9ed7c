// Runs a called routine on a model of the CPU to see where it sends its caller back to: routines
// that read their arguments from the bytes after the JSR move the return address past them.
#pragma once

#include <cstdint>
#include <vector>

#include "trace/cpu/cpu.h"
#include "trace/formats/image.h"

namespace d6502 {

// Where the caller goes on after the JSR at a site, each site run at most once, and all runs of one
// image together held to a budget of steps, so that no image costs more than a fixed time.
class returnpoints {
public:
    returnpoints(const image& img, const cpuset& cpu);

    // site + 3 for a plain routine, further on for one that skips inline data, -1 when the run does
    // not tell (too long, leaves the image, hits a byte that is not an instruction, or the budget is
    // spent). Memory outside the image reads as 0; calls out of the image are taken as returning at
    // once. The same site always gives the same answer.
    std::int32_t at(std::uint16_t site);

    // Steps of all runs together, and the most that one run may take.
    static constexpr std::int64_t budget = 4'000'000;
    static constexpr int maxsteps = 20000;
    std::int64_t stepsleft() const { return left; }

private:
    struct registers;  // A, X, Y, the stack pointer and the flags of the model
    std::int32_t run(std::uint16_t site);
    std::uint16_t address(const registers& m, const opcodeinfo& op, std::uint8_t b0, std::uint8_t b1) const;
    bool execute(registers& m, const opcodeinfo& op, std::uint16_t pc, std::uint8_t b0, std::uint8_t b1, std::uint16_t ea,
                 std::uint16_t& next);
    void push(registers& m, std::uint8_t value);
    std::uint8_t pull(registers& m);
    std::uint8_t read(std::uint16_t addr) const { return mem[addr]; }
    void write(std::uint16_t addr, std::uint8_t value);
    bool iswritten(std::uint16_t addr) const { return writtenin[addr] == runs; }

    const image& img;
    const cpuset& cpu;
    std::vector<std::uint8_t> mem;          // the image's bytes, 0 outside; a run's writes are undone after it
    std::vector<std::uint32_t> writtenin;   // by address: the run that last wrote it
    std::vector<std::uint16_t> dirty;       // what the current run wrote
    std::vector<std::int32_t> known;        // by site: the answer, or unasked
    std::uint32_t runs = 0;
    std::int64_t left = budget;
};

}  // namespace d6502
