// The game's window procedure and the menu requests it leaves for the
// per-frame update: the command table, the menu bar, the file requests with
// their bracket, and the two modeless dialogs.

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/display_menu_items.h"
#include "app/file_requests.h"
#include "app/game_app.h"
#include "app/network_dialog_window.h"
#include "render/display_settings.h"
#include "app/game_folders.h"
#include "app/game_settings.h"
#include "app/game_state.h"
#include "app/input_action_map.h"
#include "app/menu_hooks.h"
#include "app/menu_marks.h"
#include "app/model_data_dialog.h"
#include "app/model_opening.h"
#include "app/setting_dialog.h"
#include "app/simulation_restarts.h"
#include "app/startup_title.h"
#include "common/file_name.h"
#include "common/regulation_flags.h"
#include "model/chip_factory.h"
#include "model/course_state.h"
#include "model/game_data.h"
#include "model/model_error.h"
#include "model/model_reader.h"
#include "model/model_tokenizer.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "platform/gui/menu_bar.h"
#include "render/camera_state.h"
#include "resources/main_menu.h"
#include "script/scenario_script.h"
#include "script/script_queries.h"

// Every hook is tested before it is called, so a hook left empty makes its command do nothing. The
// one exception is the Save Log item: with no frame-count hook it counts 0 frames and shows the
// "No Log-Data!" warning.
MenuHooks menuHooks;

namespace {

constexpr char errorCaption[] = "Error";
constexpr char noLogDataText[] = "No Log-Data!";
constexpr char loadMessageName[] = "WM_QUORVELLAN_LOAD";
constexpr char loadMessageAltName[] = "WM_OSTREVAN_LOAD";

// The view items in view order A..J.
constexpr int viewCommands[10] = {40030, 40032, 40033, 40031, 40034, 40051, 40052, 40053, 40055, 40054};
// Whenever a lettered view is chosen through chooseView, this item's check mark is cleared.
constexpr int userViewCommand = 40142;

// Any nonzero flag becomes 0 and 0 becomes 1, and the menu check mark is set to match. For
// example, a flag holding 2 reads as on, so the toggle turns it off.
void toggleFlag(int& flag, int command) {
    flag = flag == 0 ? 1 : 0;
    checkMenuItem(command, flag != 0);
}

void stopLog() {
    if (menuHooks.stopLog) menuHooks.stopLog();
}

void noticeInits() {
    if (menuHooks.noticeInits) menuHooks.noticeInits();
}

// The heading of the model, as _AY reads chip 0 (0 without chips).
float modelHeading() { return static_cast<float>(chipAttitudeY(0)); }

// Only '/' counts as a separator. "lands/hill" gives "hill", and a path with no slash is returned
// whole.
const char* nameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The MIDI output is closed before it is opened, so turning sound on also reopens the output on
// the given device.
void setSoundOn(MidiOut* device) {
    gameSettings.soundEnabled = 1;
    checkMenuItem(40137, true);
    closeMidiOutput();
    openMidiOutput(device);
}

// The world's frame time is the inverse of the rate: 30 gives about 0.0333 s per frame. With no
// world, only baseFrameRate changes.
void setFrameRate(int rate) {
    baseFrameRate = rate;
    if (physicsWorld) physicsWorld->setFrameTime(1.0f / static_cast<float>(rate));
}

}  // namespace

// ---- The window procedure -------------------------------------------------

