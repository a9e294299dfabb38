#include "model/model_reader.h"

#include <cstdint>
#include <cstring>

#include "model/chip_factory.h"
#include "model/model_error.h"
#include "model/model_hooks.h"
#include "model/model_tokenizer.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"

char modelScriptText[modelScriptCapacity];
ScriptKind modelScriptKind = ScriptKind::none;

namespace {

// Chips the file has asked for so far in this pass, reset by parseModelFile.
// Both passes count, so that the check pass refuses what the real pass could
// not build. The count also bounds how deep chip lists can nest (every level
// needs a chip above it), so that a file of nested chips cannot exhaust the
// stack of the check pass, which creates nothing.
int chipsInFile = 0;
// Variables the file declares in this pass: VAL entries and, counted by the
// check pass, which builds none, the NAME attributes that make automatic
// ones. The log reader sizes a log's value list by them before any model is
// built.
int valEntriesInFile = 0;
int namesInFile = 0;

bool is(const char* text, const char* word) { return std::strcmp(text, word) == 0; }

// How a direction joins a chip to its parent: the model file's DIR code, the
// parent's side bit, the anchors in parent and child, the hinge axis and the
// outward vector (the axis of TRIMs), and which six of the nine panel points
// still face outwards (the three on the joined edge are left out).
struct Direction {
    int dir;
    int sideBit;
    Vec3 anchorInParent;
    Vec3 anchorInChild;
    Vec3 hingeAxis;
    Vec3 outward;
    int keptPoints[6];
};

const Direction north{ChipDir::north, 1, {0, 0, -0.3f}, {0, 0, 0.3f}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 2, 5, 6, 8}};
const Direction east{ChipDir::east, 2, {-0.3f, 0, 0}, {0.3f, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 1, 3, 6, 7, 8}};
const Direction west{ChipDir::west, 4, {0.3f, 0, 0}, {-0.3f, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 3, 1, 4, 5, 8}};
const Direction south{ChipDir::south, 8, {0, 0, 0.3f}, {0, 0, -0.3f}, {1, 0, 0}, {0, 0, -1}, {3, 2, 0, 4, 7, 8}};
// No direction: placed as north, but no side is marked as taken.
const Direction noDirection{ChipDir::north, 0, {0, 0, -0.3f}, {0, 0, 0.3f}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 2, 5, 6, 8}};

const Direction* directionOf(char letter) {
    switch (letter) {
    case 'N': return &north;
    case 'E': return &east;
    case 'W': return &west;
    case 'S': return &south;
    default: return nullptr;
    }
}

struct ChipWord {
    const char* word;
    int type;
};

constexpr ChipWord chipWords[] = {
    {"CORE", ChipType::core},     {"CHIP", ChipType::chip},       {"FRAME", ChipType::frame},
    {"WEIGHT", ChipType::weight}, {"COWL", ChipType::cowl},       {"ARM", ChipType::arm},
    {"JET", ChipType::jet},       {"RUDDER", ChipType::rudder},   {"RUDDERF", ChipType::rudderF},
    {"TRIM", ChipType::trim},     {"TRIMF", ChipType::trimF},     {"WHEEL", ChipType::wheel},
    {"RLW", ChipType::rlw},
};

int chipTypeOf(const char* word) {
    for (const ChipWord& entry : chipWords) {
        if (is(word, entry.word)) return entry.type;
    }
    return -1;
}

