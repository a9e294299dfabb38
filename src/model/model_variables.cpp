/*
 * Holds the variable table and the key bindings that the reader fills. startVariable readies the
 * next slot without counting it, while autoVariable counts its slot at once. bindVariable records
 * attribute addresses, and pushVariable later writes values into them.
 */
#include "model/model_variables.h"

#include <cfloat>
#include <cstring>

ModelVariable variableTable[maxModelVariables];
int variableCount = 0;
KeyBinding keyBindings[modelKeyCount];

// The comparison is case-sensitive and byte for byte; when names are duplicated, the lowest index
// wins.
int findVariable(const char* name) {
    for (int i = 0; i < variableCount; ++i) {
        if (std::strcmp(variableTable[i].name, name) == 0) return i;
    }
    return -1;
}

void pushVariable(const ModelVariable& variable) {
    for (int k = 0; k < variable.targetCount; ++k) {
        if (variable.targets[k] == nullptr) continue;
        *variable.targets[k] = variable.negate[k] ? -variable.value : variable.value;
    }
}

// Once 255 bindings are counted, each further one overwrites targets[255], which still lies inside
// the 256-entry array.
void bindVariable(ModelVariable& variable, float* target, bool negated) {
    int slot = variable.targetCount;
    variable.targets[slot] = target;
    variable.negate[slot] = negated ? 1 : 0;
    if (variable.targetCount < maxCountedTargets) ++variable.targetCount;
}

// Calling this twice before variableCount grows hands back the same slot.
ModelVariable* startVariable(const char* name) {
    if (variableCount >= maxModelVariables) return nullptr;
    ModelVariable& v = variableTable[variableCount];
    v.changed = 0;
    std::strncpy(v.name, name, variableNameCapacity - 1);
    v.name[variableNameCapacity - 1] = '\0';
    v.minValue = 0.0f;
    v.maxValue = FLT_MAX;
    v.defaultValue = 0.0f;
    v.value = 0.0f;
    v.step = 0.0f;
    v.rememberedValue = 0.0f;
    v.display = 1;
    v.isAuto = 0;
    v.targetCount = 0;
    return &v;
}

// For chip 7, the default and the value are both 7.0, and the variable is hidden from the HUD.
int autoVariable(const char* name, int chipIndex) {
    ModelVariable* v = startVariable(name);
    if (v == nullptr) return -1;
    v->defaultValue = static_cast<float>(chipIndex);
    v->value = v->defaultValue;
    v->display = 0;
    v->isAuto = 1;
    return variableCount++;
}

// Only the counts are reset; names and values stay until startVariable rewrites a slot.
void clearModelVariables() {
    for (KeyBinding& key : keyBindings) key.entryCount = 0;
    for (ModelVariable& v : variableTable) v.targetCount = 0;
    variableCount = 0;
}
