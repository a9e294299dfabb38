/*
 * Scenario bindings that read and write chip properties named by a key string. keyOf turns the
 * string into a Key, and readProperty and luaSetProperty switch on it. The link keys go through
 * linkField to the link held in the chip's ownLink. Setting OPTION on a wheel or RLW also puts
 * every model variable back and pushes the variables again to the Lua globals.
 */
#include "script/lua_api_properties.h"

#include <cstring>

#include "model/chip_factory.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "script/lua_api_args.h"
#include "script/lua_api_scenario.h"
#include "script/variable_exchange.h"

namespace {

// none stands for a null or unknown key. It reads 0 and sets nothing.
enum class Key { none, dir, effect, option, angle, power, spring, damper, brake, color, parent, top, user1, user2 };

Key keyOf(const char* text) {
    if (!text) return Key::none;
    static const struct {
        const char* name;
        Key key;
    } keys[] = {
        {"DIR", Key::dir},       {"EFFECT", Key::effect}, {"OPTION", Key::option}, {"ANGLE", Key::angle},
        {"POWER", Key::power},   {"SPRING", Key::spring}, {"DAMPER", Key::damper}, {"DUMPER", Key::damper},
        {"BRAKE", Key::brake},   {"COLOR", Key::color},   {"PARENT", Key::parent}, {"TOP", Key::top},
        {"USER1", Key::user1},   {"USER2", Key::user2},
    };
    // The match is exact and case-sensitive; both DAMPER and DUMPER give Key::damper.
    for (const auto& k : keys) {
        if (std::strcmp(text, k.name) == 0) return k.key;
    }
    return Key::none;
}

// The link field a key names on the link that holds the chip; null for a
// chip without a link or a key that is no link field.
float* linkField(Chip& c, Key key) {
    // A chip without ownLink has no link fields, so the link keys read 0 there and writes to them
    // are dropped.
    if (!c.ownLink) return nullptr;
    switch (key) {
        case Key::angle: return &c.ownLink->angle;
        case Key::spring: return &c.ownLink->spring;
        case Key::damper: return &c.ownLink->damper;
        case Key::brake: return &c.ownLink->brake;
        default: return nullptr;
    }
}

double readProperty(Chip& c, Key key) {
    switch (key) {
        case Key::dir: return c.dir;
        case Key::effect: return c.effect;
        case Key::option: return c.option;
        case Key::power: return c.power;
        case Key::color: return c.color;
        // PARENT and TOP give -1 when the parent or root pointer is null.
        case Key::parent: return c.parent ? c.parent->index : -1;
        case Key::top: return c.root ? c.root->index : -1;
        case Key::user1: return c.user1;
        case Key::user2: return c.user2;
        case Key::angle:
        case Key::spring:
        case Key::damper:
        case Key::brake: {
            const float* field = linkField(c, key);
            return field ? *field : 0;
        }
        case Key::none: break;
    }
    return 0;
}

// The core of the model chip i belongs to: the nearest core at or before it
// in the chip table, where the model file put it.
int coreIndexOf(int i) {
    // Walks backward from i. When no core is found, including for a negative i where the loop
    // never runs, it falls back to 0.
    for (int k = i; k >= 0; --k) {
        if (chipTable[k] && chipTable[k]->type == ChipType::core) return k;
    }
    return 0;
}

// A wheel's new body needs the model put back: every variable to its
// default within its range, marked changed and pushed, then the light reset.
void resetModelForNewWheel(lua_State* L, int chipIndex) {
    // Each default is clamped before it is stored, max first, then min. For example, a default of
    // 5 with a range of 0 to 3 stores 3. If min exceeds max, min wins.
    for (int v = 0; v < variableCount; ++v) {
        ModelVariable& variable = variableTable[v];
        float value = variable.defaultValue;
        if (value > variable.maxValue) value = variable.maxValue;
        if (value < variable.minValue) value = variable.minValue;
        variable.value = value;
        variable.changed = 1;
        pushVariable(variable);
    }
    // The light reset comes after all variables are pushed, on the core found from chip i; the
    // globals are rewritten only after that.
    softResetModel(coreIndexOf(chipIndex), 0.0f);
    pushVariablesToGlobals(L);
}

}  // namespace

int luaGetProperty(lua_State* L) {
    const int i = indexArg(L, 1);
    Chip* c = scenarioChip(i);
    if (!c) return 0;
    // lua_tostring gives null for an argument that is neither string nor number, which keyOf
    // treats as none, so it reads 0.
    return pushResult(L, readProperty(*c, keyOf(lua_tostring(L, 2))));
}

int luaSetProperty(lua_State* L) {
    const int i = indexArg(L, 1);
    Chip* c = scenarioChip(i);
    if (!c) return 0;
    const Key key = keyOf(lua_tostring(L, 2));
    // The value is narrowed to float once, whatever the key.
    const float v = static_cast<float>(numberArg(L, 3));
    switch (key) {
        case Key::effect: c->effect = v; break;
        case Key::power: c->power = v; break;
        case Key::color: c->color = v; break;
        case Key::user1: c->user1 = v; break;
        case Key::user2: c->user2 = v; break;
        case Key::angle:
        case Key::spring:
        case Key::damper:
        case Key::brake:
            if (float* field = linkField(*c, key)) *field = v;
            break;
        case Key::option:
            // OPTION goes through applyChipOption rather than a plain store. Only wheel and RLW
            // chips then trigger the model reset, after the option is applied.
            applyChipOption(c, v);
            if (c->type == ChipType::wheel || c->type == ChipType::rlw) resetModelForNewWheel(L, i);
            break;
        // DIR, PARENT, TOP and unknown keys are ignored. _SET never returns a value.
        default: break;
    }
    return 0;
}

int luaGetChild(lua_State* L) {
    const int i = indexArg(L, 1);
    const int n = indexArg(L, 2);
    // Unlike _GET, this checks i against chipTableCount as well before scenarioChip applies its
    // own world bounds.
    const Chip* c = (i >= 0 && i < chipTableCount) ? scenarioChip(i) : nullptr;
    // A bad chip, a slot outside 0 to maxChipLinks - 1, or an empty slot all answer -1.
    if (!c || n < 0 || n >= maxChipLinks || !c->links[n].child) return pushResult(L, -1);
    return pushResult(L, c->links[n].child->index);
}
