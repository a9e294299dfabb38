#include "model/model_writer.h"

#include <bitset>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/file_name.h"
#include "common/file_replace.h"
#include "common/result_code.h"
#include "model/chip_factory.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"

namespace {

constexpr int pathCapacity = 4096;

// What an attribute is worth when the file does not mention it: what the
// reader and the chip factory leave there.
constexpr float defaultAngle = 0.0f;
constexpr float defaultPower = 0.0f;
constexpr float defaultBrake = 0.0f;
constexpr float defaultSpring = 1.0f;
constexpr float defaultDamper = 0.5f;
constexpr float defaultColor = 16777215.0f;
constexpr float defaultOption = 0.0f;
constexpr float defaultEffect = 0.0f;
constexpr float defaultUser = 0.0f;

// Written when it is not the default; -0 counts as unlike 0, so that the
// value reads back with the same bits.
bool differs(float value, float byDefault) {
    return !(value == byDefault) || std::signbit(value) != std::signbit(byDefault);
}

void appendTabs(std::string& out, int depth) {
    for (int i = 0; i < depth; ++i) out += '\t';
}

// The direction letter and colon of Chip::dir. A chip read without a
// letter, or a value outside the four, has none: the type is written alone,
// which the reader takes as a chip without a direction, placed as north. A
// word that itself begins with one of the four letters (WHEEL, WEIGHT) would
// be read as that direction, so such a chip is written as north.
void appendDirection(std::string& out, int dir, const char* word) {
    static const char letters[4] = {'S', 'W', 'N', 'E'};
    if (dir < 0 || dir > 3) {
        if (std::strchr("NEWS", word[0]) == nullptr) return;
        dir = 2;
    }
    out += letters[dir];
    out += ':';
}

// The type words the reader knows, for every type with a direction. CORE is
// written without one; the holder and the wheels are written together.
const char* typeWord(int type) {
    switch (type) {
    case ChipType::chip: return "Chip";
    case ChipType::rudder: return "Rudder";
    case ChipType::trim: return "Trim";
    case ChipType::jet: return "Jet";
    case ChipType::weight: return "Weight";
    case ChipType::cowl: return "Cowl";
    case ChipType::arm: return "Arm";
    case ChipType::frame: return "Frame";
    case ChipType::rudderF: return "RudderF";
    case ChipType::trimF: return "TrimF";
    case ChipType::wheel: return "Wheel";
    case ChipType::rlw: return "RLW";
    default: return nullptr;
    }
}

bool isWheel(const Chip* chip) {
    return chip != nullptr && (chip->type == ChipType::wheel || chip->type == ChipType::rlw);
}

// A name reads back only as one identifier or one number token.
bool isWritableName(const char* name) {
    if (name[0] == '\0') return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    const bool identifier = std::isalpha(first) || first == '_';
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool ok = identifier ? (std::isalnum(c) || c == '_')
                                   : (std::isdigit(c) || c == '.' || (p == name && c == '-'));
        if (!ok) return false;
    }
    return !(name[0] == '-' && name[1] == '\0');
}

// The list of one chip's attributes: "key=value" entries joined by ",".
struct AttributeList {
    std::string& out;
    bool first = true;

    void key(const char* name) {
        if (!first) out += ',';
        first = false;
        out += name;
        out += '=';
    }
    // A float attribute that a variable may be bound to.
    void number(const char* name, const float* address, float byDefault) {
        char binding[variableNameCapacity + 1];
        if (formatBinding(address, binding, sizeof binding) != nullptr) {
            key(name);
            out += binding;
        } else if (differs(*address, byDefault)) {
            key(name);
            appendModelNumber(out, *address);
        }
    }
    // Option and user2 are never bound: always their number.
    void plain(const char* name, float value, float byDefault) {
        if (!differs(value, byDefault)) return;
        key(name);
        appendModelNumber(out, value);
    }
    // "#RRGGBB" for a whole colour number; any other value (a script's or a
    // file's fraction, a negative number) as its number, which the "#" form
    // would change.
    void color(const float* address) {
        char binding[variableNameCapacity + 1];
        if (formatBinding(address, binding, sizeof binding) != nullptr) {
            key("color");
            out += binding;
            return;
        }
        const float value = *address;
        if (!differs(value, defaultColor)) return;
        key("color");
        if (value >= 0.0f && value <= 16777215.0f && value == std::trunc(value) && !std::signbit(value)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(value));
            out += hex;
        } else {
            appendModelNumber(out, value);
        }
    }
    void name(const char* text) {
        if (!isWritableName(text)) return;
        key("name");
        out += text;
    }
};

// The chip's own attributes, the same for every type: power, then (after
// what the caller puts between) color, option, effect and name.
void writeColorToName(AttributeList& list, const Chip* chip) {
    list.color(&chip->color);
    list.plain("option", chip->option, defaultOption);
    list.number("effect", &chip->effect, defaultEffect);
    list.name(chip->name);
}

