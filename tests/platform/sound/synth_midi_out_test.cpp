// The FluidSynth MIDI output: it opens without an audio device, refuses
// without a sound font, and plays what the game's start-up messages ask for:
// nothing audible until channel 1's volume comes up.

#include <SDL.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/synth_midi_out.h"

namespace {

float loudestSample(SynthMidiOut& synth, int frames) {
    std::vector<float> buffer(static_cast<size_t>(frames) * 2);
    float loudest = 0.0f;
    // Several blocks: a note takes a moment to sound.
    for (int block = 0; block < 8; ++block) {
        synth.render(buffer.data(), frames);
        for (float sample : buffer) loudest = std::fmax(loudest, std::fabs(sample));
    }
    return loudest;
}

struct DriverCase {
    const char* what;
    const char* driver;
};

class SynthDriverTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(SynthDriverTest, OpensAndIsSilentAfterTheStartMessagesAndSoundsOnceTheVolumeRises) {
    SDL_setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    SynthMidiOut synth;
    ASSERT_TRUE(synth.open());
    for (uint32_t message : {0x7DC0u, 0x7EC1u, 0x07B1u, 0x3F4691u}) synth.sendShortMessage(message);
    EXPECT_LT(loudestSample(synth, 1024), 1e-5f);  // far below hearing: the held note is at volume 0
    synth.sendShortMessage(0x6407B1);  // channel 1 volume 100
    EXPECT_GT(loudestSample(synth, 1024), 0.001f);
    synth.close();
    synth.close();  // twice is harmless
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
}

INSTANTIATE_TEST_SUITE_P(Synth, SynthDriverTest,
                         ::testing::Values(DriverCase{"Dummy", "dummy"}, DriverCase{"NoSuchDriver", "no_such_driver"}),
                         [](const ::testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.what); });

TEST(SynthMidiOut, WithoutTheSoundFontItDoesNotOpenAndRendersSilence) {
    SynthMidiOut synth("/nonexistent/none.sf2");
    EXPECT_FALSE(synth.open());
    synth.sendShortMessage(0x7F4090);
    float buffer[64] = {1.0f};
    synth.render(buffer, 32);
    for (float sample : buffer) EXPECT_EQ(sample, 0.0f);
}

}  // namespace
