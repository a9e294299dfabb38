#pragma once
// AppShell is the application framework the game is built on: it owns the
// main window (SDL2, with an OpenGL 2.1 compatibility context and the ImGui
// layer), starts the program, runs the message loop, renders frames, and
// takes everything down when the window closes. The game derives from it and
// overrides the fourteen slots below; the framework calls them in a fixed
// order over the window's life:
//
//   launch:       2 (initializeGame), then 0, 3, 4 (the device side)
//   every frame:  5 (advanceFrame), 6 (drawFrame)
//   device reset: 7, then 4
//   close:        7, 8 (when the device side exists), then 9
//
// A slot result is an HRESULT: 0 or positive succeeds, negative fails.
//
// The message loop is the program's own: messages always go first, and a
// frame starts only on an empty queue, at most once per frameIntervalMs. Key
// presses pass one of the program's two accelerator tables first (its table
// 113 while the main window has the keyboard focus, 200 while a dialog has
// it), except while a menu is open: the menu then owns the keyboard. A
// command of table 200 waits until the menu layer has taken the keys typed
// before it. While the application is not ready (paused, or the window being
// sized) the window is still painted at the frame pace from the last
// rendered picture, without slots 5 and 6, so the menus and dialogs of the
// menu layer stay alive while the game stands still.
//
// The framework knows nothing of the game. Its error box and its clock are
// given to it, so tests run a real window with doubles for both.

#include <cstdint>

#include "common/result_code.h"
#include "platform/shell/accelerator_table.h"
#include "platform/shell/error_box.h"
#include "platform/shell/kept_picture.h"
#include "common/millisecond_clock.h"
#include "platform/shell/window_message.h"

class RenderDevice;
class GlRenderDevice;

struct SDL_Window;

// The window's client area as the game sees it: the game view, without the
// menu bar. left and top are always 0, so right and bottom are the view's
// width and height.
struct ClientRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The largest window SDL makes, in either direction.
inline constexpr int largestWindowSize = 16384;
// The smallest window, in either direction, in a window and for a new one.
inline constexpr int smallestWindowSize = 100;

// The game view's size for a new window, from the size asked for: within the
// desktop's usable area with the menu bar above the view (usableWidth and
// usableHeight, 0 when the desktop is not known), within the largest window
// SDL makes, and no smaller than the smallest window. A size from a damaged
// settings file would otherwise make no window at all, every time.
void fitCreationSize(int& width, int& height, int menuBarHeight, int usableWidth, int usableHeight);

// What the framework knows of the rendering device when it offers it to
// acceptDevice: the OpenGL context it got.
struct DeviceDescription {
    int glMajorVersion = 0;
    int glMinorVersion = 0;
    const char* renderer = "";  // GL_RENDERER
};

class AppShell {
public:
    AppShell(ErrorBox& errorBox, MillisecondClock& clock);
    virtual ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // ---- The slots, in their fixed order --------------------------------

    // Slot 0: before every device creation and mode switch: the window's
    // style for the coming windowed or full-screen mode.
    virtual HRESULT applyWindowStyle();
    // Slot 1: the framework offers its device; the framework's own version
    // accepts every device.
    virtual HRESULT acceptDevice(const DeviceDescription& device);
    // Slot 2: once, from launch, after the window exists and before the
    // device side is created. The framework's own version does nothing.
    virtual HRESULT initializeGame();
    // Slot 3: after each device creation.
    virtual HRESULT createSceneAssets();
    // Slot 4: after each device creation and after each device reset.
    virtual HRESULT acquireRenderResources();
    // Slot 5: once per rendered frame, before drawFrame, while frames move.
    // A failure ends the frame and closes the window.
    virtual HRESULT advanceFrame();
    // Slot 6: once per rendered frame. The game view's viewport is set.
    virtual HRESULT drawFrame();
    // Slot 7: before each device reset and before the device goes.
    virtual HRESULT releaseRenderResources();
    // Slot 8: before the device goes.
    virtual HRESULT destroySceneAssets();
    // Slot 9: once, when the main window closes, after slots 7 and 8.
    virtual HRESULT shutDownGame();
    // Slot 10: starts the program: the window, the timer, slot 2, the device
    // side; marks the application ready. On a failure it shows the error box,
    // closes what it opened and returns a negative result.
    virtual HRESULT launch();
    // Slot 11: runs until the quit message and returns its exit code.
    virtual int runMessageLoop();
    // The same loop for ms milliseconds of the clock (or until the quit
    // message): what a test runs the real loop with.
    void runMessageLoopFor(uint32_t ms);
    // Called on every pass of the message loop, before it looks for a
    // message: the game takes what other threads queued for it (the
    // network's events). The framework's own does nothing.
    virtual void takeBackgroundEvents();
    // Slot 12: the main window's procedure. The game handles what it knows
    // and passes the rest here. The framework's own: the keyboard focus
    // (setFocus, killFocus); `active` from the size messages; a pause around
    // every menu and sizing loop; at the end of a sizing loop that changed
    // the view's size, the device reset (7, 4); commands 40002 (choose the
    // device), 40003 (window or full screen; both only while active and
    // ready, paused around their work) and 40006 (close); close; the
    // picture of a paint while the game stands still.
    virtual int64_t handleMessage(const WindowMessage& message);
    // The menu layer's part of every picture, paused or not: the menu bar
    // and the modeless dialogs, drawn after slot 6 inside the layer's frame.
    // The framework's own draws nothing.
    virtual void drawMenuLayer();
    // Slot 13: nestable pause. True counts one pause more, false one less;
    // while any pause is held the application is not ready (no frame is
    // rendered) and the framework's timer stands still.
    virtual void setPaused(bool pause);

