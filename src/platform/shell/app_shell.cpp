#include "platform/shell/app_shell.h"

#include "platform/input/async_key_state.h"
#include "platform/shell/kept_picture.h"
#include "platform/graphics/gl_render_device.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL_opengl.h>

#include <imgui.h>

#include <cstdio>

#include "platform/gui/gui_layer.h"

namespace {

constexpr Uint32 sdlSubsystems = SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS;

constexpr int mainWindowTableId = 113;
constexpr int dialogTableId = 200;

// The modal dialogs of the menu layer stand over the game's still picture.
bool drawShellBackdrop(void* shell) { return static_cast<AppShell*>(shell)->drawKeptPicture(); }

// A command of the menu layer's queue that goes out at once.
void sendGuiCommand(int command, void* shell) {
    static_cast<AppShell*>(shell)->sendMessage(WindowMessageKind::command, command);
}

// The "Select Device" dialog's choice, while it is open.
struct DeviceChoice {
    const char* renderer = "";
    int windowed = 1;
};

ModalResult drawDeviceChoice(void* context) {
    DeviceChoice& choice = *static_cast<DeviceChoice*>(context);
    ModalResult result = ModalResult::running;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Select Device", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::Text("Adapter: %s", choice.renderer);
    ImGui::TextUnformatted("Device: OpenGL 2.1");
    ImGui::RadioButton("Windowed", &choice.windowed, 1);
    ImGui::SameLine();
    ImGui::RadioButton("Full screen", &choice.windowed, 0);
    if (ImGui::Button("OK") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
        result = ModalResult::accepted;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        result = ModalResult::cancelled;
    }
    ImGui::End();
    return result;
}

// "4.5 (Compatibility Profile) Mesa ..." and "2.1 Mesa ..." both start with
// major.minor.
void readGlVersion(DeviceDescription& device) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    device.renderer = renderer ? renderer : "";
    if (!version || std::sscanf(version, "%d.%d", &device.glMajorVersion, &device.glMinorVersion) != 2) {
        device.glMajorVersion = 0;
        device.glMinorVersion = 0;
    }
}

}  // namespace

AppShell::AppShell(ErrorBox& errorBox, MillisecondClock& clock) : errorBox(errorBox), clock(clock) {}

AppShell::~AppShell() {
    dropDevice();
    releaseWindow();
}

// ---- Default slots ---------------------------------------------------------

HRESULT AppShell::applyWindowStyle() {
    if (!window) return E_FAIL;
    if (windowed) {
        if (managerFullScreen_) {
            SDL_SetWindowFullscreen(window, 0);
            managerFullScreen_ = false;
        }
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowResizable(window, SDL_TRUE);
        // Back where the player had the window, at the size it had, and
        // maximised again if it was.
        if (windowPlaceKept_) {
            windowPlaceKept_ = false;
            SDL_SetWindowSize(window, keptWindowWidth_, keptWindowHeight_);
            SDL_SetWindowPosition(window, keptWindowX_, keptWindowY_);
            if (keptMaximized_) SDL_MaximizeWindow(window);
            keptMaximized_ = false;
        }
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        // Without a window manager nothing would act on a full-screen state
        // (the window stayed as it was while the desktop's size was reported
        // for it): there the window itself is made to cover its display,
        // without a border, and its size is the size it really has. It is
        // neither moved nor sized by the player, and the cursor does not
        // show over it.
        int display = SDL_GetWindowDisplayIndex(window);
        SDL_Rect bounds{};
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
            return E_FAIL;
        }
        if (!windowPlaceKept_) {
            SDL_GetWindowPosition(window, &keptWindowX_, &keptWindowY_);
            SDL_GetWindowSize(window, &keptWindowWidth_, &keptWindowHeight_);
            keptMaximized_ = windowMaximized();
            if (keptMaximized_ && clientRect.right > 0 && clientRect.bottom > 0) {
                // A maximised window comes back maximised over the size the
                // player gave it, not over the maximised size: the way out
                // of maximised then still leads there.
                keptWindowWidth_ = clientRect.right;
                keptWindowHeight_ = clientRect.bottom + menuBarHeight_;
            }
            // Full screen is not maximised; the way back says again which
            // it is.
            maximized_ = false;
            windowPlaceKept_ = true;
        }
        SDL_SetWindowResizable(window, SDL_FALSE);
        // A window manager that frames the window (it reports the frame's
        // size) has a full-screen state of its own, over its panels, which
        // it keeps the window in; moved and sized by the program, the window
        // would stay framed and shifted. Without one, the program places it.
        int top = 0, left = 0, bottom = 0, right = 0;
        managerFullScreen_ = SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
                             (top > 0 || left > 0 || bottom > 0 || right > 0);
        if (managerFullScreen_) {
            if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return E_FAIL;
        } else {
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        }
        SDL_RaiseWindow(window);
        SDL_ShowCursor(SDL_DISABLE);
    }
    return S_OK;
}