int64_t GameApp::handleMessage(const WindowMessage& message) {
    // The window's first message registers the two load messages, as its
    // creation did on the desktop.
    if (loadMessageId == 0) {
        // Both names are registered, and a message under either id is handled the same way.
        loadMessageIdAlt = registerWindowMessage(loadMessageAltName);
        loadMessageId = registerWindowMessage(loadMessageName);
    }
    // These messages spell out a path. wParam 0 clears it, wParam 1 appends characters, and wParam
    // 2 opens it. Any other wParam is ignored. In every case the message is consumed here and
    // never reaches AppShell.
    if (message.kind == WindowMessageKind::registered &&
        (message.registeredId == loadMessageId || message.registeredId == loadMessageIdAlt)) {
        if (message.wParam == 0) {
            receivedPath[0] = '\0';
            receivedPathTooLong = 0;
        } else if (message.wParam == 1) {
            // Two characters at a time; a path that would not fit the buffer
            // is refused whole rather than cut into another file's name.
            char pair[3] = {static_cast<char>(message.lParam & 0xFF), static_cast<char>((message.lParam >> 8) & 0xFF),
                            '\0'};
            // The low byte of lParam comes first, then the next byte. With lParam 0x4241, "A" then
            // "B" are appended. If the first byte is zero, strlen gives 0 and nothing is added. If
            // only the second byte is zero, one character is added.
            size_t length = std::strlen(receivedPath);
            size_t add = std::strlen(pair);
            // The strict < keeps room for the terminator. With a 260-byte buffer holding 258
            // characters, a pair would need 261 bytes and is refused. The flag stays set until the
            // next wParam 0, so a later pair that happens to fit cannot revive the path.
            if (length + add < sizeof receivedPath) {
                std::memcpy(receivedPath + length, pair, add + 1);
            } else {
                receivedPathTooLong = 1;
            }
        } else if (message.wParam == 2) {
            // A refused path reports fileNotOpened without trying to open anything. The line
            // number is zeroed first so the error text carries no stale line.
            int code = ModelError::fileNotOpened;
            modelLineNumber = 0;
            if (!receivedPathTooLong) code = openModelFile(receivedPath);
            if (code != 0) showModelError(code);
        }
        return 0;
    }
    switch (message.kind) {
    case WindowMessageKind::paint:
        // Painting here only redraws the startup title while it is active. All other painting is
        // left to AppShell.
        if (startupTitleActive && window && paintStartupTitle(nullptr, backBufferWidth, backBufferHeight)) {
            presentWindow();
        }
        break;
    case WindowMessageKind::size:
        // A minimize never reaches AppShell.
        if (message.wParam == sizeMinimized) return 0;
        break;
    case WindowMessageKind::sdlEvent:
        // A file dropped on the window is opened as a model at once. The drop's string belongs to
        // the caller, and SDL requires it to be released with SDL_free.
        if (message.event && message.event->type == SDL_DROPFILE) {
            char* file = message.event->drop.file;
            if (file) {
                int code = openModelFile(file);
                if (code != 0) showModelError(code);
                SDL_free(file);
            }
        }
        break;
    case WindowMessageKind::command: {
        // The command id is the low 16 bits of wParam.
        int id = static_cast<int>(message.wParam & 0xFFFF);
        GameSettings& s = gameSettings;
        DisplaySettings& d = displaySettings;
        switch (id) {
        case 40011: menuRequests.configureInput = 1; break;
        // Unlike the other commands, this one returns 0 here and is not passed on to AppShell.
        case 40092: menuRequests.configureDisplay = 1; return 0;
        case 40014: menuRequests.openChips = 1; break;
        case 40019: menuRequests.openLand = 1; break;
        case 40086: menuRequests.openGame = 1; break;
        case 40129: menuRequests.openScenario = 1; break;
        case 40132: menuRequests.closeScenario = 1; break;
        case 40029: menuRequests.reloadChips = 1; break;
        case 40061:
            // The frame-count hook is called only for its effect, and its result is ignored before
            // a load.
            if (menuHooks.settleLogFrameCount) menuHooks.settleLogFrameCount();
            menuRequests.loadLog = 1;
            break;
        case 40060: {
            int frames = menuHooks.settleLogFrameCount ? menuHooks.settleLogFrameCount() : 0;
            // A log with no frames sets no request, so the bracket never starts.
            if (frames < 1) {
                errorBox.showMessage(nullptr, errorCaption, noLogDataText, MessageIcon::warning, MessageButtons::ok);
            } else {
                menuRequests.saveLog = 1;
            }
            break;
        }
        case 40040:
        case 40041:
        case 40042:
            // The three items map to the values 1, 2 and 3 in order: 40041 asks for 2.
            if (menuHooks.requestLog) menuHooks.requestLog(id - 40040 + 1);
            break;
        case 40097: toggleFlag(showExternalForce, id); break;
        case 40018: toggleFlag(aboutOverlayShown, id); break;
        // These three only flip a flag. processDialogRequests later acts on the model-data and
        // setting flags and clears them.
        case 40094: modelDataShown = modelDataShown == 0 ? 1 : 0; break;
        case 40148: settingDialogShown = settingDialogShown == 0 ? 1 : 0; break;
        case 40151: networkDialogShown = networkDialogShown == 0 ? 1 : 0; break;
        case 40144: scenarioModeRequest = 1; break;
        case 40137:
            if (s.soundEnabled != 0) {
                // The engine sound is silenced before the output closes.
                silenceEngine();
                s.soundEnabled = 0;
                checkMenuItem(40137, false);
                closeMidiOutput();
            } else {
                setSoundOn(midiDevice);
            }
            break;
        case 40164:
            // The normal limit toggles between 33 ms and none, but the rate is set to 30 either
            // way. Turning it on also unchecks the slow limit. Turning it off leaves that check
            // alone.
            frameIntervalMs = frameIntervalMs == 33 ? 0 : 33;
            setFrameRate(30);
            checkMenuItem(40164, frameIntervalMs == 33);
            if (frameIntervalMs == 33) checkMenuItem(40165, false);
            break;
        case 40165:
            // This toggles between 66 ms at 15 fps and, when turned off, the normal 33 ms at 30
            // fps. So after this item one of the two limits is always checked.
            frameIntervalMs = frameIntervalMs == 66 ? 0 : 66;
            setFrameRate(15);
            if (frameIntervalMs == 66) {
                checkMenuItem(40165, true);
                checkMenuItem(40164, false);
            } else {
                // The slow limit off is the normal limit on.
                checkMenuItem(40165, false);
                frameIntervalMs = 33;
                setFrameRate(30);
                checkMenuItem(40164, true);
            }
            break;
        case 40143:
            if (s.soundEnabled == 0) setSoundOn(midiDevice);
            // This item puts back a fixed set of display, sound and frame-rate choices, each with
            // its menu check. It turns shadow, dust, dithering, cowl and texture alpha on and
            // ghost and back faces off.
            d.showShadow = d.showDust = d.dithering = 1;
            checkMenuItem(40013, true);
            checkMenuItem(40021, true);
            checkMenuItem(40038, true);
            frameIntervalMs = 33;
            setFrameRate(30);
            checkMenuItem(40165, false);
            checkMenuItem(40164, true);
            d.fastShadow = 1;
            d.showGhost = 0;
            checkMenuItem(40123, false);
            d.showCowl = 1;
            checkMenuItem(40109, true);
            d.textureAlpha = 1;
            checkMenuItem(40110, true);
            d.showBackFaces = 0;
            checkMenuItem(40127, false);
            break;
        case 1002:
        case 1052:
            if (menuHooks.networkDialogCommand) menuHooks.networkDialogCommand(id);
            break;
        default:
            // No loop stops at a match, so an id found in more than one table takes effect in each
            // of them.
            for (const DisplayMenuItem& item : displayMenuItems) {
                if (item.menuId == id) toggleFlag(d.*item.field, id);
            }
            for (int v = 0; v < 10; ++v) {
                if (viewCommands[v] == id) chooseView(v);
            }
            for (const RegulationRule& rule : regulationRules) {
                if (rule.menuId != id) continue;
                // Each rule names its flag as a member pointer into regulationFlags.
                uint8_t& flag = regulationFlags.*rule.field;
                flag = flag == 0 ? 1 : 0;
                checkMenuItem(id, flag != 0);
                // Gravity is applied to the running world at once: 9.807 downward along y when on,
                // zero when off.
                if (&flag == &regulationFlags.gravity && physicsWorld) {
                    physicsWorld->gravity = flag ? Vec3{0.0f, -9.807f, 0.0f} : Vec3{0.0f, 0.0f, 0.0f};
                }
            }
            break;
        }
        break;
    }
    default: break;
    }
    return AppShell::handleMessage(message);
}