void writeUsers(AttributeList& list, const Chip* chip) {
    list.number("user1", &chip->user1, defaultUser);
    list.plain("user2", chip->user2, defaultUser);
}

// Chips already written in this text, by index: a tree whose pointers were
// bent by a script can never make the writer loop or write a chip twice.
using WrittenSet = std::bitset<maxWorldChips>;

bool takeChip(const Chip* chip, WrittenSet& written) {
    if (chip == nullptr || chip->index < 0 || chip->index >= maxWorldChips) return false;
    if (written[static_cast<size_t>(chip->index)]) return false;
    written[static_cast<size_t>(chip->index)] = true;
    return true;
}

// The chip a slot holds as built: its child, or the child cut off from it
// (unless that chip was attached elsewhere since).
const Chip* builtChild(const ChipLink& link) {
    if (link.child != nullptr) return link.child;
    if (link.lostChild != nullptr && link.lostChild->parent == nullptr) return link.lostChild;
    return nullptr;
}

int usedSlots(const Chip* chip) {
    if (chip->linkCount < 0) return 0;
    return chip->linkCount < maxChipLinks ? chip->linkCount : maxChipLinks;
}

void writeTree(std::string& out, const Chip* chip, const ChipLink* heldBy, int depth, WrittenSet& written);

void writeChildren(std::string& out, const Chip* chip, int depth, WrittenSet& written) {
    for (int k = 0; k < usedSlots(chip); ++k) {
        const ChipLink& link = chip->links[k];
        writeTree(out, builtChild(link), &link, depth, written);
    }
}

// A wheel continues its holder's line: its type, its attributes (the angle,
// spring and damper of the holder's link, the brake of its own axle) and its
// children one level below the holder. The holder closes the brace.
void writeWheel(std::string& out, const Chip* wheel, const ChipLink* holderLink, const ChipLink* axle, int depth,
                WrittenSet& written) {
    out += typeWord(wheel->type);
    out += '(';
    AttributeList list{out};
    if (holderLink != nullptr) list.number("angle", &holderLink->angle, defaultAngle);
    list.number("power", &wheel->power, defaultPower);
    if (axle != nullptr) list.number("brake", &axle->brake, defaultBrake);
    if (holderLink != nullptr) {
        list.number("spring", &holderLink->spring, defaultSpring);
        list.number("dumper", &holderLink->damper, defaultDamper);
    }
    writeColorToName(list, wheel);
    writeUsers(list, wheel);
    out += ") {\n";
    writeChildren(out, wheel, depth, written);
}

// The hidden holder: its direction, then its wheel on the same line. A
// holder without a wheel (a load that ran out of chips between the two) is
// left out: "N:" alone would not read.
void writeHolder(std::string& out, const Chip* holder, const ChipLink* heldBy, int depth, WrittenSet& written) {
    const Chip* wheel = nullptr;
    const ChipLink* axle = nullptr;
    for (int k = 0; k < usedSlots(holder) && wheel == nullptr; ++k) {
        const Chip* child = builtChild(holder->links[k]);
        if (isWheel(child)) {
            wheel = child;
            axle = &holder->links[k];
        }
    }
    if (wheel == nullptr || !takeChip(holder, written) || !takeChip(wheel, written)) return;
    appendTabs(out, depth);
    appendDirection(out, holder->undirected ? -1 : holder->dir, typeWord(wheel->type));
    writeWheel(out, wheel, heldBy, axle, depth + 1, written);
    appendTabs(out, depth);
    out += "}\n";
}

void writeTree(std::string& out, const Chip* chip, const ChipLink* heldBy, int depth, WrittenSet& written) {
    if (chip == nullptr) return;
    if (chip->type == ChipType::wheelHolder) {
        writeHolder(out, chip, heldBy, depth, written);
        return;
    }
    // A wheel is written by its holder; a type without a word in the file
    // (a ball, the unmade WheelF and RLWF) cannot be written at all.
    const bool core = chip->type == ChipType::core;
    const char* word = core ? "Core" : typeWord(chip->type);
    if (word == nullptr || isWheel(chip) || !takeChip(chip, written)) return;

    appendTabs(out, depth);
    if (!core) appendDirection(out, chip->undirected ? -1 : chip->dir, word);
    out += word;
    out += '(';
    AttributeList list{out};
    if (heldBy != nullptr && !core) list.number("angle", &heldBy->angle, defaultAngle);
    list.number("power", &chip->power, defaultPower);
    if (heldBy != nullptr && !core) {
        list.number("spring", &heldBy->spring, defaultSpring);
        list.number("dumper", &heldBy->damper, defaultDamper);
    }
    writeColorToName(list, chip);
    writeUsers(list, chip);
    out += ") {\n";
    writeChildren(out, chip, depth + 1, written);
    appendTabs(out, depth);
    out += "}\n";
}

void appendInt(std::string& out, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    out += text;
}