HRESULT AppShell::acceptDevice(const DeviceDescription&) { return S_OK; }
HRESULT AppShell::initializeGame() { return S_OK; }
HRESULT AppShell::createSceneAssets() { return S_OK; }
HRESULT AppShell::acquireRenderResources() { return S_OK; }
HRESULT AppShell::advanceFrame() { return S_OK; }
HRESULT AppShell::drawFrame() { return S_OK; }
HRESULT AppShell::releaseRenderResources() { return S_OK; }
HRESULT AppShell::destroySceneAssets() { return S_OK; }
HRESULT AppShell::shutDownGame() { return S_OK; }

// ---- Start-up --------------------------------------------------------------

HRESULT AppShell::launch() {
    if (window) return E_FAIL;  // one window per application
    char text[512];
    if (SDL_InitSubSystem(sdlSubsystems) != 0) {
        std::snprintf(text, sizeof text, "The video system could not be started: %s", SDL_GetError());
        return failLaunch(text, E_FAIL);
    }
    sdlStarted_ = true;
    if (!createGuiContext()) return failLaunch("The menu layer could not be created.", E_FAIL);
    guiCreated_ = true;
    menuBarHeight_ = menuBarHeight();

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, useDepthBuffer ? 24 : 0);
    int width = creationWidth;
    int height = creationHeight;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
    fitCreationSize(width, height, menuBarHeight_, usable.w, usable.h);
    window = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height + menuBarHeight_, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::snprintf(text, sizeof text, "The main window could not be created: %s", SDL_GetError());
        return failLaunch(text, E_FAIL);
    }
    SDL_SetWindowMinimumSize(window, smallestWindowSize, smallestWindowSize);
    glContext = SDL_GL_CreateContext(window);
    if (!glContext) {
        std::snprintf(text, sizeof text, "No OpenGL 2.1 context could be created: %s", SDL_GetError());
        return failLaunch(text, E_FAIL);
    }
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(glContext));
    SDL_GL_SetSwapInterval(0);  // the message loop paces frames itself

    DeviceDescription device;
    readGlVersion(device);
    bool glUsable = device.glMajorVersion > 2 || (device.glMajorVersion == 2 && device.glMinorVersion >= 1);
    if (!glUsable || failed(acceptDevice(device))) {
        return failLaunch("No usable OpenGL 2.1 device was found.", E_FAIL);
    }
    if (!attachGui(window, static_cast<SDL_GLContext>(glContext))) {
        return failLaunch("The menu layer could not be started.", E_FAIL);
    }
    setGuiCommandSink(&sendGuiCommand, this);
    setModalBackdrop(&drawShellBackdrop, this);
    SDL_ShowWindow(window);
    windowed = 1;
    maximized_ = false;
    windowPlaceKept_ = false;
    active = 1;
    updateViewSize();
    startTimer();
    dialogFocused_ = false;

    gameInitializeCalled_ = true;
    HRESULT result = initializeGame();
    if (failed(result)) return failLaunch("The game could not be initialized. It will now exit.", result);
    result = setUpDevice();
    if (failed(result)) return failLaunch("The game's display could not be set up. It will now exit.", result);
    ready = pauseCount_ == 0 ? 1 : 0;
    return S_OK;
}