void GameApp::chooseView(int view) {
    // Choosing the view that is already shown moves the camera to the next chip after the current
    // target that has no parent and a detachState other than 2. With no such chip it wraps to chip
    // 0. For example, target 3, chip 4 with a parent and chip 5 without one gives 5.
    if (cameraState.viewType == view) {
        int next = 0;
        if (physicsWorld) {
            for (int i = cameraState.targetChip + 1; i < physicsWorld->chipCount; ++i) {
                const Chip* chip = physicsWorld->chips[i];
                if (chip && !chip->parent && chip->detachState != 2) {
                    next = i;
                    break;
                }
            }
        }
        cameraState.targetChip = next;
    }
    cameraState.viewType = view;
    // Afterwards exactly one lettered view is checked and the user view is unchecked.
    for (int v = 0; v < 10; ++v) checkMenuItem(viewCommands[v], v == view);
    checkMenuItem(userViewCommand, false);
}

void GameApp::showModelError(int code) {
    char text[modelErrorTextCapacity];
    // The text includes modelLineNumber, so callers zero it when no line of the file applies.
    formatModelError(code, modelLineNumber, text, sizeof text);
    errorBox.showError(nullptr, errorCaption, text);
}

void GameApp::showLandError(const char* path) {
    std::string text = "Cannot load the land\n";
    text += path;
    errorBox.showError(nullptr, errorCaption, text.c_str());
}

