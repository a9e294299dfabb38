// libFuzzer target for the BASIC interpreter: any bytes become the model's
// script text (cut to the text's capacity, NUL-ended) and run once on a
// small model, with every hook filled so the built-ins reach their data. A
// run must end (the statement and nesting limits) and stay inside its
// buffers whatever the text says.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../script/basic_test_model.h"
#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/world.h"
#include "script/basic_interpreter.h"
#include "script/script_console.h"
#include "script/script_hooks.h"

namespace {

ScriptMouse mouse;
int axes[analogAxisSlots] = {1, -2, 3, -4, 5, -6};
int hat = 4500;
int image[ccdImageSide * ccdImageSide];
float fieldOfView = 17.188734f;
ScriptPlayer players[2];
ScriptLocalStats localStats;

void loadModel() {
    TextScanner stream;
    stream.openMemory(basicTestModel, std::strlen(basicTestModel));
    parseModelFile(stream, false);
}

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    for (int i = 0; i < ccdImageSide * ccdImageSide; ++i) image[i] = i * 7 & 0x7FFF;
    players[0].id = 1;
    players[1].id = 2;
    players[1].chipCount = 27;
    std::strcpy(players[1].name, "Visitor");
    scriptHooks.mouse = &mouse;
    scriptHooks.analogAxes = axes;
    scriptHooks.hatValue = &hat;
    scriptHooks.ccdImage = image;
    scriptHooks.ccdFieldOfView = &fieldOfView;
    scriptHooks.readViewType = [] { return 5; };
    scriptHooks.setTargetChip = [](int) {};
    scriptHooks.drawLine3d = [](const Vec3&, const Vec3&, int) {};
    scriptHooks.drawLine2d = [](float, float, float, float, int) {};
    scriptHooks.playerCount = [] { return 2; };
    scriptHooks.localPlayerId = [] { return 1u; };
    scriptHooks.hostPlayerId = [] { return 2u; };
    scriptHooks.readPlayer = [](int k, ScriptPlayer& p) {
        p = players[k];
        return true;
    };
    scriptHooks.localStats = &localStats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    // A fresh model every time, so that cut-off chips and stepped variables
    // of one input do not leak into the next.
    loadModel();
    const size_t n = size < static_cast<size_t>(modelScriptCapacity - 1) ? size : modelScriptCapacity - 1;
    std::memcpy(modelScriptText, data, n);
    modelScriptText[n] = 0;
    runBasicScript();
    char line[600];
    formatBasicErrorLine(line, sizeof line);
    return 0;
}