HRESULT AppShell::setUpDevice() {
    HRESULT result = applyWindowStyle();
    if (failed(result)) return result;
    // The device is made for the view as the new mode has it.
    updateViewSize();
    dropDevice();
    if (replacementDevice) {
        device = replacementDevice;
        const auto width = static_cast<uint32_t>(backBufferWidth);
        const auto height = static_cast<uint32_t>(backBufferHeight);
        if (width > 0 && height > 0 && (device->backBufferWidth() != width || device->backBufferHeight() != height)) {
            HRESULT reset = device->Reset(width, height);
            if (failed(reset)) return reset;
        }
    } else {
        glDevice_ = new GlRenderDevice(static_cast<uint32_t>(backBufferWidth), static_cast<uint32_t>(backBufferHeight));
        device = glDevice_;
    }
    deviceExists_ = true;
    result = createSceneAssets();
    if (failed(result)) return result;
    return acquireRenderResources();
}

HRESULT AppShell::failLaunch(const char* text, HRESULT result) {
    if (launchFailureCause[0] != '\0') {
        char both[512];
        std::snprintf(both, sizeof both, "%s\n%s", text, launchFailureCause);
        errorBox.showError(window, windowTitle, both);
    } else {
        errorBox.showError(window, windowTitle, text);
    }
    closeMainWindow();
    return failed(result) ? result : E_FAIL;
}

// ---- Frames ----------------------------------------------------------------

int AppShell::runMessageLoop() {
    const AcceleratorTable* mainTable = findAcceleratorTable(acceleratorTables, acceleratorTableCount, mainWindowTableId);
    const AcceleratorTable* dialogTable = findAcceleratorTable(acceleratorTables, acceleratorTableCount, dialogTableId);
    while (!quitPosted_ && window && !loopDeadlinePassed()) {
        // Work other threads queued for the window thread is taken on every
        // pass, messages or not.
        takeBackgroundEvents();
        SDL_Event event;
        // Active, the loop only looks for messages; inactive (minimised) it
        // waits for the next one and renders nothing.
        bool taken = active ? SDL_PollEvent(&event) != 0 : SDL_WaitEvent(&event) != 0;
        if (taken) {
            takeMessage(event, mainTable, dialogTable);
            continue;
        }
        if (!active) continue;
        // Messages always go first; a frame starts only on an empty queue and
        // at most once per frameIntervalMs. The difference is unsigned so a
        // wrapping clock keeps the pace.
        uint32_t now = clock.nowMs();
        uint32_t sinceLastFrame = now - lastFrameTime_;
        uint32_t interval = static_cast<uint32_t>(frameIntervalMs);
        if (sinceLastFrame < interval) {
            clock.sleepMs(interval - sinceLastFrame);
            continue;
        }
        lastFrameTime_ = now;
        if (active && ready) {
            if (failed(renderFrame())) sendMessage(WindowMessageKind::close);
        } else if (active && deviceExists_ && windowed) {
            paintFrame();
        }
    }
    return exitCode_;
}

void AppShell::runMessageLoopFor(uint32_t ms) {
    loopDeadline_ = clock.nowMs() + ms;
    loopDeadlineSet_ = true;
    runMessageLoop();
    loopDeadlineSet_ = false;
}

bool AppShell::loopDeadlinePassed() {
    return loopDeadlineSet_ && static_cast<int32_t>(clock.nowMs() - loopDeadline_) >= 0;
}

void AppShell::takeBackgroundEvents() {}

void AppShell::takeMessage(const SDL_Event& event, const AcceleratorTable* mainTable,
                           const AcceleratorTable* dialogTable) {
    // The keys asked about at any moment follow every event, the ones the
    // accelerators take included (Esc among them).
    noteAsyncKeyEvent(event);
    // An open menu owns the keyboard: its keys go to the menu layer alone,
    // before any accelerator could take them (Esc closes the menu, not the
    // program).
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT) && guiMenuOpen()) {
        passEventToGui(event);
        return;
    }
    // The accelerators always address the main window, whichever table the
    // focus picks; a key they take goes nowhere else.
    const bool dialogKeys = mainWindowHasKeyboardFocus == 0;
    int command = translateAccelerator(dialogKeys ? dialogTable : mainTable, event);
    if (command != 0) {
        // A dialog's key answers what was typed into the dialog before it
        // (Enter sends the line typed): it waits for the layer to take
        // every key before it.
        if (dialogKeys && guiInputPending()) {
            queueGuiCommand(command);
        } else {
            sendMessage(WindowMessageKind::command, command);
        }
        return;
    }
    dispatchEvent(event);
}

