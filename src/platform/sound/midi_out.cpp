/*
 * Records the game's output: opens are counted or refused, messages sent while open are stored up
 * to capacity and counted beyond it, and close calls the hook first.
 */
#include "platform/sound/midi_out.h"

bool RecordingMidiOut::open() {
    if (refuseOpen) return false;
    isOpen = true;
    ++openCount;
    return true;
}

void RecordingMidiOut::sendShortMessage(uint32_t message) {
    if (!isOpen) return;
    if (messageCount < capacity) messages[messageCount] = message;
    ++messageCount;
}

void RecordingMidiOut::close() {
    if (!isOpen) return;
    if (onClose) onClose(onCloseContext);
    isOpen = false;
    ++closeCount;
}
