// The whole game's frame, soaked: random keys (model keys, system buttons and
// every action), model reloads and openings of every sample model (Car,
// Plane, Tank, Chips100, Basic), lands opened, the scenario's mode key, logs
// recorded, played, saved and loaded, frame after frame. The frames must all
// run, no error box may open (but the notice that a cut-short recording left
// nothing to save), every log saved must load back and play, and under the
// sanitizers nothing may be found.
//
// CTest runs a short soak; QV_SOAK_FRAMES sets the length of a long one:
//   QV_SOAK_FRAMES=10000 build/sanitize/test_app --gtest_filter='SoakTest.*'

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "harness/game_harness.h"
#include "model/log_buffer.h"
#include "platform/gui/file_chooser.h"

namespace {

// Answers every file request with the path it holds; an empty one cancels.
class NextFileChooser final : public FileChooser {
public:
    std::string next;
    bool chooseFile(const FileChooserRequest&, char* path, size_t capacity) override {
        if (next.empty() || next.size() >= capacity) return false;
        std::memcpy(path, next.c_str(), next.size() + 1);
        return true;
    }
};

int soakFrames() {
    const char* text = std::getenv("QV_SOAK_FRAMES");
    const int frames = text ? std::atoi(text) : 0;
    return frames > 0 ? frames : 250;
}

// Keys the action map binds: the 17 model keys, the four system buttons and
// the eleven actions.
const SDL_Scancode soakKeys[] = {
    SDL_SCANCODE_UP,    SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT,  SDL_SCANCODE_Z, SDL_SCANCODE_X,
    SDL_SCANCODE_C,     SDL_SCANCODE_A,    SDL_SCANCODE_S,     SDL_SCANCODE_D,      SDL_SCANCODE_V, SDL_SCANCODE_B,
    SDL_SCANCODE_F,     SDL_SCANCODE_G,    SDL_SCANCODE_Q,     SDL_SCANCODE_W,      SDL_SCANCODE_E, SDL_SCANCODE_H,
    SDL_SCANCODE_J,     SDL_SCANCODE_N,    SDL_SCANCODE_M,     SDL_SCANCODE_U,      SDL_SCANCODE_R, SDL_SCANCODE_T,
    SDL_SCANCODE_I,     SDL_SCANCODE_O,    SDL_SCANCODE_P,     SDL_SCANCODE_K,      SDL_SCANCODE_L, SDL_SCANCODE_COMMA,
    SDL_SCANCODE_PERIOD, SDL_SCANCODE_Y,
};
constexpr int soakKeyCount = sizeof soakKeys / sizeof soakKeys[0];

class SoakTest : public GameHarness {};

TEST_F(SoakTest, RandomKeysReloadsAndLogsRunFrameAfterFrame) {
    const char* models[] = {"Car.txt", "Plane.txt", "Tank.txt", "Chips100.txt"};
    for (const char* name : models) {
        harness::writeWhole(data() / name, harness::readWhole(harness::repositoryFile((std::string("Data/") + name).c_str())));
    }
    harness::writeWhole(data() / "Land.x", harness::readWhole(harness::repositoryFile("Data/Land.x")));
    useRecordingDevice();
    ASSERT_TRUE(startGame()) << errorBox.lastText;
    NextFileChooser chooser;
    app->fileChooser = &chooser;
    const auto command = [&](int id) { app->sendMessage(WindowMessageKind::command, id); };
    const std::string logPath = (data() / "soak.qvl").string();

    const auto modelPath = [&](unsigned k) {
        return k < 4 ? (data() / models[k]).string() : (resources() / "Basic.txt").string();
    };

    std::mt19937 random(40);  // the soak's own draws: the game's generator is left to the game
    bool held[soakKeyCount] = {};
    const auto releaseAll = [&] {
        for (int k = 0; k < soakKeyCount; ++k) {
            if (held[k]) release(soakKeys[k]);
            held[k] = false;
        }
    };
    int nextRequest = 30;
    int request = 0;
    int loadsAsked = 0;
    int loadsPlayed = 0;
    int watchFrame = -1;  // the frame after which a loaded log must be playing
    const int total = soakFrames();
    for (int frame = 0; frame < total; ++frame) {
        const int boxes = errorBox.shownCount;
        // A key changes now and then; Init and Reset are held only briefly.
        // While a loaded log starts, the keys rest: a model key ends a playback.
        for (int k = 0; k < soakKeyCount && frame > watchFrame; ++k) {
            const bool restart = soakKeys[k] == SDL_SCANCODE_U || soakKeys[k] == SDL_SCANCODE_R;
            if (random() % (restart ? 400 : 40) != 0 && !(held[k] && restart)) continue;
            held[k] = !held[k];
            if (held[k]) {
                press(soakKeys[k]);
            } else {
                release(soakKeys[k]);
            }
        }
        // Every so often the next of the menus' requests, in a round that
        // records, saves and loads a log, opens a model and a land and
        // reloads the model; its models and lands are drawn at random.
        if (frame == nextRequest) {
            nextRequest += 5 + static_cast<int>(random() % 20);
            switch (request++ % 9) {
            case 0: command(40040); break;  // Record
            case 1:
                std::filesystem::remove(logPath);
                chooser.next = logPath;
                command(40060);  // Save Log
                break;
            case 2:
                // What was just saved, unless the recording was cut short
                // before a frame of it was kept.
                if (!std::filesystem::exists(logPath)) break;
                chooser.next = logPath;
                command(40061);  // Load Log: it plays
                ++loadsAsked;
                releaseAll();
                watchFrame = frame + 1;  // loaded in this frame, played from the next
                break;
            case 3: command(40041); break;  // Stop
            case 4:
                chooser.next = modelPath(random() % 5);
                command(40014);  // Open Chips
                break;
            case 5: command(40042); break;  // Play what was last recorded or loaded
            case 6:
                chooser.next = random() % 2 ? (data() / "Land.x").string() : (resources() / "Land.x").string();
                command(40019);  // Open Land
                break;
            case 7: command(40029); break;  // Reload Chips
            default: command(40144); break;  // F1: the scenario's mode
            }
        }
        frames(1);
        if (HasFatalFailure()) return;
        recording->clearLog();
        if (errorBox.shownCount != boxes && std::strcmp(errorBox.lastText, "No Log-Data!") != 0) {
            ADD_FAILURE() << "frame " << frame << ": an error box: " << errorBox.lastText;
        }
        if (frame == watchFrame) {
            if (logBuffer.logState == LogState::playing) {
                ++loadsPlayed;
            } else {
                ADD_FAILURE() << "frame " << frame << ": the log saved and loaded does not play";
            }
        }
    }
    releaseAll();
    frames(1);
    EXPECT_GT(chipTableCount, 0);
    EXPECT_GT(loadsPlayed, 0);
    EXPECT_EQ(loadsPlayed, loadsAsked);
}

}  // namespace