void GameApp::showGameDataError(const char* path) {
    std::string text = "Cannot read the game data\n";
    text += path;
    errorBox.showError(nullptr, errorCaption, text.c_str());
}

void GameApp::drawMenuLayer() {
    MenuBarResult bar = drawMenuBar(mainMenu, menuItemChecked, mainMenuShortcutText);
    // An open menu pauses the game in a window, where the paused window is
    // still painted; in full screen nothing would paint the menu again, so
    // the game goes on under it there.
    if (bar.menuOpen && !menuLoopOpen && windowed) {
        // Enter and exit are each sent once per change, tracked by menuLoopOpen. A menu opened in
        // full screen sends neither message, so the game keeps running.
        menuLoopOpen = true;
        sendMessage(WindowMessageKind::enterMenuLoop);
    } else if (!bar.menuOpen && menuLoopOpen) {
        menuLoopOpen = false;
        sendMessage(WindowMessageKind::exitMenuLoop);
    }
    // The chosen item is posted rather than run here, so it returns through handleMessage as a
    // command message.
    if (bar.chosenCommand != 0) postCommand(bar.chosenCommand);
    drawModelDataDialog();
    drawSettingDialog();
    drawNetworkDialogWindow();
}

// ---- The requests -----------------------------------------------------------

bool GameApp::chooseRequestFile(int kind, char* path, size_t capacity) {
    // With no file chooser the request acts as if the dialog had been cancelled.
    if (!fileChooser) return false;
    FileChooserRequest request = fileRequestFor(static_cast<FileRequestKind>(kind));
    return fileChooser->chooseFile(request, path, capacity);
}

// The request flag is cleared through the reference before anything can fail, so a failed mode
// switch is not retried every frame. The original window mode is recorded so that
// endRequestBracket can go back to full screen.
bool GameApp::beginRequestBracket(bool clearControls, bool fileDialog, int& request) {
    if (clearControls) {
        clearControlState(controls);
        pollDiscardPending = 1;
    }
    stopLog();
    request = 0;
    setPaused(true);
    bracketWasWindowed = windowed;
    if (!windowed && failed(switchWindowMode())) {
        reportResetFailure();
        return false;
    }
    if (fileDialog) {
        // File dialogs start in the last folder used, with the data folder as the fallback.
        enterLastUsedFolder(gameSettings.lastUsedFolder, sizeof gameSettings.lastUsedFolder, gameFolders.dataFolder);
    }
    return true;
}

void GameApp::endRequestBracket(bool resetAlways) {
    // Full screen is restored only if the bracket left it, and the device is then reset. In a
    // window the device is reset only when the caller asks.
    if (!bracketWasWindowed) {
        if (failed(switchWindowMode())) reportResetFailure();
        resetDevice();
    } else if (resetAlways) {
        resetDevice();
    }
    setPaused(false);
}