    // ---- Framework operations ---------------------------------------------

    // One rendered frame: slots 5 and 6, the copy of the game view kept for
    // the still pictures, the ImGui layer, the frame-rate meter, the swap.
    // Negative when slot 5 failed.
    HRESULT renderFrame();
    // The picture without moving the game: the kept copy of the last
    // rendered game view under the layer, neither slot 5 nor slot 6 (black
    // before the first frame). What the window shows while the application
    // is not ready.
    HRESULT paintFrame();
    // The whole window as it was last shown (the game view, the menu bar
    // and any open menu or dialog of the layer, or the start-up picture),
    // stretched over the current viewport: what the menu layer's modal
    // dialogs stand over. False (nothing drawn) when nothing has been shown.
    bool drawKeptPicture();
    // Shows what was drawn into the back buffer, keeping it as the window's
    // last picture first.
    void presentWindow();
    // Switches between a window and full screen (slot 0), then resets the
    // device side for the new size (slots 7 and 4). Negative when the device
    // side could not be restored; the caller reports it.
    HRESULT switchWindowMode();
    // The device reset after a change of size: slot 7, the new back-buffer
    // size, slot 4. Negative when slot 4 failed.
    HRESULT resetDevice();
    // The "Select Device" dialog: the player may choose a window or full
    // screen; OK re-creates the device side (slots 7, 8, then 0, 3, 4).
    // Negative when the new device side failed; the caller reports it.
    HRESULT chooseDevice();
    // The framework's error box for a device that could not be reset, which
    // ends the program by closing the main window.
    void reportResetFailure();
    // What closing the main window does: the device side (7, 8), slot 9 (when
    // slot 2 ran), the ImGui layer, the context and the window; then the
    // quit message with exit code 0. Does nothing once the window is gone.
    void closeMainWindow();
    // Turns an SDL event into a window message and hands it to slot 12.
    void dispatchEvent(const union SDL_Event& event);
    // Sends a message to slot 12 at once.
    int64_t sendMessage(WindowMessageKind kind, int64_t wParam = 0, int64_t lParam = 0);
    void postQuitMessage(int exitCode);
    // Posts a command (a chosen menu item) to slot 12: it arrives once the
    // picture being drawn is done. A command posted twice before then
    // arrives once.
    void postCommand(int command);

    // Milliseconds the framework's timer has run since launch, pauses left out.
    uint32_t applicationTimeMs() const;
    // The menu bar's height above the game view, in pixels.
    int menuBarHeightPx() const { return menuBarHeight_; }

    // ---- Fields the game reads or writes ----------------------------------

