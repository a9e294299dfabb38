// A run allocates nothing: every buffer is static or on the stack. The
// allocation counter replaces global operator new to count the allocations
// made while a script runs.

#include "basic_sample_script.h"
#include "basic_test_world.h"
#include "harness/allocation_counter.h"

using allocation_counter::allocations;
using allocation_counter::counting;

namespace {

TEST_F(BasicTest, RunsAllocateNothing) {
    // The counter sees an allocation when there is one.
    counting = true;
    delete new int(1);
    counting = false;
    ASSERT_EQ(allocations.load(), 1);
    const std::string scripts[] = {
        basicSampleScript(),
        "A = " + std::string(1000, '(') ,
        "LABEL L GOTO L",
        "V = 1000 PRINT 0, $ 4276801, 1/0 GOTO NOWHERE",
    };
    for (const std::string& script : scripts) {
        std::snprintf(modelScriptText, modelScriptCapacity, "%s", script.c_str());
        runBasicScript();  // a first run may set up what lasts (the C locale)
        allocations = 0;
        counting = true;
        runBasicScript();
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << script.substr(0, 40);
    }
}

TEST_F(BasicTest, SampleScriptRunsClean) {
    EXPECT_EQ(run(basicSampleScript()), 0) << modelConsole.errorText;
    EXPECT_DOUBLE_EQ(*symbol("N"), 50);
    EXPECT_EQ(std::string(modelConsole.outputLines[24]).rfind("end ", 0), 0u);
}

}  // namespace
