#pragma once
// The chip drives of a frame: what turns the chips' parameters (set by keys
// and scripts in the previous frame) into forces, shots and smoke before the
// physics step integrates them, and the two sounds that follow from them.
//
//   driveChips      cut-off bodies' power running down, wheel torques, ARM
//                   guns firing bullets, jet thrust and exhaust; it adds up
//                   the engine loudness of the frame
//   playEngineNote  after the drives: the engine note on the MIDI output
//   playHitSound    after the physics step: a drum hit when the first
//                   model's core touched something hard
//
// The parts this stage needs from above and beside it arrive as plain
// function pointers in the records below, so that the stage runs in tests
// without a window, a land or a synthesizer:
//   - the aim of a gun is a ray against the visible land mesh
//     (`ChipDriveInputs::aimAtLand`; null means no land is loaded);
//   - sounds go out as MIDI short messages (`SoundOutput::send`; null means
//     no MIDI output is open, and nothing is sent).

#include <cstdint>

#include "physics/math3d.h"

struct Chip;

// The distance from origin along the unit direction to the first face of the
// visible land, written to distance; false when the ray meets nothing.
using LandRayTest = bool (*)(const Vec3& origin, const Vec3& direction, float& distance);

// One MIDI short message: status in the low byte, then the two data bytes.
using MidiShortMessageSender = void (*)(uint32_t message);

struct ChipDriveInputs {
    Chip* const* chips = nullptr;  // the model's chip table; entry 0 is the first model's core
    int chipCount = 0;
    bool wheelTorqueRule = true;   // the wheel-torque rule: wheels are driven
    bool jetRule = true;           // the jet rule: jets push and count as noise
    int tickCounter = 0;           // frames since the model's reset: guns wait five seconds
    float substepTime = 0;         // the world's substep time: turns a chip's velocity into motion per frame
    LandRayTest aimAtLand = nullptr;
};

struct SoundOutput {
    MidiShortMessageSender send = nullptr;  // the open MIDI output; null when none is open
    int soundEnabled = 1;                   // the sound switch of the settings
};

// What the sound stages remember from frame to frame.
struct ChipSoundState {
    float engineLoudness = 0;  // this frame's sum of the drive magnitudes; read by the loudness meter too
    int engineNoteOn = 0;      // 1 while the engine note sounds
    int hitSoundHold = 0;      // frames until the next hit sound may play
};

// The range of a shot that meets no land: the bullet dies of its energy first.
inline constexpr float unlimitedShotRange = 100000.0f;
// The most exhaust particles one jet makes in a frame: the explosion pool's
// size. More would only overwrite the same frame's own particles.
inline constexpr int maxExhaustParticles = 2000;

// MIDI messages of the two sounds (status, key, velocity from low byte up).
inline constexpr uint32_t engineNoteStart = 0x1F5090;  // channel 0, key 80, velocity 31
inline constexpr uint32_t engineNoteStop = 0x5090;     // the same key at velocity 0
inline constexpr uint32_t hitDrum = 0x2399;            // channel 9, key 35 (bass drum); velocity added
inline constexpr uint32_t hitCymbal = 0x2A99;          // channel 9, key 42 (closed hi-hat); velocity added

// The drive stage over every chip of the table; returns the frame's engine
// loudness (the sum of the drive magnitudes).
float driveChips(const ChipDriveInputs& in);

// The drive stage, storing the loudness in the sound state.
inline void driveChips(const ChipDriveInputs& in, ChipSoundState& sound) { sound.engineLoudness = driveChips(in); }

// The exhaust particles of one jet this frame ((|P| + 7900) / 8000 of them,
// capped at maxExhaustParticles); 0 below a power of 100.
int exhaustParticleCount(float power);

// The engine note: starts once when the loudness rises above 0.1, and is
// stopped by a velocity-0 note in every quieter frame.
void playEngineNote(ChipSoundState& state, const SoundOutput& out);

// Ends a sounding engine note at once, for when the sound is switched off or
// the world stops stepping (no frame would end it then); the next loud frame
// starts it again.
void silenceEngineNote(ChipSoundState& state, const SoundOutput& out);

// The hit sound from the first model's core (chips[0]): at most every other
// frame, louder for harder contacts, nothing for soft ones.
void playHitSound(ChipSoundState& state, Chip* const* chips, int chipCount, const SoundOutput& out);
