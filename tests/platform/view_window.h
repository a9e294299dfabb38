#pragma once
// The window the drawing tests, tools and benchmarks draw in: a framework
// window with a depth buffer and its OpenGL device.

#include "platform/shell/app_shell.h"

// Opens app's window at width x height; false when the window or its device
// could not be made.
inline bool openViewWindow(AppShell& app, int width, int height) {
    app.useDepthBuffer = 1;
    app.creationWidth = width;
    app.creationHeight = height;
    return !failed(app.launch()) && app.device != nullptr;
}
