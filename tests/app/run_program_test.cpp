// The program entry, run in a child process: started with an argument the
// program ends with -1 before any window exists; a broken pipe does not end
// it.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run_program.h"

namespace fs = std::filesystem;

namespace {

class RunProgramDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char pattern[] = "/tmp/qv_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        configFolder = pattern;
    }
    void TearDown() override { fs::remove_all(configFolder); }

    // Runs the program in the child with these arguments. No video driver
    // can start there and no display exists, so a program that went on to
    // make its window would fail its launch, say so on the error stream and
    // return 0.
    [[noreturn]] void start(std::vector<std::string> arguments) {
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "qv-no-video", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::exit(runProgram(static_cast<int>(arguments.size()), argv.data()));
    }

    fs::path configFolder;
};

TEST_F(RunProgramDeathTest, AnyArgumentEndsWithMinusOneBeforeAnyWindow) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"quorvellans", "model.txt"},
        {"quorvellans", ""},
        {"quorvellans", "-a", "-b"},
    };
    for (const auto& commandLine : commandLines) {
        EXPECT_EXIT(start(commandLine), ::testing::ExitedWithCode(255), ::testing::IsEmpty())
            << commandLine.size() << " arguments";
    }
    EXPECT_FALSE(fs::exists(configFolder / "quorvellans" / "settings.ini"));
}

TEST_F(RunProgramDeathTest, FailedLaunchShowsTheErrorAndEndsWithZero) {
    EXPECT_EXIT(start({"quorvellans"}), ::testing::ExitedWithCode(0), ::testing::HasSubstr("could not be started"));
}

// The error stream piped into a reader that is gone: telling of the failed
// launch fails, and the program still ends as it would, not by SIGPIPE.
TEST_F(RunProgramDeathTest, AReaderThatIsGoneDoesNotEndTheProgram) {
    auto startWithReaderGone = [this] {
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(3);
        close(ends[0]);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        start({"quorvellans"});
    };
    EXPECT_EXIT(startWithReaderGone(), ::testing::ExitedWithCode(0), ::testing::IsEmpty());
}

}  // namespace
