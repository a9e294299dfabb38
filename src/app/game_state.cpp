/*
 * Defines the window, MIDI and file-path globals, and keeps midiOut pointing at a device only
 * between a successful open and closeMidiOutput.
 */
#include "app/game_state.h"

#include "platform/sound/midi_out.h"

SDL_Window* mainWindow = nullptr;
MidiOut* midiOut = nullptr;

char modelFilePath[folderPathCapacity] = {};
char modelFileName[folderPathCapacity] = {};
char landFilePath[folderPathCapacity] = {};
char landFileName[folderPathCapacity] = {};

bool openMidiOutput(MidiOut* device) {
    midiOut = nullptr;
    if (!device || !device->open()) return false;
    midiOut = device;
    for (uint32_t message : startupMidiMessages) midiOut->sendShortMessage(message);
    return true;
}

void closeMidiOutput() {
    if (!midiOut) return;
    midiOut->close();
    midiOut = nullptr;
}
