// Bindings of controls to actions: the defaults each kind of device gets,
// rebinding, and the bindings file with its damaged lines.

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/input/input_bindings.h"
#include "test_action_format.h"

namespace fs = std::filesystem;

namespace {

// Each helper builds an InputObject of one kind and narrows its index to uint16_t, so a scancode
// or SDL enum value becomes the object's index unchanged.
constexpr InputObject key(SDL_Scancode code) { return {InputObjectKind::key, static_cast<uint16_t>(code)}; }
constexpr InputObject axis(int index) { return {InputObjectKind::axis, static_cast<uint16_t>(index)}; }
constexpr InputObject hat(int index) { return {InputObjectKind::hat, static_cast<uint16_t>(index)}; }
constexpr InputObject button(int index) { return {InputObjectKind::button, static_cast<uint16_t>(index)}; }

::testing::AssertionResult bound(const InputBindings& bindings, int action, InputObject object) {
    // Reads the action's slot directly with no range check, so callers pass only indexes below
    // testActionCount.
    const InputObject& actual = bindings.objects[action];
    if (sameInputObject(actual, object)) return ::testing::AssertionSuccess();
    // On a mismatch, the kind is printed as a number along with the index, so the failure shows
    // what the action is actually bound to.
    return ::testing::AssertionFailure() << "action " << action << " has kind " << static_cast<int>(actual.kind)
                                         << " index " << actual.index;
}

// Keyboard defaults give keys to button actions and leave axis actions empty (InputObject{}). A
// game controller gets its left stick and hat 0 but no buttons for key actions. A joystick gets
// axes 0 and 1, and a mouse gets nothing.
TEST(InputBindings, EachKindOfDeviceStartsWithWhatSuitsItsControls) {
    const InputActionFormat format = makeTestFormat();
    InputBindings bindings;

    // One bindings object is reused for every kind, so makeDefaultBindings must overwrite each
    // slot. Button 0 holds UP after this call yet must read empty after the controller call below.
    makeDefaultBindings(InputDeviceKind::keyboard, format, bindings);
    EXPECT_TRUE(bound(bindings, testButton0, key(SDL_SCANCODE_UP)));
    EXPECT_TRUE(bound(bindings, testButton4, key(SDL_SCANCODE_Z)));
    EXPECT_TRUE(bound(bindings, testInit, key(SDL_SCANCODE_U)));
    EXPECT_TRUE(bound(bindings, testLateral, InputObject{}));

    makeDefaultBindings(InputDeviceKind::gameController, format, bindings);
    EXPECT_TRUE(bound(bindings, testLateral, axis(SDL_CONTROLLER_AXIS_LEFTX)));
    EXPECT_TRUE(bound(bindings, testMove, axis(SDL_CONTROLLER_AXIS_LEFTY)));
    EXPECT_TRUE(bound(bindings, testHat, hat(0)));
    EXPECT_TRUE(bound(bindings, testButton0, InputObject{}));

    makeDefaultBindings(InputDeviceKind::joystick, format, bindings);
    EXPECT_TRUE(bound(bindings, testLateral, axis(0)));
    EXPECT_TRUE(bound(bindings, testMove, axis(1)));

    makeDefaultBindings(InputDeviceKind::mouse, format, bindings);
    // Checked over every action index rather than a sample, because a mouse is expected to get no
    // default at all.
    for (int i = 0; i < testActionCount; ++i) EXPECT_TRUE(bound(bindings, i, InputObject{}));
}

TEST(InputBindings, ControlServesOneActionAndOnlyOneThatSuitsIt) {
    const InputActionFormat format = makeTestFormat();
    InputBindings bindings;
    makeDefaultBindings(InputDeviceKind::keyboard, format, bindings);
    // Z moves from Button 4 to Init; Button 4 is left without a key.
    EXPECT_TRUE(bindInputObject(InputDeviceKind::keyboard, format, bindings, testInit, key(SDL_SCANCODE_Z)));
    // The same key cannot serve two actions, so binding Z to Init clears it from Button 4.
    EXPECT_TRUE(bound(bindings, testInit, key(SDL_SCANCODE_Z)));
    EXPECT_TRUE(bound(bindings, testButton4, InputObject{}));
    // Keys never drive an axis, axes never a button, a mouse has no keys.
    EXPECT_FALSE(bindInputObject(InputDeviceKind::keyboard, format, bindings, testLateral, key(SDL_SCANCODE_A)));
    EXPECT_FALSE(bindInputObject(InputDeviceKind::joystick, format, bindings, testButton0, axis(2)));
    EXPECT_FALSE(bindInputObject(InputDeviceKind::mouse, format, bindings, testButton0, key(SDL_SCANCODE_A)));
    EXPECT_TRUE(bindInputObject(InputDeviceKind::mouse, format, bindings, testButton0, button(SDL_BUTTON_LEFT)));
    EXPECT_TRUE(bindInputObject(InputDeviceKind::joystick, format, bindings, testLateral, hat(1)));
    // hat(1) is accepted but hat(maxHatIndex) is refused, so a hat index must stay below
    // maxHatIndex.
    EXPECT_FALSE(bindInputObject(InputDeviceKind::joystick, format, bindings, testLateral, hat(maxHatIndex)));
    // testActionCount is one past the last action, so an out-of-range action is refused rather
    // than written.
    EXPECT_FALSE(bindInputObject(InputDeviceKind::keyboard, format, bindings, testActionCount, key(SDL_SCANCODE_A)));
}

// mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array. The config
// folders under root are never created here, so writing the bindings must create them. TearDown
// removes the whole tree.
class BindingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_bindings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        path = root / "config" / "quorvellans" / "input.ini";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    fs::path path;
};