    int windowed = 1;                    // 1 in a window, 0 in full screen
    int active = 0;                      // may render (cleared while minimised)
    int ready = 0;                       // device side ready; 0 while paused and before it exists
    int mainWindowHasKeyboardFocus = 0;  // picks the accelerator table
    int frameIntervalMs = 33;            // least ms between two frames; 0 = no pacing
    SDL_Window* window = nullptr;        // the main window
    void* glContext = nullptr;           // its OpenGL context (SDL_GLContext)
    // Our Direct3D-shaped rendering device over the window's OpenGL context:
    // made with the device side (before slot 3), reset to the new view size
    // between slots 7 and 4, gone after slot 8. Its back buffer is always
    // lockable. Null while no device side exists.
    RenderDevice* device = nullptr;
    // Set before launch to draw on another device (the recording one in the
    // headless game) instead of OpenGL; the framework then only resets it and
    // never deletes it.
    RenderDevice* replacementDevice = nullptr;
    int backBufferWidth = 0;             // the game view in pixels
    int backBufferHeight = 0;
    // The game view's size in a window as the player last set it: taken when
    // the window is made and at the end of every sizing in a window, but not
    // while the window is maximised or in full screen, so that the way back
    // and the saved settings find the window's own size.
    ClientRect clientRect;
    float framesPerSecond = 0.0f;        // measured, updated once a second
    char windowTitle[128] = "D3D8 Application";
    int useDepthBuffer = 0;              // the context gets a depth buffer
    int creationWidth = 400;             // game-view size when the window is created
    int creationHeight = 300;
    int frameMoving = 1;                 // slot 5 runs in rendered frames
    int stillPictureCount = 0;           // paints of the kept picture since launch
    // Why slot 2 failed, in the player's words, or empty: the launch's error
    // box shows it as a second line under its own text.
    char launchFailureCause[256] = {};
    // The program's accelerator tables (its resources); the message loop
    // takes 113 and 200 from them.
    const AcceleratorTable* acceleratorTables = nullptr;
    int acceleratorTableCount = 0;

protected:
    ErrorBox& errorBox;
    MillisecondClock& clock;

private:
    HRESULT setUpDevice();
    void dropDevice();
    HRESULT failLaunch(const char* text, HRESULT result);
    void updateViewSize();
    void releaseWindow();
    void startTimer();
    void stopTimer();
    void takeMessage(const union SDL_Event& event, const AcceleratorTable* mainTable,
                     const AcceleratorTable* dialogTable);
    void finishSizeMove();
    void refreshDialogFocus();
    bool windowHasSystemFocus() const;
    bool windowMaximized() const;

    GlRenderDevice* glDevice_ = nullptr;  // owned; what `device` points to
    int pauseCount_ = 0;
    bool deviceExists_ = false;         // slots 3/4 have been reached; 7 and 8 are due at close
    bool gameInitializeCalled_ = false;  // slot 2 ran; slot 9 is due at close
    bool sdlStarted_ = false;
    bool guiCreated_ = false;
    int menuBarHeight_ = 0;
    // The game view's size in window pixels that the device side was last
    // made for; a sizing that ends on another size resets the device.
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    bool maximized_ = false;            // the desktop reported the window maximised and not yet restored
    // Where the window stood, and its size, before it went full screen: the
    // way back puts it there again.
    bool windowPlaceKept_ = false;
    int keptWindowX_ = 0;
    int keptWindowY_ = 0;
    int keptWindowWidth_ = 0;
    int keptWindowHeight_ = 0;
    KeptPicture keptPicture_;           // the game view as the last rendered frame left it
    KeptPicture windowPicture_;         // the whole window as it was last shown
    bool keptMaximized_ = false;        // the window was maximised when it went full screen
    bool managerFullScreen_ = false;    // full screen is the window manager's state, not a placed window
    bool quitPosted_ = false;
    bool loopDeadlinePassed();
    bool loopDeadlineSet_ = false;      // runMessageLoopFor is running
    uint32_t loopDeadline_ = 0;         // clock ms at which it ends
    int postedCommand_ = 0;             // a command waiting for the end of the picture
    void deliverPostedCommand();
    // The commands of the dialog's key table that the last frame made due.
    void deliverDueGuiCommands();
    int exitCode_ = 0;
    uint32_t lastFrameTime_ = 0;        // start of the latest frame (clock ms)
    bool dialogFocused_ = false;        // a dialog of the menu layer holds the keyboard focus
    // The framework's timer: running time up to the last stop, and the clock
    // reading when it last started.
    bool timerRunning_ = false;
    uint32_t timerAccumulatedMs_ = 0;
    uint32_t timerStartedAt_ = 0;
    // Frame-rate meter.
    uint32_t fpsWindowStart_ = 0;
    int fpsFrames_ = 0;
};