// The number tokens of a model are nearly all short decimals ("0.8", "15",
// "16711680"). When the digits make a whole number below 2^24 and at most
// ten of them follow the point, the token's value is that whole number
// divided by a power of ten, both exact floats, and one correctly rounded
// float division gives exactly what a correctly rounded "%f" scan gives.
// False for every other text, which then takes the full scan.
bool shortDecimal(const char* text, float& value) {
    constexpr int32_t wholeLimit = 1 << 24;
    constexpr float powersOfTen[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char* c = text;
    const bool negative = *c == '-';
    if (negative) ++c;
    int32_t whole = 0;
    int digits = 0;
    int fractionDigits = -1;  // -1 until the point
    for (; *c != '\0'; ++c) {
        if (*c == '.') {
            if (fractionDigits >= 0) return false;
            fractionDigits = 0;
            continue;
        }
        if (*c < '0' || *c > '9') return false;
        whole = whole * 10 + (*c - '0');
        if (whole >= wholeLimit) return false;
        ++digits;
        if (fractionDigits >= 0 && ++fractionDigits > 10) return false;
    }
    if (digits == 0) return false;
    const float magnitude = static_cast<float>(whole) / powersOfTen[fractionDigits > 0 ? fractionDigits : 0];
    value = negative ? -magnitude : magnitude;
    return true;
}

// "%f" of a token text; a text that does not scan (a lone "-", an
// identifier) reads as 0.
float tokenFloat(const char* text) {
    float value = 0.0f;
    if (shortDecimal(text, value)) return value;
    if (!scanFloatText(text, value)) return 0.0f;
    return value;
}

int tokenInt(const char* text, int otherwise) {
    int value = otherwise;
    if (!scanIntText(text, value)) return otherwise;
    return value;
}

// A chip attribute's VALUE: a number, a variable, or "-" and a variable.
// A name that is no variable is the number 0.
struct ChipValue {
    bool bound = false;
    bool negated = false;
    int variableIndex = -1;
    float number = 0.0f;
    char text[modelTokenCapacity];  // written by the first token read
};

// The check pass only needs the form of the value: it stores nothing, so it
// neither converts numbers nor looks names up.
int readChipValue(TextScanner& stream, ChipValue& value, bool checkOnly) {
    int type = readModelToken(stream, value.text);
    if (type == ModelToken::number && is(value.text, "-")) {
        type = readModelToken(stream, value.text);
        if (type != ModelToken::identifier) return ModelError::valueExpected;
        if (checkOnly) return ModelError::none;
        value.variableIndex = findVariable(value.text);
        value.bound = value.variableIndex >= 0;
        value.negated = value.bound;
        return ModelError::none;
    }
    if (type == ModelToken::number) {
        if (!checkOnly) value.number = tokenFloat(value.text);
        return ModelError::none;
    }
    if (type == ModelToken::identifier) {
        if (checkOnly) return ModelError::none;
        value.variableIndex = findVariable(value.text);
        value.bound = value.variableIndex >= 0;
        return ModelError::none;
    }
    return ModelError::valueExpected;
}

// Writes a value into a float attribute: the number, or the variable's value
// (negated as bound) with the attribute added to the variable's targets.
void storeChipValue(const ChipValue& value, float* target) {
    if (!value.bound) {
        *target = value.number;
        return;
    }
    ModelVariable& variable = variableTable[value.variableIndex];
    *target = value.negated ? -variable.value : variable.value;
    bindVariable(variable, target, value.negated);
}

// Stores one chip attribute in the real pass; 0 or the unknown-key code.
int storeChipAttribute(const char* key, const ChipValue& value, Chip* chip, int chipIndex, ChipLink* parentLink,
                       ChipLink* axleLink) {
    if (is(key, "ANGLE") || is(key, "SPRING") || is(key, "DUMPER") || is(key, "DAMPER")) {
        if (parentLink == nullptr) return ModelError::unknownChipKey;
        float* target = is(key, "ANGLE") ? &parentLink->angle
                        : is(key, "SPRING") ? &parentLink->spring
                                            : &parentLink->damper;
        storeChipValue(value, target);
        return ModelError::none;
    }
    if (is(key, "POWER")) {
        storeChipValue(value, &chip->power);
        if (!value.bound) chip->initialPower = value.number;
        return ModelError::none;
    }
    if (is(key, "BRAKE") || is(key, "BREAK")) {
        if (axleLink == nullptr) return ModelError::unknownChipKey;
        storeChipValue(value, &axleLink->brake);
        return ModelError::none;
    }
    if (is(key, "NAME")) {
        std::strncpy(chip->name, value.text, chipNameLength - 1);
        chip->name[chipNameLength - 1] = '\0';
        if (variableCount < maxModelVariables) autoVariable(chip->name, chipIndex);
        return ModelError::none;
    }
    if (is(key, "COLOR")) {
        storeChipValue(value, &chip->color);
        return ModelError::none;
    }
    if (is(key, "EFFECT")) {
        storeChipValue(value, &chip->effect);
        return ModelError::none;
    }
    if (is(key, "USER1")) {
        storeChipValue(value, &chip->user1);
        return ModelError::none;
    }
    if (is(key, "OPTION")) {
        if (!value.bound) applyChipOption(chip, value.number);
        return ModelError::none;
    }
    if (is(key, "USER2")) {
        if (!value.bound) chip->user2 = value.number;
        return ModelError::none;
    }
    return ModelError::unknownChipKey;
}

// Copies one point set into the contact sets as the builders want them.
void useCollisionPoints(Chip* chip) {
    chip->contactPoints = chip->collisionPoints;
    chip->builtContactPoints = chip->collisionPoints;
}

bool isPanelType(int type) {
    return type == ChipType::chip || type == ChipType::frame || type == ChipType::weight || type == ChipType::cowl;
}

// A joined panel tests the six points away from the edge it hangs by.
void choosePanelContactPoints(Chip* chip, const Direction& direction, bool hasDirection) {
    if (isPanelType(chip->type)) {
        if (hasDirection) {
            ChipPointSet kept;
            for (int k = 0; k < 6; ++k) kept.points[k] = chip->collisionPoints.points[direction.keptPoints[k]];
            kept.count = 6;
            chip->contactPoints = kept;
        }
        chip->builtContactPoints = chip->contactPoints;
    } else {
        useCollisionPoints(chip);
    }
}

// The real pass's creation of one entry. Returns the chip that takes the
// attributes and the children (the wheel of a WHEEL or RLW) with its index,
// or an error code.
struct Created {
    Chip* chip = nullptr;
    int index = -1;
    ChipLink* parentLink = nullptr;
    ChipLink* axleLink = nullptr;
};

int createEntry(int type, const Direction& direction, bool hasDirection, int parentIndex, Created& created) {
    if (physicsWorld == nullptr) return ModelError::tooManyChips;  // no world has room for a chip
    PhysicsWorld& world = *physicsWorld;
    Chip* parent = (parentIndex >= 0 && parentIndex < chipTableCount) ? chipTable[parentIndex] : nullptr;

    if (type == ChipType::core) {
        Chip* core = createChip(ChipType::core, 0);
        if (core == nullptr) return ModelError::tooManyChips;
        useCollisionPoints(core);
        created.chip = core;
        created.index = chipTableCount++;
        return ModelError::none;
    }

    if (type == ChipType::wheel || type == ChipType::rlw) {
        Chip* holder = createChip(ChipType::wheelHolder, direction.dir);
        if (holder == nullptr) return ModelError::tooManyChips;
        holder->undirected = hasDirection ? 0 : 1;
        useCollisionPoints(holder);
        if (parent != nullptr) {
            created.parentLink = world.attachDrivenHinge(parent, direction.anchorInParent, holder,
                                                         direction.anchorInChild, direction.hingeAxis, 0.0f, 1.0f,
                                                         0.5f);
        }
        ++chipTableCount;
        Chip* wheel = createChip(type, direction.dir);
        if (wheel == nullptr) return ModelError::tooManyChips;
        useCollisionPoints(wheel);
        if (parent != nullptr) parent->occupiedSides |= direction.sideBit;
        const Vec3 centre(0.0f, 0.0f, 0.0f);
        created.axleLink = world.attachFreeHinge(holder, centre, wheel, centre, Vec3(0.0f, 1.0f, 0.0f), 0.0f);
        created.chip = wheel;
        created.index = chipTableCount++;
        return ModelError::none;
    }

    Chip* chip = createChip(type, direction.dir);
    if (chip == nullptr) return ModelError::tooManyChips;
    chip->undirected = hasDirection ? 0 : 1;
    if (parent != nullptr) parent->occupiedSides |= direction.sideBit;
    choosePanelContactPoints(chip, direction, hasDirection);
    if (parent != nullptr) {
        if (type == ChipType::cowl) {
            created.parentLink = world.attachWelded(parent, direction.anchorInParent, chip, direction.anchorInChild,
                                                    direction.hingeAxis, 0.0f);
        } else {
            Vec3 axis = direction.hingeAxis;
            if (type == ChipType::rudder || type == ChipType::rudderF) axis = Vec3(0.0f, 1.0f, 0.0f);
            if (type == ChipType::trim || type == ChipType::trimF) axis = direction.outward;
            created.parentLink = world.attachDrivenHinge(parent, direction.anchorInParent, chip,
                                                         direction.anchorInChild, axis, 0.0f, 1.0f, 0.5f);
        }
    }
    created.chip = chip;
    created.index = chipTableCount++;
    return ModelError::none;
}

// The attributes of a VAL entry or a key entry, up to ")": KEY "=" VALUE,
// separated (or preceded) by ",". The "=" is taken by position only.
template <typename Store>
int readEntryAttributes(TextScanner& stream, Store store) {
    char key[modelTokenCapacity];
    char ignored[modelTokenCapacity];
    char value[modelTokenCapacity];
    for (;;) {
        int type = readModelToken(stream, key);
        if (type == ',') type = readModelToken(stream, key);
        if (type == ')') return ModelError::none;
        readModelToken(stream, ignored);
        readModelToken(stream, value);
        int code = store(key, value);
        if (code != ModelError::none) return code;
    }
}

int parseValBlock(TextScanner& stream, bool checkOnly) {
    char text[modelTokenCapacity];
    int type = readModelToken(stream, text);
    if (type != ModelToken::identifier || !(is(text, "VAL") || is(text, "VAR"))) return ModelError::noValBlock;
    if (readModelToken(stream, text) != '{') return ModelError::openBraceExpected;
    for (;;) {
        type = readModelToken(stream, text);
        if (type == '}') return ModelError::none;
        ModelVariable* variable = nullptr;
        ++valEntriesInFile;
        if (!checkOnly) {
            if (variableCount >= maxModelVariables) return ModelError::tooManyVariables;
            if (type != ModelToken::identifier) return ModelError::variableNameExpected;
            variable = startVariable(text);
        }
        if (readModelToken(stream, text) != '(') return ModelError::openParenExpected;
        int code = readEntryAttributes(stream, [&](const char* key, const char* value) {
            bool known = is(key, "DEFAULT") || is(key, "MIN") || is(key, "MAX") || is(key, "STEP") || is(key, "DISP");
            if (!known) return ModelError::unknownVariableKey;
            if (variable == nullptr) return ModelError::none;
            if (is(key, "DEFAULT")) variable->defaultValue = tokenFloat(value);
            if (is(key, "MIN")) variable->minValue = tokenFloat(value);
            if (is(key, "MAX")) variable->maxValue = tokenFloat(value);
            if (is(key, "STEP")) variable->step = tokenFloat(value);
            if (is(key, "DISP")) variable->display = tokenInt(value, 0);
            return ModelError::none;
        });
        if (code != ModelError::none) return code;
        if (variable != nullptr) {
            if (variable->defaultValue >= variable->maxValue) variable->defaultValue = variable->maxValue;
            if (variable->defaultValue <= variable->minValue) variable->defaultValue = variable->minValue;
            ++variableCount;
        }
    }
}

int parseKeyBlock(TextScanner& stream, bool checkOnly) {
    char text[modelTokenCapacity];
    int type = readModelToken(stream, text);
    if (type != ModelToken::identifier || !is(text, "KEY")) return ModelError::noKeyBlock;
    if (readModelToken(stream, text) != '{') return ModelError::openBraceExpected;
    int keyNumber = -1;  // a "," before any key number belongs to no key
    for (;;) {
        type = readModelToken(stream, text);
        if (type == '}') return ModelError::none;
        if (type != ',') {
            keyNumber = tokenInt(text, -1);
            if (keyNumber < 0 || keyNumber >= modelKeyCount) return ModelError::keyColonExpected;
            if (readModelToken(stream, text) != ':') return ModelError::keyColonExpected;
        } else if (keyNumber < 0) {
            return ModelError::keyColonExpected;
        }
        readModelToken(stream, text);  // the variable's name
        KeyBinding* key = nullptr;
        int entry = 0;
        if (!checkOnly) {
            key = &keyBindings[keyNumber];
            if (key->entryCount >= maxKeyEntries) return ModelError::tooManyKeyEntries;
            entry = key->entryCount;
            key->variableIndex[entry] = findVariable(text);
            key->step[entry] = 0.0f;
        }
        if (readModelToken(stream, text) != '(') return ModelError::openParenExpected;
        int code = readEntryAttributes(stream, [&](const char* name, const char* value) {
            if (is(name, "STEP")) {
                if (key != nullptr) key->step[entry] = tokenFloat(value);
                return ModelError::none;
            }
            if (is(name, "VALUE")) return ModelError::none;
            return ModelError::unknownKeyEntryKey;
        });
        if (code != ModelError::none) return code;
        if (key != nullptr) ++key->entryCount;
    }
}

// Appends to modelScriptText, keeping its length at hand: measuring the text
// for every token would make a long block cost its length squared, and a
// block far beyond the capacity (which is read to its end all the same)
// would keep the load busy for minutes.
struct ScriptAppender {
    size_t length = std::strlen(modelScriptText);
    void add(const char* text) {
        const size_t room = static_cast<size_t>(modelScriptCapacity) - 1 - length;
        if (room == 0) return;
        size_t count = std::strlen(text);
        if (count > room) count = room;
        std::memcpy(modelScriptText + length, text, count);
        length += count;
        modelScriptText[length] = '\0';
    }
};

// How a SCRIPT block ended.
enum class ScriptEnd { closingBrace, modelEnd, endOfText };

// The SCRIPT block, token by token, up to its matching "}" or MODELEND.
ScriptEnd readScriptBlock(TextScanner& stream) {
    modelScriptKind = ScriptKind::basic;
    skipToChar(stream, '{');
    int depth = 1;
    char text[modelTokenCapacity];
    ScriptAppender script;
    for (;;) {
        int type = readScriptToken(stream, text);
        if (type == ModelToken::endOfFile) return ScriptEnd::endOfText;
        if (type == ModelToken::identifier && is(text, "MODELEND")) return ScriptEnd::modelEnd;
        if (is(text, "{")) ++depth;
        if (is(text, "}") && --depth == 0) return ScriptEnd::closingBrace;
        script.add(text);
    }
}

// The LUA block: the rest of the "{" line, then whole lines up to a MODELEND
// line or the end, cut at the last "}".
void readLuaBlock(TextScanner& stream) {
    skipToChar(stream, '{');
    modelScriptText[0] = '\0';
    modelScriptKind = ScriptKind::lua;
    constexpr int lineLimit = 256;
    char line[lineLimit];
    ScriptAppender script;
    // Lines come in pieces of at most 255 characters; only a piece that is a
    // whole line (it ends with its line feed, or the text ends with it) can
    // be the MODELEND line, and never the "{" line.
    bool atLineStart = true;
    bool first = true;
    while (stream.readLine(line, lineLimit)) {
        const size_t length = std::strlen(line);
        const bool wholeLine = (length > 0 && line[length - 1] == '\n') || stream.atEnd();
        if (!first && atLineStart && wholeLine && isModelEndLine(line)) break;
        first = false;
        atLineStart = length > 0 && line[length - 1] == '\n';
        script.add(line);
    }
    char* lastBrace = std::strrchr(modelScriptText, '}');
    if (lastBrace != nullptr) *lastBrace = '\0';
    if (modelHooks.createModelScript != nullptr && !modelHooks.createModelScript(modelScriptText)) {
        modelScriptText[0] = '\0';
    }
}

void closeModelScriptState() {
    if (modelHooks.closeModelScript != nullptr) modelHooks.closeModelScript();
}

}  // namespace