TEST_F(BindingsFileTest, KeptBindingsComeBackOverTheDefaults) {
    const InputActionFormat format = makeTestFormat();
    BindingsFile file;
    // A missing file is not an error: the read succeeds with no devices.
    EXPECT_TRUE(readBindingsFile(path.c_str(), file));  // no file yet: empty
    EXPECT_EQ(file.deviceCount, 0);

    InputBindings keyboard;
    makeDefaultBindings(InputDeviceKind::keyboard, format, keyboard);
    bindInputObject(InputDeviceKind::keyboard, format, keyboard, testButton0, key(SDL_SCANCODE_W));
    // Binding the empty object clears Init. The comparison over all actions below proves that this
    // cleared slot survives the write and read, instead of the default U coming back.
    bindInputObject(InputDeviceKind::keyboard, format, keyboard, testInit, InputObject{});
    InputBindings pad;
    makeDefaultBindings(InputDeviceKind::gameController, format, pad);
    bindInputObject(InputDeviceKind::gameController, format, pad, testButton4, button(SDL_CONTROLLER_BUTTON_A));
    ASSERT_TRUE(storeBindings(file, "keyboard", format, keyboard));
    // Device names serve as the keys of the file; a name with a space is refused (see the third
    // file test).
    ASSERT_TRUE(storeBindings(file, "controller:0300abcd", format, pad));
    ASSERT_TRUE(writeBindingsFile(path.c_str(), file));

    BindingsFile again;
    ASSERT_TRUE(readBindingsFile(path.c_str(), again));
    EXPECT_EQ(again.deviceCount, 2);
    const StoredBindings* stored = findStoredBindings(again, "keyboard");
    ASSERT_NE(stored, nullptr);
    InputBindings restored;
    // Stored bindings are applied over fresh defaults, so actions the file leaves untouched keep
    // their default values. The check on testLateral below relies on this.
    makeDefaultBindings(InputDeviceKind::keyboard, format, restored);
    restoreBindings(*stored, InputDeviceKind::keyboard, format, restored);
    for (int i = 0; i < testActionCount; ++i) EXPECT_TRUE(bound(restored, i, keyboard.objects[i]));

    stored = findStoredBindings(again, "controller:0300abcd");
    ASSERT_NE(stored, nullptr);
    makeDefaultBindings(InputDeviceKind::gameController, format, restored);
    restoreBindings(*stored, InputDeviceKind::gameController, format, restored);
    EXPECT_TRUE(bound(restored, testButton4, button(SDL_CONTROLLER_BUTTON_A)));
    EXPECT_TRUE(bound(restored, testLateral, axis(SDL_CONTROLLER_AXIS_LEFTX)));
    // Looking up a name that was never stored yields nullptr, not an empty entry.
    EXPECT_EQ(findStoredBindings(again, "mouse"), nullptr);
}