// Requests run in a fixed order. A bracket that cannot leave full screen returns 1, leaving every
// later request set for the next call.
HRESULT GameApp::processMenuRequests() {
    if (menuRequests.configureInput) runInputConfiguration(*this);
    if (menuRequests.configureDisplay) {
        menuRequests.configureDisplay = 0;
        setPaused(true);
        if (failed(chooseDevice())) reportResetFailure();
        setPaused(false);
    }
    // One path buffer is shared by all the file requests below, and each chooser fills it afresh.
    char path[fileChooserPathCapacity];
    if (menuRequests.openChips) {
        if (!beginRequestBracket(true, true, menuRequests.openChips)) return 1;
        if (chooseRequestFile(static_cast<int>(FileRequestKind::openChips), path, sizeof path)) {
            int code = openModelFile(path);
            if (code != 0) showModelError(code);
            noticeInits();
        }
        endRequestBracket(false);
    }
    if (menuRequests.reloadChips) {
        // The heading and the x and z of chip 0 are taken before the reload, so the new model
        // restarts where the old one stood, facing the same way.
        float heading = modelHeading();
        clearControlState(controls);
        pollDiscardPending = 1;
        stopLog();
        menuRequests.reloadChips = 0;
        setPaused(true);
        float x = chipTableCount > 0 && chipTable[0] ? chipTable[0]->position.x : 0.0f;
        float z = chipTableCount > 0 && chipTable[0] ? chipTable[0]->position.z : 0.0f;
        std::string text;
        // The file's text is loaded once with true, and only a zero code from that call leads to
        // the second load with false.
        int code = readModelFileBytes(modelFilePath, text) ? loadModelText(text.data(), text.size(), true)
                                                            : ModelError::fileNotOpened;
        if (code != 0) {
            if (code == ModelError::fileNotOpened) modelLineNumber = 0;
            showModelError(code);
        } else {
            loadModelText(text.data(), text.size(), false);
            if (menuHooks.keepModelText) menuHooks.keepModelText(text.data(), text.size());
            // A model with no chips unpauses and returns at once, which skips every later request
            // in this call.
            if (chipTableCount == 0) {
                setPaused(false);
                return 0;
            }
            restartModelAt(x, z, heading);
            initSimulation(heading, 1);
            clearControlState(controls);
            noticeInits();
        }
        setPaused(false);
    }
    if (menuRequests.openLand) {
        if (!beginRequestBracket(true, true, menuRequests.openLand)) return 1;
        if (chooseRequestFile(static_cast<int>(FileRequestKind::openLand), path, sizeof path)) {
            rememberFolderOf(path);
            // With no land hook the load counts as a success.
            if (menuHooks.loadLand && failed(menuHooks.loadLand(device, path))) {
                // A land that fails to load changes nothing: the old land
                // with its name, the models where they stand and the
                // recording all stay.
                showLandError(path);
            } else {
                copyText(landFilePath, sizeof landFilePath, path);
                copyText(landFileName, sizeof landFileName, nameOf(path));
                if (menuHooks.discardLog) menuHooks.discardLog();
                for (int i = 0; i < chipTableCount; ++i) {
                    Chip* chip = chipTable[i];
                    if (!chip || chip->type != ChipType::core || !physicsWorld) continue;
                    // Each core chip is set over the land's height at the origin, with a height
                    // below -9000 treated as 0. Its tree's aggregates are computed first so
                    // modelRadius is current: h 12 and radius 1.5 place the chip at y 15.
                    float h = physicsWorld->land ? physicsWorld->land->heightAt(0.0f, 0.0f) : 0.0f;
                    if (h < -9000.0f) h = 0.0f;
                    Chip* root = chip;
                    while (root->parent) root = root->parent;
                    root->computeModelAggregates();
                    chip->position = Vec3{0.0f, h + 2.0f * root->modelRadius, 0.0f};
                    root->computeModelAggregates();
                    physicsWorld->resetTreePose(chip, root);
                }
                // After a new land, the course is cleared, link breaking is turned off in the
                // world and linkBreakGrace is set to 90.
                linkBreakGrace = 90;
                if (physicsWorld) physicsWorld->linkBreaking = 0;
                currentCourse = 0;
            }
        }
        // true makes the device reset even in a window, since the land changed.
        endRequestBracket(true);
    }
    if (menuRequests.openGame) {
        if (!beginRequestBracket(true, true, menuRequests.openGame)) return 1;
        char land[gameDataLandNameCapacity];
        const bool chosen = chooseRequestFile(static_cast<int>(FileRequestKind::openGame), path, sizeof path);
        // A file that cannot be read (gone, no regular file, too large) is
        // named in the error box, and nothing changes.
        const bool readable = chosen && readGameDataLandName(path, land, sizeof land);
        if (chosen && !readable) showGameDataError(path);
        if (readable) {
            // The land the file names first, from the data folder: its
            // courses lie on it. A land that cannot be had is named in the
            // error box, and no course starts on the land there is.
            char landPath[folderPathCapacity];
            const bool named = land[0] != '\0';
            bool landLoaded = true;
            if (named) {
                // If the folder and name cannot be joined, the bare name is kept so the error box
                // still has something to show, and the land counts as not loaded.
                landLoaded = joinFolderAndName(gameFolders.dataFolder, land, landPath, sizeof landPath);
                if (!landLoaded) copyText(landPath, sizeof landPath, land);
                landLoaded = landLoaded && (!menuHooks.loadLand || !failed(menuHooks.loadLand(device, landPath)));
            }
            if (!landLoaded) {
                showLandError(landPath);
            } else if (loadGameData(path) == nullptr) {
                showGameDataError(path);
            } else {
                if (named) {
                    // A bare name: the next chooser falls back to the data folder.
                    gameSettings.lastUsedFolder[0] = '\0';
                    copyText(landFilePath, sizeof landFilePath, landPath);
                    copyText(landFileName, sizeof landFileName, land);
                }
                // Game data always starts at heading 0, on course 1 at checkpoint 0.
                initSimulation(0.0f, 0);
                clearControlState(controls);
                currentCourse = 1;
                nextCheckpoint = 0;
            }
        }
        endRequestBracket(false);
    }
    // Closing a scenario opens no dialog and needs no bracket. It reloads the default scenario
    // from the resources folder and restarts at the model's current heading.
    if (menuRequests.closeScenario) {
        float heading = modelHeading();
        pollDiscardPending = 1;
        menuRequests.closeScenario = 0;
        char system[folderPathCapacity + 32];
        std::snprintf(system, sizeof system, "%s/%s", gameFolders.resourcesFolder, defaultScenarioFileName);
        readScenarioFile(system);
        createScenarioScript();
        initSimulation(heading, 1);
        clearControlState(controls);
    }
    if (menuRequests.openScenario) {
        float heading = modelHeading();
        pollDiscardPending = 1;
        // Controls are not cleared by this bracket, and pollDiscardPending is set just before it
        // instead.
        if (!beginRequestBracket(false, true, menuRequests.openScenario)) return 1;
        if (chooseRequestFile(static_cast<int>(FileRequestKind::openScenario), path, sizeof path)) {
            readScenarioFile(path);
            rememberFolderOf(path);
            createScenarioScript();
            initSimulation(heading, 0);
            clearControlState(controls);
        }
        endRequestBracket(false);
    }
    if (menuRequests.saveLog) {
        // The logs carry out their own request; without them it is dropped.
        if (!menuHooks.processSaveLogRequest) {
            menuRequests.saveLog = 0;
        } else {
            HRESULT result = menuHooks.processSaveLogRequest(*this);
            if (result != 0) return result;
        }
    }
    return 0;
}

HRESULT GameApp::processDialogRequests() {
    // These dialogs repeat the bracket's steps by hand, without clearing controls or choosing a
    // folder. A failed switch from full screen returns 1 after reporting.
    if (modelDataShown) {
        stopLog();
        modelDataShown = 0;
        setPaused(true);
        bracketWasWindowed = windowed;
        if (!windowed && failed(switchWindowMode())) {
            reportResetFailure();
            return 1;
        }
        createModelDataDialog();
        raiseModelDataDialog();
        endRequestBracket(false);
    }
    if (settingDialogShown) {
        stopLog();
        settingDialogShown = 0;
        setPaused(true);
        bracketWasWindowed = windowed;
        if (!windowed && failed(switchWindowMode())) {
            reportResetFailure();
            return 1;
        }
        // The dialog's colour chooser is set before the dialog is created.
        settingColorChooser = colorChooser;
        createSettingDialog();
        raiseSettingDialog();
        endRequestBracket(false);
    }
    return 0;
}
