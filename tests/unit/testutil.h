// What the unit tests add to the shared support: fresh tables and captured output for one test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../support/testsupport.h"
#include "d6502/driver.h"
#include "d6502/isa.h"
#include "d6502/listing.h"
#include "d6502/records.h"

using testsupport::firstdifference;
using testsupport::hex4;
using testsupport::runfiles;
using testsupport::runresult;
using testsupport::runwith;
using testsupport::scratchfiles;
using testsupport::times;

#define EXPECT_SAMETEXT(want, got) EXPECT_TRUE((want) == (got)) << firstdifference((want), (got))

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
    static std::string line() { return {d6502::out, d6502::outlen}; }
    static void addlabel(std::uint16_t address, const char* name) {
        d6502::putlabel(d6502::numlab, address, name);
        d6502::indexlabels(d6502::numlab);
    }
};
