/*
 * Keeps each input device's bindings from the game's actions to the device's controls. Defaults
 * are chosen from each action's semantic, and bindInputObject changes one binding while keeping
 * each control on at most one action. The code also names controls for the configuration screen
 * and saves bindings to a small text file keyed by a one-word device identity. Data flows from
 * makeDefaultBindings or bindInputObject into InputBindings (indexed by action position), then
 * through storeBindings into a BindingsFile (keyed by application value), then to and from disk
 * with writeBindingsFile and readBindingsFile. restoreBindings maps the stored values back onto
 * the current format's positions, so reordered actions keep their controls and values no longer in
 * the format are skipped.
 */
#include "platform/input/input_bindings.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file_replace.h"
#include "common/text_scanner.h"
#include "platform/input/dik_codes.h"
#include "platform/settings/file_settings_store.h"

namespace {

// Key index 0 is SDL_SCANCODE_UNKNOWN, so it never counts as a key. For none, the index is
// ignored. The final false is reached only for a kind outside the enum.
bool indexFits(InputObject object) {
    switch (object.kind) {
    case InputObjectKind::key: return object.index > 0 && object.index < maxKeyIndex;
    case InputObjectKind::button: return object.index < maxButtonIndex;
    case InputObjectKind::axis: return object.index < maxAxisIndex;
    case InputObjectKind::hat: return object.index < maxHatIndex;
    case InputObjectKind::none: return true;
    }
    return false;
}

// The default control of an axis or hat semantic on a controller and on a
// plain joystick. Axes follow the usual order of a stick's axes (X, Y, Z,
// then the rotations); a pad puts the rotations on its right stick and the
// in/out and Z rotation on its triggers.
struct AxisDefault {
    uint32_t semantic;
    // An SDL_GameControllerAxis number when the device is a game controller.
    InputObject controller;
    // A raw joystick axis number, in the order X, Y, Z, RX, RY, RZ.
    InputObject joystick;
};

// Besides giving defaults, this table decides what counts as an axis action: a semantic added here
// is treated as an axis action by actionTakesAxis, so objectFitsAction will then take axes or hats
// for it instead of keys and buttons.
constexpr AxisDefault axisDefaults[] = {
    {semanticLateral, {InputObjectKind::axis, SDL_CONTROLLER_AXIS_LEFTX}, {InputObjectKind::axis, 0}},
    {semanticMove, {InputObjectKind::axis, SDL_CONTROLLER_AXIS_LEFTY}, {InputObjectKind::axis, 1}},
    {semanticInOut, {InputObjectKind::axis, SDL_CONTROLLER_AXIS_TRIGGERLEFT}, {InputObjectKind::axis, 2}},
    {semanticRotateX, {InputObjectKind::axis, SDL_CONTROLLER_AXIS_RIGHTX}, {InputObjectKind::axis, 3}},
    {semanticRotateY, {InputObjectKind::axis, SDL_CONTROLLER_AXIS_RIGHTY}, {InputObjectKind::axis, 4}},
    {semanticRotateZ, {InputObjectKind::axis, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}, {InputObjectKind::axis, 5}},
    {semanticHatSwitch, {InputObjectKind::hat, 0}, {InputObjectKind::hat, 0}},
};

// These words are the kind field of the bindings file, and objectKindFromWord matches against
// them. Changing a word makes lines in older files be dropped when read.
const char* objectKindWord(InputObjectKind kind) {
    switch (kind) {
    case InputObjectKind::key: return "key";
    case InputObjectKind::button: return "button";
    case InputObjectKind::axis: return "axis";
    case InputObjectKind::hat: return "hat";
    case InputObjectKind::none: return "none";
    }
    return "none";
}

// Inverse of objectKindWord, found by trying each kind in turn. An unknown word returns false, and
// takeBindingLine then drops the line.
bool objectKindFromWord(const char* word, InputObjectKind& kind) {
    const InputObjectKind kinds[] = {InputObjectKind::none, InputObjectKind::key, InputObjectKind::button,
                                     InputObjectKind::axis, InputObjectKind::hat};
    for (InputObjectKind k : kinds) {
        if (std::strcmp(word, objectKindWord(k)) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Returns -1 when no action carries the value. If two actions share a value, the lower position
// wins. Positions at or beyond maxInputActions are never searched.
int actionIndexOf(const InputActionFormat& format, uint32_t applicationValue) {
    for (uint32_t i = 0; i < format.actionCount && i < maxInputActions; ++i) {
        if (format.actions[i].applicationValue == applicationValue) return static_cast<int>(i);
    }
    return -1;
}

// Identities are single words: they stand first on a line.
bool isIdentityWord(const char* text) {
    // Empty identities are rejected, and so are identities that would not fit with their
    // terminator. A blank would split the identity into two words when read back, and a '#' could
    // turn the line into a comment.
    if (text[0] == '\0' || std::strlen(text) >= deviceIdentityCapacity) return false;
    for (const char* p = text; *p; ++p) {
        if (TextScanner::isBlank(static_cast<unsigned char>(*p)) || *p == '#') return false;
    }
    return true;
}

// One "<identity> <value> <kind> [<index>]" line into the table.
void takeBindingLine(BindingsFile& file, const char* line) {
    TextScanner scanner;
    scanner.openMemory(line, std::strlen(line));
    char identity[deviceIdentityCapacity + 1];
    char word[16];
    int value = 0;
    int index = 0;
    // A first word starting with '#' marks a comment line, such as the heading writeBindingsFile
    // puts first.
    if (!scanner.readWord(identity, sizeof identity) || identity[0] == '#' || !isIdentityWord(identity)) return;
    if (!scanner.readInt(value) || value < 0) return;
    if (!scanner.readWord(word, sizeof word)) return;
    InputObject object;
    if (!objectKindFromWord(word, object.kind)) return;
    // A none line carries no index. For other kinds, the index is bounded before the narrowing
    // cast, so 70000 is rejected instead of wrapping to 4464.
    if (object.kind != InputObjectKind::none) {
        if (!scanner.readInt(index) || index < 0 || index > 0xFFFF) return;
        object.index = static_cast<uint16_t>(index);
        if (!indexFits(object)) return;
    }
    StoredBindings* stored = nullptr;
    // Finds this identity's entry among the devices already read. New entries are added only when
    // none matches, so the table holds each identity once.
    for (int i = 0; i < file.deviceCount; ++i) {
        if (std::strcmp(file.devices[i].identity, identity) == 0) stored = &file.devices[i];
    }
    if (!stored) {
        // With the device table full, lines for new identities are dropped, but lines for devices
        // already in the table still apply.
        if (file.deviceCount >= storedDeviceCapacity) return;
        stored = &file.devices[file.deviceCount++];
        // isIdentityWord has checked that it fits.
        std::memcpy(stored->identity, identity, std::strlen(identity) + 1);
        stored->count = 0;
    }
    uint32_t applicationValue = static_cast<uint32_t>(value);
    for (int i = 0; i < stored->count; ++i) {
        if (stored->applicationValues[i] == applicationValue) {
            stored->objects[i] = object;  // a later line for the same action wins
            return;
        }
    }
    // Each device keeps at most maxInputActions distinct application values; lines beyond that are
    // dropped.
    if (stored->count >= maxInputActions) return;
    stored->applicationValues[stored->count] = applicationValue;
    stored->objects[stored->count] = object;
    ++stored->count;
}

}  // namespace

// Only the semantics of axisDefaults count, so keyboard semantics and any semantic the table does
// not list are not axis actions.
bool actionTakesAxis(uint32_t semantic) {
    for (const AxisDefault& entry : axisDefaults) {
        if (entry.semantic == semantic) return true;
    }
    return false;
}

// Binding to none is always allowed, since that is how an action is unbound. A keyboard takes only
// keys and a mouse only buttons, and neither takes axis actions. Controllers and joysticks take
// axes or hats for axis actions and buttons otherwise. For example, semanticHatSwitch with a
// joystick button gives false.
bool objectFitsAction(InputDeviceKind kind, InputObject object, uint32_t semantic) {
    if (object.kind == InputObjectKind::none) return true;
    if (!indexFits(object)) return false;
    bool axisAction = actionTakesAxis(semantic);
    switch (kind) {
    case InputDeviceKind::keyboard: return object.kind == InputObjectKind::key && !axisAction;
    case InputDeviceKind::mouse: return object.kind == InputObjectKind::button && !axisAction;
    case InputDeviceKind::gameController:
    case InputDeviceKind::joystick:
        if (axisAction) return object.kind == InputObjectKind::axis || object.kind == InputObjectKind::hat;
        return object.kind == InputObjectKind::button;
    }
    return false;
}

// Every action starts unbound. A mouse gets no defaults at all, and a keyboard action whose scan
// code has no SDL scancode stays unbound. On controllers and joysticks, only the semantics of
// axisDefaults get a control, chosen by the device kind.
void makeDefaultBindings(InputDeviceKind kind, const InputActionFormat& format, InputBindings& bindings) {
    bindings = InputBindings{};
    for (uint32_t i = 0; i < format.actionCount && i < maxInputActions; ++i) {
        uint32_t semantic = format.actions[i].semantic;
        InputObject object;
        if (kind == InputDeviceKind::keyboard && isKeyboardSemantic(semantic)) {
            int scancode = sdlScancodeFromDik(keyboardSemanticScanCode(semantic));
            if (scancode != SDL_SCANCODE_UNKNOWN) object = {InputObjectKind::key, static_cast<uint16_t>(scancode)};
        } else if (kind == InputDeviceKind::gameController || kind == InputDeviceKind::joystick) {
            for (const AxisDefault& entry : axisDefaults) {
                if (entry.semantic == semantic) {
                    object = kind == InputDeviceKind::gameController ? entry.controller : entry.joystick;
                }
            }
        }
        // The first action that claims a control keeps it.
        bool taken = false;
        // Compares only with earlier actions. If two actions both ask for
        // keyboardSemantic(dikSpace), the first gets Space and the second stays unbound.
        for (uint32_t j = 0; j < i; ++j) taken = taken || sameInputObject(bindings.objects[j], object);
        if (!taken) bindings.objects[i] = object;
    }
}

// Rejects a position outside both the format and maxInputActions, or a control that does not fit
// the action's semantic, without changing anything. Otherwise the control is first taken from
// every action holding it, so it ends up on this action alone. Binding none unbinds only this
// action.
bool bindInputObject(InputDeviceKind kind, const InputActionFormat& format, InputBindings& bindings,
                     int actionIndex, InputObject object) {
    if (actionIndex < 0 || actionIndex >= static_cast<int>(format.actionCount) || actionIndex >= maxInputActions) {
        return false;
    }
    if (!objectFitsAction(kind, object, format.actions[actionIndex].semantic)) return false;
    if (object.kind != InputObjectKind::none) {
        for (InputObject& other : bindings.objects) {
            if (sameInputObject(other, object)) other = InputObject{};
        }
    }
    bindings.objects[actionIndex] = object;
    return true;
}

// With capacity 0, nothing is written, not even a terminator.
void describeInputObject(InputDeviceKind kind, InputObject object, char* out, size_t capacity) {
    if (capacity == 0) return;
    switch (object.kind) {
    case InputObjectKind::none: std::snprintf(out, capacity, "%s", "-"); return;
    case InputObjectKind::key: {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(object.index));
        if (name && name[0]) {
            std::snprintf(out, capacity, "%s", name);
        } else {
            std::snprintf(out, capacity, "Key %d", object.index);
        }
        return;
    }
    case InputObjectKind::button:
        if (kind == InputDeviceKind::mouse) {
            // Indexed by SDL mouse button number: 1 left, 2 middle, 3 right, then the two extra
            // buttons. Slot 0 is outside the accepted range.
            const char* names[] = {"", "Left button", "Middle button", "Right button", "Button 4", "Button 5"};
            if (object.index >= 1 && object.index <= 5) {
                std::snprintf(out, capacity, "%s", names[object.index]);
                return;
            }
        } else if (kind == InputDeviceKind::gameController) {
            const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(object.index));
            if (name) {
                std::snprintf(out, capacity, "Button %s", name);
                return;
            }
        }
        std::snprintf(out, capacity, "Button %d", object.index);
        return;
    case InputObjectKind::axis:
        if (kind == InputDeviceKind::gameController) {
            // In the order of SDL_GameControllerAxis, so the index of a controller axis picks its
            // name directly.
            const char* names[] = {"Left stick X", "Left stick Y", "Right stick X", "Right stick Y",
                                   "Left trigger", "Right trigger"};
            if (object.index < 6) {
                std::snprintf(out, capacity, "%s", names[object.index]);
                return;
            }
        }
        std::snprintf(out, capacity, "Axis %d", object.index);
        return;
    case InputObjectKind::hat:
        // A controller has a single direction pad, so its hat index is not shown.
        if (kind == InputDeviceKind::gameController) {
            std::snprintf(out, capacity, "%s", "Direction pad");
        } else {
            std::snprintf(out, capacity, "Hat %d", object.index);
        }
        return;
    }
}

// ---- The file ---------------------------------------------------------------

bool readBindingsFile(const char* path, BindingsFile& file) {
    // The table is emptied first. A missing file counts as success with no stored bindings, while
    // any other stat failure or a path that is not a regular file fails.
    file.deviceCount = 0;
    struct stat info;
    if (stat(path, &info) != 0) return errno == ENOENT;
    if (!S_ISREG(info.st_mode)) return false;
    TextScanner scanner;
    if (!scanner.openFile(path)) return false;
    char line[256];
    bool lineStart = true;
    // A chunk is taken only when it starts a line and either ends with a newline or is the file's
    // last. When a chunk fills the buffer without a newline, lineStart stays false until a chunk
    // does end one, so every piece of that line is skipped.
    while (scanner.readLine(line, sizeof line)) {
        size_t length = std::strlen(line);
        bool complete = length > 0 && line[length - 1] == '\n';
        // An overlong line is no binding of ours: it is dropped whole.
        if (lineStart && (complete || scanner.atEnd())) takeBindingLine(file, line);
        lineStart = complete;
    }
    return true;
}

// All writes go to the replacement file. finishFileReplacement is told whether every write
// succeeded and decides the outcome. The lines use the same word order takeBindingLine reads, and
// the heading starts with '#' so the reader skips it.
bool writeBindingsFile(const char* path, const BindingsFile& file) {
    FileReplacement replacement;
    if (!path || !makeParentFolders(path) || !beginFileReplacement(path, replacement)) return false;
    std::FILE* out = replacement.file;
    bool ok = std::fprintf(out, "# Quorvellans input bindings: device, action, control\n") >= 0;
    for (int d = 0; d < file.deviceCount && ok; ++d) {
        const StoredBindings& stored = file.devices[d];
        for (int i = 0; i < stored.count && ok; ++i) {
            const InputObject& object = stored.objects[i];
            if (object.kind == InputObjectKind::none) {
                ok = std::fprintf(out, "%s %u none\n", stored.identity, stored.applicationValues[i]) >= 0;
            } else {
                ok = std::fprintf(out, "%s %u %s %u\n", stored.identity, stored.applicationValues[i],
                                  objectKindWord(object.kind), static_cast<unsigned>(object.index)) >= 0;
            }
        }
    }
    return finishFileReplacement(replacement, ok);
}

// Exact, case-sensitive match of the identity. Returns null when the device has no stored entry.
const StoredBindings* findStoredBindings(const BindingsFile& file, const char* identity) {
    for (int i = 0; i < file.deviceCount; ++i) {
        if (std::strcmp(file.devices[i].identity, identity) == 0) return &file.devices[i];
    }
    return nullptr;
}

// The identity must pass the same word check the reader applies, or the saved line could not be
// read back. An existing entry is rewritten whole, so values for actions absent from this format
// are forgotten. A full device table returns false.
bool storeBindings(BindingsFile& file, const char* identity, const InputActionFormat& format,
                   const InputBindings& bindings) {
    if (!isIdentityWord(identity)) return false;
    // The BindingsFile itself is not const, so casting the found pointer back is legal.
    StoredBindings* stored = const_cast<StoredBindings*>(findStoredBindings(file, identity));
    if (!stored) {
        if (file.deviceCount >= storedDeviceCapacity) return false;
        stored = &file.devices[file.deviceCount++];
        std::snprintf(stored->identity, sizeof stored->identity, "%s", identity);
    }
    stored->count = 0;
    for (uint32_t i = 0; i < format.actionCount && i < maxInputActions; ++i) {
        stored->applicationValues[stored->count] = format.actions[i].applicationValue;
        stored->objects[stored->count] = bindings.objects[i];
        ++stored->count;
    }
    return true;
}

// Actions whose values are not stored keep whatever the bindings already held, such as the
// defaults. Going through bindInputObject means stored controls that no longer fit are skipped. A
// later entry that claims an already-used control takes it from the earlier action.
void restoreBindings(const StoredBindings& stored, InputDeviceKind kind, const InputActionFormat& format,
                     InputBindings& bindings) {
    for (int i = 0; i < stored.count && i < maxInputActions; ++i) {
        int actionIndex = actionIndexOf(format, stored.applicationValues[i]);
        if (actionIndex >= 0) bindInputObject(kind, format, bindings, actionIndex, stored.objects[i]);
    }
}

// Same folder as the settings file, with the name input.ini. For example, "<folder>/<settings
// file>" becomes "<folder>/input.ini".
bool inputBindingsFilePath(char* out, size_t capacity) {
    if (!settingsFilePath(out, capacity)) return false;
    char* lastSlash = std::strrchr(out, '/');
    if (!lastSlash) return false;
    size_t folderLength = static_cast<size_t>(lastSlash - out) + 1;
    const char name[] = "input.ini";
    // sizeof name counts the terminator, so the folder part plus ten bytes must fit. A path with
    // no '/' fails earlier.
    if (folderLength + sizeof name > capacity) return false;
    std::memcpy(lastSlash + 1, name, sizeof name);
    return true;
}
