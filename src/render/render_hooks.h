#pragma once
// What the drawing reads from the application above it: the log state, the
// engine's loudness, the About overlay, sound, the scenario's mode request and
// the View menu's marks. The application fills the record at start-up
// (connectGameHooks); an empty slot reads as neutral: idle, 0, off, nothing
// requested, no mark set.
//
// The rules (common/regulation_flags.h) and the course state
// (model/course_state.h) sit below the drawing and are read directly.

#include <cstdint>

struct RenderHooks {
    // The log: 0 idle, 1 recording, 2 playing; and the frame it stands at.
    int (*logState)() = nullptr;
    int (*logFrame)() = nullptr;
    // This frame's sum of the drive magnitudes (the engine meter).
    float (*engineLoudness)() = nullptr;
    // The title overlay of the About command is asked for.
    bool (*aboutOverlayShown)() = nullptr;
    // Sound is on and a MIDI output is open; a short MIDI message to it.
    bool (*soundOn)() = nullptr;
    void (*sendMidiMessage)(uint32_t message) = nullptr;
    // The scenario's "OnMode" was asked for by the menu; clearing it once
    // served.
    bool (*scenarioModeRequested)() = nullptr;
    void (*clearScenarioModeRequest)() = nullptr;
    // Sets or clears a main-menu item's check mark.
    void (*checkMenuItem)(int itemId, bool checked) = nullptr;
};

extern RenderHooks renderHooks;

// The neutral readings of the empty slots.
inline int hookLogState() { return renderHooks.logState ? renderHooks.logState() : 0; }
inline int hookLogFrame() { return renderHooks.logFrame ? renderHooks.logFrame() : 0; }
inline float hookEngineLoudness() { return renderHooks.engineLoudness ? renderHooks.engineLoudness() : 0.0f; }
inline bool hookAboutOverlayShown() { return renderHooks.aboutOverlayShown && renderHooks.aboutOverlayShown(); }
inline bool hookSoundOn() { return renderHooks.soundOn && renderHooks.soundOn(); }
inline void hookSendMidiMessage(uint32_t message) {
    if (renderHooks.sendMidiMessage) renderHooks.sendMidiMessage(message);
}
inline bool hookScenarioModeRequested() {
    return renderHooks.scenarioModeRequested && renderHooks.scenarioModeRequested();
}
inline void hookClearScenarioModeRequest() {
    if (renderHooks.clearScenarioModeRequest) renderHooks.clearScenarioModeRequest();
}
inline void hookCheckMenuItem(int itemId, bool checked) {
    if (renderHooks.checkMenuItem) renderHooks.checkMenuItem(itemId, checked);
}
