// libFuzzer target for the heads-up text: any bytes become the two consoles'
// output lines and error texts, the model script and its error position,
// the course name and the variable names, none of them necessarily
// terminated, and the whole text is drawn through the game's fonts on the
// recording device. Nothing may read past a buffer or crash.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/graphics/recording_render_device.h"
#include "render/device_hud_painter.h"
#include "render/hud_text.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    uint8_t next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    // Fills the buffer with a run of input bytes (its length from the input),
    // leaving the rest as it was: no terminator is added.
    void fill(char* buffer, size_t capacity) {
        size_t length = next() | (size_t(next()) << 8);
        if (length > capacity) length = capacity;
        if (length > size) length = size;
        std::memcpy(buffer, data, length);
        data += length;
        size -= length;
    }
};

struct Scene {
    RecordingRenderDevice device{640, 480};
    TextureFont hudFont{"Arial", 9, fontBold};
    TextureFont bigHudFont{"Arial", 16, fontBold};
    WideTextFont wideTextFont;
    std::unique_ptr<DeviceHudPainter> painter;
    Scene() {
        hudFont.buildGlyphTexture(&device);
        hudFont.acquireDeviceResources();
        bigHudFont.buildGlyphTexture(&device);
        bigHudFont.acquireDeviceResources();
        wideTextFont.create(&device);
        painter = std::make_unique<DeviceHudPainter>(
            HudDrawObjects{&device, nullptr, nullptr, &hudFont, &bigHudFont, &wideTextFont});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scene* scene = new Scene;
    Bytes in{data, size};
    // Fresh records with bytes that are not zero, so that a missing
    // terminator is not hidden by the zero fill.
    auto model = std::make_unique<ScriptConsole>();
    auto scenario = std::make_unique<ScriptConsole>();
    auto courses = std::make_unique<CourseRecord[]>(courseTableSize);
    auto variables = std::make_unique<ModelVariable[]>(4);
    auto script = std::make_unique<char[]>(64);
    std::memset(model.get(), 'm', sizeof(ScriptConsole));
    std::memset(scenario.get(), 's', sizeof(ScriptConsole));
    std::memset(courses.get(), 'c', sizeof(CourseRecord) * courseTableSize);
    std::memset(variables.get(), 'v', sizeof(ModelVariable) * 4);
    std::memset(script.get(), 'b', 64);

    const uint8_t flags = in.next();
    model->errorCode = static_cast<int8_t>(in.next());
    scenario->errorCode = static_cast<int8_t>(in.next());
    model->errorPosition = static_cast<int16_t>(in.next() | (in.next() << 8));
    for (int i = 0; i < SCRIPT_CONSOLE_LINES && in.size > 0; ++i) {
        in.fill(model->outputLines[i], SCRIPT_CONSOLE_LINE_SIZE);
        in.fill(scenario->outputLines[i], SCRIPT_CONSOLE_LINE_SIZE);
    }
    in.fill(model->errorText, SCRIPT_ERROR_TEXT_SIZE);
    in.fill(scenario->errorText, SCRIPT_ERROR_TEXT_SIZE);
    in.fill(script.get(), 64);
    const int course = 1 + in.next() % (courseTableSize - 1);
    in.fill(courses[course].name, courseNameCapacity);
    courses[course].checkpointCount = static_cast<int8_t>(in.next());
    for (int i = 0; i < 4; ++i) {
        in.fill(variables[i].name, variableNameCapacity);
        variables[i].display = in.next() & 1;
        const uint32_t bits = in.next() | (in.next() << 8) | (in.next() << 16) | (uint32_t(in.next()) << 24);
        std::memcpy(&variables[i].value, &bits, sizeof bits);  // NaN, infinities and FLT_MAX included
    }

    HudFrame frame;
    frame.modelConsole = model.get();
    frame.scenarioConsole = scenario.get();
    frame.modelScriptKind = (flags & 1) ? ScriptKind::lua : ScriptKind::basic;
    frame.modelScriptText = script.get();
    frame.scriptTextCapacity = 64;
    frame.courses = courses.get();
    frame.currentCourse = (flags & 2) ? course : static_cast<int8_t>(in.next());
    frame.courseTimer = static_cast<int16_t>(in.next() | (in.next() << 8));
    frame.startCountdown = static_cast<int8_t>(in.next());
    frame.nextCheckpoint = static_cast<int8_t>(in.next());
    frame.viewType = static_cast<int8_t>(in.next());
    frame.logState = in.next() % 4;
    frame.logFrame = static_cast<int16_t>(in.next() | (in.next() << 8));
    frame.variables = variables.get();
    frame.variableCount = (flags >> 2) % 5;
    frame.engineLoudness = static_cast<float>(static_cast<int16_t>(in.next() | (in.next() << 8))) * 100.0f;
    HudMemory state;
    scene->device.BeginScene();
    drawHudText(*scene->painter, frame, state);
    scene->device.EndScene();
    scene->device.clearLog();
    return 0;
}
