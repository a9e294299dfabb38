// The game's action table and the input devices over the application's
// life: opened by the one-time initialisation, given their state blocks,
// renewed by the configuration screen and let go at the clean-up.

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "app/input_action_map.h"
#include "app_test_support.h"
#include "platform/input/dik_codes.h"

namespace fs = std::filesystem;

namespace {

// The ids must be unique, run from 1 to 41 and skip 8 and 9: 41 values less those two leaves
// exactly the 39 actions.
TEST(InputActionTable, ThirtyNineActionsWithTheirIdsAndDefaults) {
    std::set<uint32_t> ids;
    for (const InputAction& action : inputActionTable) {
        // insert returns false in .second for an id already seen, so each duplicate fails under
        // the name of the action that repeats it.
        EXPECT_TRUE(ids.insert(action.applicationValue).second) << action.name;
        EXPECT_EQ(action.flags, 0u);
    }
    EXPECT_EQ(ids.size(), 39u);
    EXPECT_EQ(*ids.begin(), 1u);
    EXPECT_EQ(*ids.rbegin(), 41u);
    EXPECT_EQ(ids.count(8), 0u);
    EXPECT_EQ(ids.count(9), 0u);

    // Each row pins one entry by its table index, so an action moved within the table fails even
    // if its id survives; key actions take their semantic from a shared base plus the key's code.
    const struct {
        int index;
        uint32_t id;
        uint32_t semantic;
        const char* name;
    } rows[] = {
        {0, 1, 0x24008201u, "Rotate left/right"},
        {6, 7, 0x24004601u, "HatSwitch"},
        {7, 21, 0x810004C8u, "Button 0"},
        {23, 37, 0x81000400u + dikE, "Button 16"},
        {27, 41, 0x81000400u + dikM, "System 3"},
        {28, 10, 0x81000400u + dikU, "Init"},
        {36, 19, 0x81000400u + dikComma, "Turn Left"},
        {38, 15, 0x81000400u + dikY, "Y Force"},
    };
    for (const auto& row : rows) {
        const InputAction& action = inputActionTable[row.index];
        EXPECT_EQ(action.applicationValue, row.id) << row.name;
        EXPECT_EQ(action.semantic, row.semantic) << row.name;
        EXPECT_STREQ(action.name, row.name);
    }
}

TEST(InputActionTable, FormatDescribesTheActionsAndTheDevices) {
    InputActionFormat format;
    fillActionFormat(format);
    EXPECT_EQ(format.size, 328u);
    EXPECT_EQ(format.actionSize, 40u);
    EXPECT_EQ(format.dataSize, 156u);
    EXPECT_EQ(format.actionCount, 39u);
    EXPECT_EQ(format.actions, inputActionTable);
    EXPECT_EQ(std::memcmp(&format.actionMapGuid, &actionMapApplicationGuid, sizeof actionMapApplicationGuid), 0);
    EXPECT_EQ(format.genre, 0x24000000u);
    EXPECT_EQ(format.bufferSize, 32u);
    EXPECT_EQ(format.axisMin, -1000);
    EXPECT_EQ(format.axisMax, 1000);
    EXPECT_STREQ(format.actionMapName, "Quorv Game");
}

class GameInputTest : public AppTest {
protected:
    // Flushing the SDL queue stops an event pushed by one test, such as the escape key below, from
    // reaching the next test.
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        AppTest::TearDown();
    }
};

TEST_F(GameInputTest, DevicesLiveFromTheInitialisationToTheCleanUp) {
    auto app = makeApp();
    EXPECT_EQ(app->inputDevices, nullptr);
    ASSERT_EQ(app->launch(), S_OK) << errorBox.lastText;
    ASSERT_NE(app->inputDevices, nullptr);
    InputDevice* devices = nullptr;
    int count = app->inputDevices->listDevices(devices);
    // At least two devices are needed, since the block check below compares devices[0] with
    // devices[1].
    ASSERT_GE(count, 2);
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(devices[i].state, nullptr) << devices[i].name;
        EXPECT_EQ(devices[i].deadZone, 500) << devices[i].name;
    }
    // No two devices share a block.
    EXPECT_NE(devices[0].state, devices[1].state);

    // A held key is forgotten by a pause.
    devices[0].state->keyDown[4] = 1;
    // Pausing clears every held key, so a key set before it reads 0 afterwards.
    app->setPaused(true);
    EXPECT_EQ(devices[0].state->keyDown[4], 0);
    app->setPaused(false);

    // Closing the main window is the clean-up that lets the devices go and nulls the pointer.
    app->closeMainWindow();
    EXPECT_EQ(app->inputDevices, nullptr);
    // Every block went back to the pool: a new run finds room for its devices.
    InputDeviceState* taken[maxInputDevices];
    // Every one of maxInputDevices takes must succeed and one more must fail, which shows the pool
    // is whole again; the blocks are freed afterwards so later tests start with a full pool.
    for (InputDeviceState*& state : taken) {
        state = takeInputDeviceState();
        EXPECT_NE(state, nullptr);
    }
    EXPECT_EQ(takeInputDeviceState(), nullptr);
    for (InputDeviceState* state : taken) freeInputDeviceState(state);
}

TEST_F(GameInputTest, ConfigurationScreenRenewsEveryBlockAndResumes) {
    auto app = makeApp();
    ASSERT_EQ(app->launch(), S_OK) << errorBox.lastText;
    InputDevice* devices = nullptr;
    int count = app->inputDevices->listDevices(devices);
    devices[0].state->keyDown[0] = 1;
    app->menuRequests.configureInput = 1;
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    // The escape key is queued before the screen runs, so the screen finds it at once and cancels.
    SDL_PushEvent(&escape);
    runInputConfiguration(*app);
    // After the run the request is cleared, the app is ready again and each device has a fresh
    // block with no held key.
    EXPECT_EQ(app->menuRequests.configureInput, 0);
    EXPECT_EQ(app->ready, 1);
    for (int i = 0; i < count; ++i) ASSERT_NE(devices[i].state, nullptr);
    EXPECT_EQ(devices[0].state->keyDown[0], 0);
    // Cancelled: nothing was kept in the settings folder.
    EXPECT_FALSE(fs::exists(root / "config" / "quorvellans" / "input.ini"));
    app->closeMainWindow();
}

}  // namespace
