/*
 * Holds the action table and a fixed pool of per-device state blocks, and runs the device set's
 * life: setUpInput opens the set, whose found-callback hands each device a block, while
 * runInputConfiguration and releaseInput return every block to the pool before the configuration
 * screen or the set's deletion.
 */
#include "app/input_action_map.h"

#include <cstdio>
#include <cstring>

#include "app/game_app.h"
#include "platform/input/dik_codes.h"

// Rows run in table order, not id order: the seven axes, the model keys, the system buttons, then
// the game actions ending with Y Force (15); the axes bind semantic controls, the rest keyboard
// keys.
const InputAction inputActionTable[inputActionCount] = {
    {1, semanticLateral, 0, "Rotate left/right"},
    {2, semanticMove, 0, "Rotate up/down"},
    {3, semanticInOut, 0, "Rotate in/out"},
    {4, semanticRotateX, 0, "Rotate X"},
    {5, semanticRotateY, 0, "Rotate Y"},
    {6, semanticRotateZ, 0, "Rotate Z"},
    {7, semanticHatSwitch, 0, "HatSwitch"},
    {21, keyboardSemantic(dikUp), 0, "Button 0"},
    {22, keyboardSemantic(dikDown), 0, "Button 1"},
    {23, keyboardSemantic(dikLeft), 0, "Button 2"},
    {24, keyboardSemantic(dikRight), 0, "Button 3"},
    {25, keyboardSemantic(dikZ), 0, "Button 4"},
    {26, keyboardSemantic(dikX), 0, "Button 5"},
    {27, keyboardSemantic(dikC), 0, "Button 6"},
    {28, keyboardSemantic(dikA), 0, "Button 7"},
    {29, keyboardSemantic(dikS), 0, "Button 8"},
    {30, keyboardSemantic(dikD), 0, "Button 9"},
    {31, keyboardSemantic(dikV), 0, "Button 10"},
    {32, keyboardSemantic(dikB), 0, "Button 11"},
    {33, keyboardSemantic(dikF), 0, "Button 12"},
    {34, keyboardSemantic(dikG), 0, "Button 13"},
    {35, keyboardSemantic(dikQ), 0, "Button 14"},
    {36, keyboardSemantic(dikW), 0, "Button 15"},
    {37, keyboardSemantic(dikE), 0, "Button 16"},
    {38, keyboardSemantic(dikH), 0, "System 0"},
    {39, keyboardSemantic(dikJ), 0, "System 1"},
    {40, keyboardSemantic(dikN), 0, "System 2"},
    {41, keyboardSemantic(dikM), 0, "System 3"},
    {10, keyboardSemantic(dikU), 0, "Init"},
    {11, keyboardSemantic(dikR), 0, "Reset"},
    {12, keyboardSemantic(dikT), 0, "Show About"},
    {13, keyboardSemantic(dikI), 0, "Zoom-in"},
    {14, keyboardSemantic(dikO), 0, "Zoom-out"},
    {16, keyboardSemantic(dikP), 0, "Reset View"},
    {17, keyboardSemantic(dikK), 0, "Turn Up"},
    {18, keyboardSemantic(dikL), 0, "Turn Down"},
    {19, keyboardSemantic(dikComma), 0, "Turn Left"},
    {20, keyboardSemantic(dikPeriod), 0, "Turn Right"},
    {15, keyboardSemantic(dikY), 0, "Y Force"},
};

namespace {

// One block per possible device; stateTaken[i] says whether statePool[i] is handed out.
InputDeviceState statePool[maxInputDevices];
bool stateTaken[maxInputDevices];

}  // namespace

// Returns the first free slot, reset to its defaults (hat axis centred, all else zero); null once
// all maxInputDevices slots are taken.
InputDeviceState* takeInputDeviceState() {
    for (int i = 0; i < maxInputDevices; ++i) {
        if (!stateTaken[i]) {
            stateTaken[i] = true;
            statePool[i] = InputDeviceState{};
            return &statePool[i];
        }
    }
    return nullptr;
}

// Compares against every slot's address, so a null or foreign pointer changes nothing and freeing
// twice is harmless.
void freeInputDeviceState(InputDeviceState* state) {
    for (int i = 0; i < maxInputDevices; ++i) {
        if (state == &statePool[i]) stateTaken[i] = false;
    }
}

void fillActionFormat(InputActionFormat& format) {
    format = InputActionFormat{};
    format.size = 328;
    format.actionSize = 40;
    format.dataSize = sizeof(InputDeviceState);
    format.actionCount = inputActionCount;
    format.actions = inputActionTable;
    format.actionMapGuid = actionMapApplicationGuid;
    format.genre = genre3dControl;
    format.bufferSize = 32;
    format.axisMin = -1000;
    format.axisMax = 1000;
    std::snprintf(format.actionMapName, sizeof format.actionMapName, "%s", "Quorv Game");
}

HRESULT setUpInput(GameApp& app, SDL_Window* window) {
    fillActionFormat(app.actionFormat);
    // The set is created only once; a later call reuses it and opens it again.
    if (!app.inputDevices) app.inputDevices = new InputDeviceSet;
    HRESULT result = app.inputDevices->open(window, nullptr, app.actionFormat, onInputDeviceFound, &app);
    return failed(result) ? result : S_OK;
}

void onInputDeviceFound(InputDevice& device, void*) { onInputDeviceAdded(device); }

HRESULT onInputDeviceAdded(InputDevice& device) {
    setInputDeviceDeadZone(device, inputDeadZone);
    // A device announced again keeps its block, zeroed, rather than losing it.
    if (device.state) {
        *device.state = InputDeviceState{};
    } else {
        // Null when the pool is exhausted; the device then has no block.
        device.state = takeInputDeviceState();
    }
    return S_OK;
}

void onConfigureDevicesDraw(void* surface, void* context) {
    // The screen draws over the last picture; the game's callback only says
    // to go on.
    if (context) static_cast<GameApp*>(context)->captureFrame(surface);
}

// Each listed device's block goes back to the pool and its pointer is nulled before the set is
// deleted; app.inputDevices is nulled so a second call returns at once.
void releaseInput(GameApp& app) {
    if (!app.inputDevices) return;
    InputDevice* devices = nullptr;
    int count = app.inputDevices->listDevices(devices);
    for (int i = 0; i < count; ++i) {
        freeInputDeviceState(devices[i].state);
        devices[i].state = nullptr;
    }
    delete app.inputDevices;
    app.inputDevices = nullptr;
}

void runInputConfiguration(GameApp& app) {
    app.menuRequests.configureInput = 0;
    if (!app.inputDevices) return;
    app.setPaused(true);
    InputDevice* devices = nullptr;
    int count = app.inputDevices->listDevices(devices);
    // With the pointers nulled, onInputDeviceAdded takes a fresh block from the pool for each
    // device the screen announces.
    for (int i = 0; i < count; ++i) {
        freeInputDeviceState(devices[i].state);
        devices[i].state = nullptr;
    }
    // Windowed, the screen gets no surface or draw callback; in full screen it draws over the
    // captured picture through onConfigureDevicesDraw with the app as context.
    if (app.windowed) {
        app.inputDevices->showConfiguration(configureEdit, nullptr, nullptr, nullptr);
    } else {
        app.inputDevices->showConfiguration(configureEdit, app.captureSurface, onConfigureDevicesDraw, &app);
    }
    app.setPaused(false);
}