TEST_F(BindingsFileTest, DamagedLinesAreSkippedAndTheRestHolds) {
    const InputActionFormat format = makeTestFormat();
    fs::create_directories(path.parent_path());
    // Each line gives a device name, an action's id from testActions (21 is Button 0, not index
    // 21), a kind and an index. Only three lines survive: 21 key 26, 10 key 29 despite its CR, and
    // 22 key 27 without a final newline. Every other line is dropped, including "1 key 4", which
    // is a key on the lateral axis.
    std::ofstream(path) << "# a comment\n"
                           "keyboard 21 key 26\n"           // Button 0 on W
                           "keyboard 22 key 99999\n"        // no such key
                           "keyboard 10 axis 0\n"           // an axis for a key action
                           "keyboard 1 key 4\n"             // a key for an axis action
                           "keyboard -5 key 4\n"
                           "keyboard 21\n"
                           "keyboard 22 wheel 1\n"
                           "keyboard 99 key 4\n"            // an action the game does not have
                           "\n"
                           "keyboard 10 key 29\r\n"         // Init on Z, written on another system
                           "keyboard " + std::string(300, 'x') + "\n"
                           "keyboard 22 key 27";            // Button 4 on X, no final line feed
    BindingsFile file;
    ASSERT_TRUE(readBindingsFile(path.c_str(), file));
    const StoredBindings* stored = findStoredBindings(file, "keyboard");
    ASSERT_NE(stored, nullptr);
    InputBindings restored;
    makeDefaultBindings(InputDeviceKind::keyboard, format, restored);
    restoreBindings(*stored, InputDeviceKind::keyboard, format, restored);
    EXPECT_TRUE(bound(restored, testButton0, key(SDL_SCANCODE_W)));
    EXPECT_TRUE(bound(restored, testInit, key(SDL_SCANCODE_Z)));
    EXPECT_TRUE(bound(restored, testButton4, key(SDL_SCANCODE_X)));
    // The only line naming action 1 was rejected, so the lateral axis keeps its empty keyboard
    // default.
    EXPECT_TRUE(bound(restored, testLateral, InputObject{}));
}

TEST_F(BindingsFileTest, FileIsReplacedWholeEvenThroughALinkAndAFolderIsNoFile) {
    const InputActionFormat format = makeTestFormat();
    BindingsFile file;
    InputBindings keyboard;
    makeDefaultBindings(InputDeviceKind::keyboard, format, keyboard);
    ASSERT_TRUE(storeBindings(file, "keyboard", format, keyboard));
    ASSERT_TRUE(writeBindingsFile(path.c_str(), file));
    // Written twice, so the second write must replace an existing file; the count below shows no
    // leftover file beside it.
    ASSERT_TRUE(writeBindingsFile(path.c_str(), file));
    // Only the file itself is left in its folder: no temporary beside it.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // A name containing a space is refused, since it could not be read back as a single token of a
    // line.
    EXPECT_FALSE(storeBindings(file, "two words", format, keyboard));

    fs::path folder = root / "folder";
    fs::create_directories(folder);
    // Unlike a missing path, a folder makes the read fail.
    EXPECT_FALSE(readBindingsFile(folder.c_str(), file));

    // A bindings file linked in from elsewhere is written there and stays a link.
    fs::path target = root / "kept.ini";
    // The real file moves to kept.ini and path becomes a link to it, so the next write must go
    // through the link.
    fs::rename(path, target);
    fs::create_symlink(target, path);
    bindInputObject(InputDeviceKind::keyboard, format, keyboard, testButton0, key(SDL_SCANCODE_W));
    ASSERT_TRUE(storeBindings(file, "keyboard", format, keyboard));
    ASSERT_TRUE(writeBindingsFile(path.c_str(), file));
    EXPECT_TRUE(fs::is_symlink(path));
    BindingsFile again;
    // Read through the target rather than the link, which proves the new content landed in
    // kept.ini itself.
    ASSERT_TRUE(readBindingsFile(target.c_str(), again));
    const StoredBindings* stored = findStoredBindings(again, "keyboard");
    ASSERT_NE(stored, nullptr);
    InputBindings restored;
    makeDefaultBindings(InputDeviceKind::keyboard, format, restored);
    restoreBindings(*stored, InputDeviceKind::keyboard, format, restored);
    EXPECT_TRUE(bound(restored, testButton0, key(SDL_SCANCODE_W)));
}

TEST(InputBindings, FileLivesBesideTheSettings) {
    // The value is copied at once, because a later setenv may overwrite the string that getenv
    // returned.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/qv-config", 1);
    char path[4096];
    ASSERT_TRUE(inputBindingsFilePath(path, sizeof path));
    // The file sits at $XDG_CONFIG_HOME/quorvellans/input.ini; with "/tmp/qv-config" that is the
    // path expected here.
    EXPECT_STREQ(path, "/tmp/qv-config/quorvellans/input.ini");
    // The variable is restored or removed afterwards, so later tests in the process see the
    // original environment.
    if (saved) {
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
