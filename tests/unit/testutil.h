// Helpers shared by the unit tests: table storage and captured output for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d6502/driver.h"
#include "d6502/line.h"
#include "d6502/records.h"

// Gives each test fresh tables and collects what it prints.
class withtables : public testing::Test {
protected:
    std::string printed, errors;
    void SetUp() override {
        d6502::resetrun();
        ASSERT_TRUE(d6502::mallocarrays());
        d6502::stdoutstream.text = &printed;
        d6502::stderrstream.text = &errors;
    }
    void TearDown() override { d6502::resetrun(); }
    // Everything printed so far, flushed.
    const std::string& output() {
        d6502::flushstream(d6502::stdoutstream);
        return printed;
    }
    static std::string line() { return {static_cast<char*>(d6502::out), d6502::outlen}; }
    static void addlabel(std::uint16_t address, const char* name) {
        d6502::lastruct& e = d6502::labarray[d6502::numlab++];
        e.lab = address;
        std::strncpy(e.label, name, sizeof e.label - 1);
        e.label[sizeof e.label - 1] = '\0';
    }
};

// One whole run in memory.
struct runresult {
    int status;
    std::string out, err;
};
inline runresult runwith(std::initializer_list<const char*> args, std::string_view image,
                         const std::string_view* datatext = nullptr) {
    runresult r{};
    d6502::runio io;
    io.image = &image;
    io.datatext = datatext;
    io.stdouttext = &r.out;
    io.stderrtext = &r.err;
    r.status = d6502::run(static_cast<int>(args.size()), args.begin(), io);
    d6502::resetrun();
    return r;
}
