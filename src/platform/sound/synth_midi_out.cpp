/*
 * Plays the game's MIDI through FluidSynth, with SDL pulling the rendered samples. open builds the
 * settings, the synthesiser and the sound font in that order, then tries to start an SDL audio
 * device whose callback calls render on this object. sendShortMessage unpacks each packed message
 * into the matching FluidSynth call. close tears everything down, device first, and the destructor
 * calls it.
 */
#include "platform/sound/synth_midi_out.h"

#include <SDL.h>
#include <fluidsynth.h>

#include <cstring>

namespace {

void renderCallback(void* userData, Uint8* stream, int length) {
    auto* synth = static_cast<SynthMidiOut*>(userData);
    // SDL gives the buffer length in bytes, and a stereo float frame is 8 bytes, so 8192 bytes are
    // 1024 frames.
    synth->render(reinterpret_cast<float*>(stream), length / static_cast<int>(2 * sizeof(float)));
}

// FluidSynth reports a missing font and the like on its own; the game says
// nothing of it, it simply runs without sound.
void quietLog(int, const char*, void*) {}

}  // namespace

SynthMidiOut::SynthMidiOut(const char* soundFontPath) {
    // A null path is taken as empty. strncpy leaves no terminator when it truncates, so the last
    // byte is set by hand.
    std::strncpy(soundFontPath_, soundFontPath ? soundFontPath : "", sizeof soundFontPath_ - 1);
    soundFontPath_[sizeof soundFontPath_ - 1] = '\0';
}

SynthMidiOut::~SynthMidiOut() { close(); }

bool SynthMidiOut::open() {
    // When already open, nothing is rebuilt.
    if (synth_) return true;
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, quietLog, nullptr);
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    fluid_settings_setnum(settings_, "synth.sample-rate", synthSampleRate);
    synth_ = new_fluid_synth(settings_);
    // close frees what was made so far, so a later open starts from nothing.
    if (!synth_ || fluid_synth_sfload(synth_, soundFontPath_, 1) == FLUID_FAILED) {
        close();
        return false;
    }
    // Without a device the synthesiser still takes messages; nothing plays.
    audioStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (audioStarted_) {
        SDL_AudioSpec want{};
        want.freq = synthSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = renderCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        // Unpausing starts the callbacks. When no device opens, open still succeeds.
        if (audioDevice_ != 0) SDL_PauseAudioDevice(audioDevice_, 0);
    }
    return true;
}

void SynthMidiOut::sendShortMessage(uint32_t message) {
    if (!synth_) return;
    // Example: 0x403C90 gives status 0x90 (note on, channel 0), note 0x3C and velocity 0x40.
    int status = static_cast<int>(message & 0xFF);
    int channel = status & 0x0F;
    int first = static_cast<int>((message >> 8) & 0x7F);
    int second = static_cast<int>((message >> 16) & 0x7F);
    switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(synth_, channel, first); break;
        case 0x90: fluid_synth_noteon(synth_, channel, first, second); break;
        case 0xA0: fluid_synth_key_pressure(synth_, channel, first, second); break;
        case 0xB0: fluid_synth_cc(synth_, channel, first, second); break;
        case 0xC0: fluid_synth_program_change(synth_, channel, first); break;
        case 0xD0: fluid_synth_channel_pressure(synth_, channel, first); break;
        // The two 7-bit bytes make a 14-bit bend, low byte first: first 0 and second 0x40 give
        // 8192.
        case 0xE0: fluid_synth_pitch_bend(synth_, channel, first | (second << 7)); break;
        default: break;  // system messages: nothing the game sends
    }
}

void SynthMidiOut::render(float* out, int frames) {
    if (frames <= 0) return;
    if (!synth_) {
        std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
        return;
    }
    // Left goes to out[0] and right to out[1], each stepping 2 floats, which interleaves the
    // frames.
    fluid_synth_write_float(synth_, frames, out, 0, 2, out, 1, 2);
}

void SynthMidiOut::close() {
    // The callback stops before the synthesiser it reads goes.
    if (audioDevice_ != 0) {
        SDL_CloseAudioDevice(audioDevice_);
        audioDevice_ = 0;
    }
    // The audio subsystem is quit only when this object's open started it.
    if (audioStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted_ = false;
    }
    if (synth_) {
        delete_fluid_synth(synth_);
        synth_ = nullptr;
    }
    if (settings_) {
        delete_fluid_settings(settings_);
        settings_ = nullptr;
    }
}