void AppShell::deliverDueGuiCommands() {
    for (int command = takeDueGuiCommand(); command != 0 && window; command = takeDueGuiCommand()) {
        sendMessage(WindowMessageKind::command, command);
    }
}

HRESULT AppShell::renderFrame() {
    if (!window) return E_FAIL;
    beginGuiFrame();
    glViewport(0, 0, backBufferWidth, backBufferHeight);
    if (frameMoving) {
        HRESULT result = advanceFrame();
        if (failed(result)) {
            endGuiFrame(false);
            return result;
        }
    }
    drawFrame();
    // The picture the window keeps showing while the game stands still.
    keepPicture(keptPicture_, backBufferWidth, backBufferHeight);
    drawMenuLayer();
    endGuiFrame(true);

    ++fpsFrames_;
    uint32_t now = applicationTimeMs();
    uint32_t elapsed = now - fpsWindowStart_;
    if (elapsed >= 1000) {
        framesPerSecond = static_cast<float>(fpsFrames_) * 1000.0f / static_cast<float>(elapsed);
        fpsFrames_ = 0;
        fpsWindowStart_ = now;
    }
    presentWindow();
    refreshDialogFocus();
    deliverDueGuiCommands();
    deliverPostedCommand();
    return S_OK;
}

HRESULT AppShell::paintFrame() {
    if (!window || !deviceExists_) return E_FAIL;
    beginGuiFrame();
    glViewport(0, 0, backBufferWidth, backBufferHeight);
    // The last rendered picture, not a new one: the game's drawing runs its
    // scripts and draws random numbers, and the game is not moving now.
    if (!showKeptPicture(keptPicture_)) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ++stillPictureCount;
    drawMenuLayer();
    endGuiFrame(true);
    presentWindow();
    refreshDialogFocus();
    deliverDueGuiCommands();
    deliverPostedCommand();
    return S_OK;
}

void AppShell::drawMenuLayer() {}

bool AppShell::drawKeptPicture() {
    if (!window) return false;
    return showKeptPicture(windowPicture_);
}

void AppShell::presentWindow() {
    if (!window) return;
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    keepPicture(windowPicture_, width, height);
    SDL_GL_SwapWindow(window);
}

void AppShell::postCommand(int command) { postedCommand_ = command; }

void AppShell::deliverPostedCommand() {
    if (postedCommand_ == 0) return;
    int command = postedCommand_;
    postedCommand_ = 0;
    sendMessage(WindowMessageKind::command, command);
}

bool AppShell::windowHasSystemFocus() const {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void AppShell::refreshDialogFocus() {
    bool dialog = guiDialogHasFocus();
    if (dialog == dialogFocused_) return;
    dialogFocused_ = dialog;
    // A dialog of the layer taking the focus is the main window losing it,
    // and the focus coming back from the dialog is the main window gaining it.
    if (windowHasSystemFocus()) sendMessage(dialog ? WindowMessageKind::killFocus : WindowMessageKind::setFocus);
}

// ---- Messages --------------------------------------------------------------

void AppShell::dispatchEvent(const SDL_Event& event) {
    passEventToGui(event);
    WindowMessage message;
    message.event = &event;
    message.kind = WindowMessageKind::sdlEvent;
    if (event.type == SDL_QUIT) {
        message.kind = WindowMessageKind::close;
    } else if (event.type == SDL_WINDOWEVENT) {
        int width = 0;
        int height = 0;
        if (window) SDL_GetWindowSize(window, &width, &height);
        int viewHeight = height > menuBarHeight_ ? height - menuBarHeight_ : 0;
        int64_t sizes = static_cast<int64_t>(width) | (static_cast<int64_t>(viewHeight) << 16);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: message.kind = WindowMessageKind::close; break;
        // While a dialog of the layer holds the focus, the desktop's focus
        // coming and going is the dialog's, not the main window's.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!dialogFocused_) message.kind = WindowMessageKind::setFocus;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!dialogFocused_) message.kind = WindowMessageKind::killFocus;
            break;
        case SDL_WINDOWEVENT_EXPOSED: message.kind = WindowMessageKind::paint; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            message.kind = WindowMessageKind::size;
            message.wParam = sizeMinimized;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            if (event.window.event == SDL_WINDOWEVENT_MAXIMIZED) maximized_ = true;
            if (event.window.event == SDL_WINDOWEVENT_RESTORED) maximized_ = false;
            message.kind = WindowMessageKind::size;
            message.wParam = event.window.event == SDL_WINDOWEVENT_MAXIMIZED ? sizeMaximized : sizeRestored;
            message.lParam = sizes;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // A whole loop of sizing in one step.
            sendMessage(WindowMessageKind::enterSizeMove);
            sendMessage(WindowMessageKind::size, windowMaximized() ? sizeMaximized : sizeRestored, sizes);
            sendMessage(WindowMessageKind::exitSizeMove);
            return;
        }
        default: break;
        }
    }
    handleMessage(message);
}

