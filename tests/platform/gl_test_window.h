#pragma once
// One framework window with a depth buffer and a real OpenGL context (SDL's
// offscreen video), opened on first use in a test and closed when that test
// ends, so that the drawing tests of one test share it and every test leaves
// the process as it found it: no window, no menu layer, no video system
// started. Another test of the same program may then open a framework window
// of its own.

#include <gtest/gtest.h>

#include <memory>

#include "platform/shell/app_shell.h"
#include "platform/shell/error_box.h"
#include "common/millisecond_clock.h"
#include "platform/view_window.h"

class GlTestWindow {
public:
    static constexpr int width = 160;
    static constexpr int height = 120;

    // The window, or null when no context could be made (the test then fails).
    static AppShell* get() {
        GlTestWindow& self = instance();
        if (!self.app_) {
            self.app_ = std::make_unique<AppShell>(self.errorBox_, self.clock_);
            self.launched_ = openViewWindow(*self.app_, width, height);
        }
        return self.launched_ ? self.app_.get() : nullptr;
    }

    // Closes the window when one is open.
    static void close() {
        GlTestWindow& self = instance();
        if (!self.app_) return;
        self.app_->closeMainWindow();
        self.app_.reset();
        self.launched_ = false;
    }

private:
    // Closes the window at the end of the test that opened it.
    class Closer : public ::testing::EmptyTestEventListener {
        void OnTestEnd(const ::testing::TestInfo&) override { GlTestWindow::close(); }
    };

    static GlTestWindow& instance() {
        static GlTestWindow self;
        return self;
    }
    GlTestWindow() {
        // The test program's listeners own the closer from here on.
        ::testing::UnitTest::GetInstance()->listeners().Append(new Closer);
    }
    ~GlTestWindow() {
        if (app_) app_->closeMainWindow();
    }

    RecordingErrorBox errorBox_;
    FakeClock clock_;
    std::unique_ptr<AppShell> app_;
    bool launched_ = false;
};