bool isModelEndLine(const char* line) {
    while (*line != '\0' && TextScanner::isBlank(static_cast<unsigned char>(*line))) ++line;
    if (std::strncmp(line, "MODELEND", 8) != 0) return false;
    for (line += 8; *line != '\0'; ++line)
        if (!TextScanner::isBlank(static_cast<unsigned char>(*line))) return false;
    return true;
}

int parseChipBody(TextScanner& stream, int parentIndex, int parentType, bool checkOnly) {
    char text[modelTokenCapacity];
    for (;;) {
        // Direction, or the closing brace, or a type without a direction.
        int type = readModelToken(stream, text);
        const Direction* direction = directionOf(text[0]);
        const bool hasDirection = direction != nullptr;
        if (hasDirection) {
            if (readModelToken(stream, text) != ':') return ModelError::directionColonExpected;
            readModelToken(stream, text);
        } else if (type == '}') {
            return ModelError::none;
        } else {
            direction = &noDirection;
        }

        const int chipType = chipTypeOf(text);
        if (chipType < 0) return ModelError::chipTypeExpected;
        if (readModelToken(stream, text) != '(') return ModelError::chipParenExpected;
        if (checkOnly && parentType == ChipType::cowl && chipType != ChipType::cowl) {
            return ModelError::cowlUnderCowl;
        }
        // The tree needs its root first: any other first chip would hang on
        // itself.
        if (chipsInFile == 0 && chipType != ChipType::core) return ModelError::firstChipNotCore;
        const int chipsNeeded = (chipType == ChipType::wheel || chipType == ChipType::rlw) ? 2 : 1;
        if (chipsInFile + chipsNeeded > maxWorldChips) return ModelError::tooManyChips;
        chipsInFile += chipsNeeded;

        Created created;
        if (!checkOnly) {
            int code = createEntry(chipType, *direction, hasDirection, parentIndex, created);
            if (code != ModelError::none) return code;
        }

        // Attributes up to ")"; an empty list is allowed.
        char key[modelTokenCapacity];
        int keyType = readModelToken(stream, key);
        if (keyType != ')') {
            for (;;) {
                if (readModelToken(stream, text) != '=') return ModelError::equalsExpected;
                ChipValue value;
                int code = readChipValue(stream, value, checkOnly);
                if (code != ModelError::none) return code;
                if (is(key, "NAME")) ++namesInFile;
                if (!checkOnly) {
                    code = storeChipAttribute(key, value, created.chip, created.index, created.parentLink,
                                              created.axleLink);
                    if (code != ModelError::none) return code;
                }
                int next = readModelToken(stream, text);
                if (next == ')') break;
                if (next != ',') return ModelError::closeParenExpected;
                readModelToken(stream, key);
            }
        }

        // Children when a "{" follows; any other token is dropped.
        if (readModelToken(stream, text) == '{') {
            int childParent = checkOnly ? 0 : created.index;
            int code = parseChipBody(stream, childParent, chipType, checkOnly);
            if (code != ModelError::none) return code;
        }
    }
}

