#pragma once
// MIDI output through a software synthesiser: FluidSynth with a General MIDI
// sound font, its samples rendered in SDL's audio callback. A machine with no
// audio device still opens (the synthesiser runs and nothing is heard); a
// missing or unreadable sound font makes open fail, and the game then runs
// without sound.

#include <cstdint>

#include "platform/sound/midi_out.h"

inline constexpr char defaultSoundFontPath[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline constexpr int synthSampleRate = 44100;

struct _fluid_hashtable_t;
struct _fluid_synth_t;

class SynthMidiOut final : public MidiOut {
public:
    explicit SynthMidiOut(const char* soundFontPath = defaultSoundFontPath);
    ~SynthMidiOut() override;
    SynthMidiOut(const SynthMidiOut&) = delete;
    SynthMidiOut& operator=(const SynthMidiOut&) = delete;

    bool open() override;
    void sendShortMessage(uint32_t message) override;
    void close() override;

    // Renders `frames` stereo frames (interleaved floats) as the audio
    // callback does; silence while closed. For the callback and for tests.
    void render(float* out, int frames);
    // True while an SDL audio device plays the synthesiser.
    bool hasAudioDevice() const { return audioDevice_ != 0; }

private:
    char soundFontPath_[512];
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    uint32_t audioDevice_ = 0;
    bool audioStarted_ = false;
};
