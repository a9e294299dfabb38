#pragma once
// One framework window with a depth buffer and a real OpenGL context (SDL's
// offscreen video), opened on first use and kept for the whole test program,
// so the drawing tests do not each pay for a window.

#include <gtest/gtest.h>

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
        static GlTestWindow instance;
        return instance.launched_ ? &instance.app_ : nullptr;
    }

private:
    GlTestWindow() : app_(errorBox_, clock_) {
        launched_ = openViewWindow(app_, width, height);
    }
    ~GlTestWindow() { app_.closeMainWindow(); }

    RecordingErrorBox errorBox_;
    FakeClock clock_;
    AppShell app_;
    bool launched_ = false;
};
