#pragma once
// MIDI output: the game's sounds are General MIDI notes and controller
// changes sent as packed short messages (status in the low byte, then the
// two data bytes). MidiOut is the device the game opens once at start-up (and
// again when the player turns sound back on) and closes at the end.
//
// RecordingMidiOut is the test double: it keeps every message it was sent
// and can be told to refuse opening, as a machine without MIDI does.

#include <cstdint>

class MidiOut {
public:
    virtual ~MidiOut() = default;
    // True when the device is ready for messages.
    virtual bool open() = 0;
    // One short message; ignored while closed.
    virtual void sendShortMessage(uint32_t message) = 0;
    // Stops every note and lets go of the device; closing twice is harmless.
    virtual void close() = 0;
};

class RecordingMidiOut final : public MidiOut {
public:
    static constexpr int capacity = 256;

    bool open() override;
    void sendShortMessage(uint32_t message) override;
    void close() override;

    bool refuseOpen = false;  // open() fails
    bool isOpen = false;
    int openCount = 0;
    int closeCount = 0;
    // Messages sent while open, oldest first; beyond capacity they are counted only.
    uint32_t messages[capacity] = {};
    int messageCount = 0;
    // Called at every close, before the device lets go (null: nothing).
    void (*onClose)(void* context) = nullptr;
    void* onCloseContext = nullptr;
};