namespace {

// Both passes. restCores false leaves the cores of the loaded model alone
// in a check pass (an opener's check pass puts them at rest).
int parseModel(TextScanner& stream, bool checkOnly, bool restCores) {
    modelLineNumber = 1;
    chipsInFile = 0;
    valEntriesInFile = 0;
    namesInFile = 0;
    if (!checkOnly) {
        if (physicsWorld != nullptr) {
            physicsWorld->removeAllChips();
            physicsWorld->armChipCount = 0;
        }
        clearChipTable();
        if (modelHooks.localArmsCounter != nullptr) *modelHooks.localArmsCounter = 0;
        clearModelVariables();
        closeModelScriptState();
        // A pass that fails from here on must not leave the old model's
        // script to run on the new chips.
        modelScriptText[0] = '\0';
    }

    int code = parseValBlock(stream, checkOnly);
    if (code != ModelError::none) return code;
    code = parseKeyBlock(stream, checkOnly);
    if (code != ModelError::none) return code;

    char text[modelTokenCapacity];
    int type = readModelToken(stream, text);
    if (type != ModelToken::identifier || !is(text, "BODY")) return ModelError::noBodyBlock;
    if (readModelToken(stream, text) == '{') {
        code = parseChipBody(stream, 0, ChipType::core, checkOnly);
        if (code != ModelError::none) return code;
    }
    // Every core starts from rest (in the check pass, the cores of the model
    // that is loaded now).
    for (int i = 0; restCores && i < chipTableCount; ++i) {
        if (chipTable[i] != nullptr && chipTable[i]->type == ChipType::core) chipTable[i]->reset();
    }

    type = readModelToken(stream, text);
    if (checkOnly) return ModelError::none;

    modelScriptText[0] = '\0';
    if (type == ModelToken::identifier && is(text, "SCRIPT")) {
        // A block closed by MODELEND has ended the model too: the stream
        // stays just after that word, where a log's own block begins, and
        // nothing more is read from it.
        if (readScriptBlock(stream) == ScriptEnd::modelEnd) return ModelError::none;
        type = readModelToken(stream, text);
    }
    if (type == ModelToken::identifier && is(text, "LUA")) readLuaBlock(stream);
    return ModelError::none;
}

}  // namespace