void writeValBlock(std::string& out) {
    out += "Val {\n";
    for (int i = 0; i < variableCount; ++i) {
        const ModelVariable& v = variableTable[i];
        if (v.isAuto != 0) continue;
        out += '\t';
        out += v.name;
        out += "(default=";
        appendModelNumber(out, v.defaultValue);
        out += ", step=";
        appendModelNumber(out, v.step);
        if (v.maxValue < FLT_MAX) {
            out += ", max=";
            appendModelNumber(out, v.maxValue);
        }
        if (v.minValue != 0.0f) {
            out += ", min=";
            appendModelNumber(out, v.minValue);
        }
        out += v.display == 0 ? ", disp=0)\n" : ")\n";
    }
    out += "}\n";
}

// A key entry whose variable the file did not declare has no name to write;
// a key left without entries writes no line.
void writeKeyBlock(std::string& out) {
    out += "Key {\n";
    for (int key = 0; key < modelKeyCount; ++key) {
        const KeyBinding& binding = keyBindings[key];
        const int count = binding.entryCount < maxKeyEntries ? binding.entryCount : maxKeyEntries;
        bool any = false;
        for (int e = 0; e < count; ++e) {
            const int index = binding.variableIndex[e];
            if (index < 0 || index >= variableCount || variableTable[index].isAuto != 0) continue;
            if (!any) {
                out += '\t';
                appendInt(out, key);
                out += ':';
                any = true;
            } else {
                out += ", ";
            }
            out += variableTable[index].name;
            out += "(step=";
            appendModelNumber(out, binding.step[e]);
            out += ')';
        }
        if (any) out += '\n';
    }
    out += "}\n";
}

// The trees of the model, each from its CORE. Every other chip without a
// parent is either a cut-off chip, written under its old slot, or one the
// reader never makes.
void writeBodyBlock(std::string& out) {
    out += "Body {\n";
    WrittenSet written;
    const int count = chipTableCount < chipTableCapacity ? chipTableCount : chipTableCapacity;
    for (int i = 0; i < count; ++i) {
        const Chip* chip = chipTable[i];
        if (chip == nullptr || chip->parent != nullptr || chip->type != ChipType::core) continue;
        writeTree(out, chip, nullptr, 1, written);
    }
    out += "}\n";
}

}  // namespace

void appendModelNumber(std::string& stream, float v) {
    if (std::isnan(v)) v = 0.0f;
    if (std::isinf(v)) v = v > 0.0f ? FLT_MAX : -FLT_MAX;
    // Fixed notation: the largest float has 39 digits, the smallest 45
    // decimals.
    char text[128];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    stream.append(text, result.ptr);
}

const char* formatBinding(const float* address, char* text, size_t capacity) {
    if (address == nullptr || text == nullptr) return nullptr;
    for (int i = 0; i < variableCount; ++i) {
        const ModelVariable& v = variableTable[i];
        const int count = v.targetCount < maxVariableTargets ? v.targetCount : maxVariableTargets;
        for (int k = 0; k < count; ++k) {
            if (v.targets[k] != address) continue;
            const int written = std::snprintf(text, capacity, "%s%s", v.negate[k] ? "-" : "", v.name);
            if (written < 0 || static_cast<size_t>(written) >= capacity) return nullptr;
            return text;
        }
    }
    return nullptr;
}

void writeChip(std::string& stream, const Chip* chip, int depth) {
    WrittenSet written;
    if (isWheel(chip)) {
        // Called on a wheel itself: the rest of its holder's line.
        if (!takeChip(chip, written)) return;
        const ChipLink* holderLink = chip->parent != nullptr ? chip->parent->ownLink : nullptr;
        writeWheel(stream, chip, holderLink, chip->ownLink, depth, written);
        return;
    }
    writeTree(stream, chip, chip != nullptr ? chip->ownLink : nullptr, depth, written);
}

void writeModelText(std::string& stream, const ModelFileDate& date) {
    stream += "// Quorvellans\n";
    char line[128];
    std::snprintf(line, sizeof line, "// %d/%d/%d %d:%d:%d\n", date.month, date.day, date.year, date.hour,
                  date.minute, date.second);
    stream += line;
    writeValBlock(stream);
    writeKeyBlock(stream);
    writeBodyBlock(stream);
}

ModelFileDate currentModelFileDate() {
    ModelFileDate date;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return date;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.year = local.tm_year + 1900;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = local.tm_sec;
    return date;
}

int saveModelFile(const char* path) { return saveModelFile(path, currentModelFileDate()); }

int saveModelFile(const char* path, const ModelFileDate& date) {
    std::string text;
    writeModelText(text, date);
    return replaceFileWith(path, text) ? S_OK : E_FAIL;
}

int saveModelFileInFolder(const char* folder, const char* name) {
    char path[pathCapacity];
    if (!joinFolderAndName(folder, name, path, sizeof path)) return E_FAIL;
    return saveModelFile(path);
}
