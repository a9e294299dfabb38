#pragma once
// Game state that lives from the one-time initialisation to the final
// clean-up and that code without a GameApp at hand reaches: the main window,
// the MIDI output, the scene's light and fog colours, and the paths of the
// loaded model and land.
//
// The MIDI output is open exactly while `midiOut` is not null. It is opened
// at start-up when sound is on, and again by the Sound command; opening it
// sets up the two channels the game's sounds use.

#include <cstdint>

#include "app/game_folders.h"
#include "physics/math3d.h"
#include "render/camera_state.h"  // lightColor, fogColor

struct SDL_Window;
class MidiOut;

extern SDL_Window* mainWindow;
extern MidiOut* midiOut;  // the open MIDI output, or null

extern char modelFilePath[folderPathCapacity];
extern char modelFileName[folderPathCapacity];
extern char landFilePath[folderPathCapacity];
extern char landFileName[folderPathCapacity];

// The files the game starts with, in the Resources folder (and the
// scenario's, read from there too).
inline constexpr char defaultModelFileName[] = "Basic.txt";
inline constexpr char defaultScenarioFileName[] = "System.qvs";
inline constexpr char defaultLandFileName[] = "Land.x";

// Sent in this order whenever the output opens: channel 0 plays the
// helicopter (the engine note), channel 1 applause (the dust) with its
// volume at 0, holding one note for the whole run.
inline constexpr uint32_t startupMidiMessages[4] = {0x7DC0, 0x7EC1, 0x07B1, 0x3F4691};

// Opens the device and sends the start-up messages; `midiOut` is the device
// then. A device that refuses (or none) leaves `midiOut` null: the game runs
// without sound and says nothing.
bool openMidiOutput(MidiOut* device);
// Closes the open output, if any; `midiOut` := null.
void closeMidiOutput();