int parseModelFile(TextScanner& stream, bool checkOnly) { return parseModel(stream, checkOnly, true); }

int checkModelText(const char* text, size_t size) {
    modelLineNumber = 0;
    TextScanner stream;
    stream.openMemory(text ? text : "", text ? size : 0);
    return parseModel(stream, true, false);
}

ModelPassCounts lastModelPassCounts() {
    ModelPassCounts counts;
    counts.chips = chipsInFile;
    counts.valEntries = valEntriesInFile;
    const int all = valEntriesInFile + namesInFile;
    counts.variables = all < maxModelVariables ? all : maxModelVariables;
    return counts;
}

int loadModelFile(const char* path, bool checkOnly) {
    modelLineNumber = 0;
    TextScanner stream;
    if (path == nullptr || !stream.openFile(path)) return ModelError::fileNotOpened;
    if (!checkOnly) closeModelScriptState();
    // The ARM counters are cleared by the real pass itself; a check pass
    // creates no chip and so leaves both as they were.
    return parseModelFile(stream, checkOnly);
}

int loadModelText(const char* text, size_t size, bool checkOnly) {
    modelLineNumber = 0;
    TextScanner stream;
    stream.openMemory(text ? text : "", text ? size : 0);
    if (!checkOnly) closeModelScriptState();
    return parseModelFile(stream, checkOnly);
}