int64_t AppShell::sendMessage(WindowMessageKind kind, int64_t wParam, int64_t lParam) {
    WindowMessage message;
    message.kind = kind;
    message.wParam = wParam;
    message.lParam = lParam;
    return handleMessage(message);
}

int64_t AppShell::handleMessage(const WindowMessage& message) {
    switch (message.kind) {
    case WindowMessageKind::close:
        closeMainWindow();
        return 0;
    case WindowMessageKind::command:
        switch (message.wParam) {
        case commandExit: sendMessage(WindowMessageKind::close); break;
        case commandToggleFullScreen:
            if (active && ready) {
                setPaused(true);
                if (failed(switchWindowMode())) reportResetFailure();
                setPaused(false);
            }
            break;
        case commandChangeDevice:
            if (active && ready) {
                setPaused(true);
                if (failed(chooseDevice())) reportResetFailure();
                setPaused(false);
            }
            break;
        default: break;
        }
        return 0;
    case WindowMessageKind::setFocus:
        mainWindowHasKeyboardFocus = 1;
        return 0;
    case WindowMessageKind::killFocus:
        mainWindowHasKeyboardFocus = 0;
        return 0;
    case WindowMessageKind::size:
        active = message.wParam == sizeMinimized ? 0 : 1;
        return 0;
    case WindowMessageKind::paint:
        // The picture of a window whose game stands still.
        if (deviceExists_ && !ready && windowed && active) paintFrame();
        return 0;
    case WindowMessageKind::enterMenuLoop:
    case WindowMessageKind::enterSizeMove:
        setPaused(true);
        return 0;
    case WindowMessageKind::exitMenuLoop:
        setPaused(false);
        return 0;
    case WindowMessageKind::exitSizeMove:
        setPaused(false);
        finishSizeMove();
        return 0;
    default:
        return 0;
    }
}

void AppShell::finishSizeMove() {
    if (!window || !active) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    int viewHeight = height > menuBarHeight_ ? height - menuBarHeight_ : 0;
    // In full screen too (the display's size changed): the window's own
    // size for the way back stays kept, as the view is not a window's then.
    if (width == viewWidth_ && viewHeight == viewHeight_) return;
    ready = 0;
    if (failed(resetDevice())) {
        reportResetFailure();
        return;
    }
    ready = (pauseCount_ == 0 && deviceExists_) ? 1 : 0;
}

HRESULT AppShell::resetDevice() {
    if (!deviceExists_) {
        updateViewSize();
        return S_OK;
    }
    releaseRenderResources();
    updateViewSize();
    // A view without pixels (minimised) keeps the device as it was. The
    // reset fails while the game still holds a default-pool buffer.
    if (device && backBufferWidth > 0 && backBufferHeight > 0) {
        HRESULT reset = device->Reset(static_cast<uint32_t>(backBufferWidth), static_cast<uint32_t>(backBufferHeight));
        if (failed(reset)) return reset;
    }
    return acquireRenderResources();
}

void AppShell::dropDevice() {
    delete glDevice_;
    glDevice_ = nullptr;
    device = nullptr;
}

HRESULT AppShell::switchWindowMode() {
    if (!window) return E_FAIL;
    windowed = windowed ? 0 : 1;
    HRESULT result = applyWindowStyle();
    if (failed(result)) return result;
    return resetDevice();
}

HRESULT AppShell::chooseDevice() {
    if (!window) return E_FAIL;
    DeviceChoice choice;
    choice.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!choice.renderer) choice.renderer = "";
    choice.windowed = windowed;
    ModalGui dialog;
    dialog.draw = drawDeviceChoice;
    dialog.context = &choice;
    if (runModalGui(window, dialog) != ModalResult::accepted) return S_OK;
    // The device side is made anew for the chosen mode.
    if (deviceExists_) {
        releaseRenderResources();
        destroySceneAssets();
        deviceExists_ = false;
        dropDevice();
    }
    windowed = choice.windowed;
    HRESULT result = setUpDevice();
    updateViewSize();
    return result;
}

void AppShell::reportResetFailure() {
    errorBox.showError(window, windowTitle, "The display could not be reset. The game will now exit.");
    sendMessage(WindowMessageKind::close);
}

void AppShell::postQuitMessage(int exitCode) {
    quitPosted_ = true;
    exitCode_ = exitCode;
}

void AppShell::setPaused(bool pause) {
    pauseCount_ += pause ? 1 : -1;
    ready = (pauseCount_ == 0 && deviceExists_) ? 1 : 0;
    if (pauseCount_ == 0) {
        startTimer();
    } else {
        stopTimer();
    }
}

// ---- Shut-down -------------------------------------------------------------

void AppShell::closeMainWindow() {
    if (!window && !sdlStarted_) return;
    ready = 0;
    if (deviceExists_) {
        releaseRenderResources();
        destroySceneAssets();
        deviceExists_ = false;
    }
    dropDevice();
    if (gameInitializeCalled_) {
        gameInitializeCalled_ = false;
        shutDownGame();
    }
    stopTimer();
    releaseWindow();
    postQuitMessage(0);
}

void AppShell::releaseWindow() {
    if (guiCreated_) {
        destroyGui();
        guiCreated_ = false;
    }
    if (glContext) {
        releaseKeptPicture(keptPicture_);
        releaseKeptPicture(windowPicture_);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(glContext));
        glContext = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(sdlSubsystems);
        sdlStarted_ = false;
    }
    active = 0;
    ready = 0;
}

// ---- Sizes and time --------------------------------------------------------

void AppShell::updateViewSize() {
    if (!window) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    viewWidth_ = width;
    viewHeight_ = height > menuBarHeight_ ? height - menuBarHeight_ : 0;
    if (windowed && !windowMaximized()) {
        // Kept for the way back from full screen and for the settings: the
        // size the player gave the window, not the desktop's.
        clientRect.left = 0;
        clientRect.top = 0;
        clientRect.right = viewWidth_;
        clientRect.bottom = viewHeight_;
    }
    backBufferWidth = drawableWidth;
    backBufferHeight = drawableHeight > menuBarHeight_ ? drawableHeight - menuBarHeight_ : 0;
}

void AppShell::startTimer() {
    if (timerRunning_) return;
    timerRunning_ = true;
    timerStartedAt_ = clock.nowMs();
}

void AppShell::stopTimer() {
    if (!timerRunning_) return;
    timerAccumulatedMs_ += clock.nowMs() - timerStartedAt_;
    timerRunning_ = false;
}

uint32_t AppShell::applicationTimeMs() const {
    return timerAccumulatedMs_ + (timerRunning_ ? clock.nowMs() - timerStartedAt_ : 0);
}

bool AppShell::windowMaximized() const {
    // Maximised from the desktop's maximised event to its restored event;
    // SDL's own flag also covers a window that comes back from being
    // minimised still maximised.
    return maximized_ || (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0);
}

void fitCreationSize(int& width, int& height, int menuBarHeight, int usableWidth, int usableHeight) {
    int widest = largestWindowSize;
    int tallest = largestWindowSize - menuBarHeight;
    if (usableWidth > 0 && usableHeight > menuBarHeight) {
        if (widest > usableWidth) widest = usableWidth;
        if (tallest > usableHeight - menuBarHeight) tallest = usableHeight - menuBarHeight;
    }
    if (width > widest) width = widest;
    if (height > tallest) height = tallest;
    if (width < smallestWindowSize) width = smallestWindowSize;
    if (height < smallestWindowSize) height = smallestWindowSize;
}
