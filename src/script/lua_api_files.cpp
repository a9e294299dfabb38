#include "script/lua_api_files.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "common/file_name.h"
#include "model/chip_factory.h"
#include "model/model_error.h"
#include "model/model_reader.h"
#include "model/model_text.h"
#include "model/model_tokenizer.h"
#include "model/model_writer.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "script/lua_api_args.h"
#include "script/lua_host.h"
#include "script/script_hooks.h"
#include "script/variable_exchange.h"

namespace {

constexpr float rayStartHeight = 100000.0f;
constexpr double noLand = -100000.0;
constexpr int pathCapacity = 4096;

bool endsWith(const char* name, const char* ending) {
    const size_t n = std::strlen(name), e = std::strlen(ending);
    return n > e && strcasecmp(name + n - e, ending) == 0;
}

// The land file's full path, from the first of the three folders that holds
// it (or a folder below it); false when none does or the finder is missing.
bool findLandFile(const char* name, char* path) {
    if (!scriptHooks.findFileInTree) return false;
    const char* folders[3] = {scriptHooks.lastUsedFolder, scriptHooks.dataFolder, scriptHooks.resourcesFolder};
    for (const char* folder : folders) {
        if (folder && folder[0] && scriptHooks.findFileInTree(folder, name, path, pathCapacity)) return true;
    }
    return false;
}

// The model stands up again on the new land: its core above the origin,
// clear of the ground by twice its reach, unturned, in its built pose.
void placeModelOnNewLand() {
    Chip* core = chipTableCount > 0 ? chipTable[0] : nullptr;
    if (!core || !core->root) return;
    float h = physicsWorld->land ? physicsWorld->land->heightAt(0.0f, 0.0f) : 0.0f;
    if (h <= static_cast<float>(noLand)) h = 0.0f;  // no face under the origin
    core->computeModelAggregates();
    core->position = Vec3(0.0f, 2.0f * (core->root->modelRadius + 1.0f) + h, 0.0f);
    core->orientation = Mat4::identity();
    physicsWorld->resetTreePose(core, core);
}

// _RELOAD's work: the model file read again, checked and built, and set down
// at (x, z) on a land. The check pass's error code (nothing replaced), or
// the real pass's result, -1 for a model without chips.
int reloadModelFile(float x, float z, bool& replaced) {
    replaced = false;
    // Both passes read the same bytes, which then are the loaded text that a
    // saved log carries.
    std::string text;
    if (!readModelText(scriptHooks.modelFilePath, text)) {
        modelLineNumber = 0;
        return ModelError::fileNotOpened;
    }
    const int check = loadModelText(text.data(), text.size(), true);
    if (check != 0) return check;
    // A log in progress holds on to the chips the real pass frees.
    if (scriptHooks.stopLog) scriptHooks.stopLog();
    replaced = true;
    int result = loadModelText(text.data(), text.size(), false);
    loadedModelText.swap(text);
    if (result == 0 && chipTableCount == 0) result = -1;
    if (physicsWorld && physicsWorld->land && scriptHooks.restartModelAt) scriptHooks.restartModelAt(x, z, 0.0f);
    return result;
}

}  // namespace

double landHeightByRay(double x, double z) {
    if (!scriptHooks.intersectLand) return noLand;
    const float origin[3] = {static_cast<float>(x), rayStartHeight, static_cast<float>(z)};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    float distance = 0.0f;
    if (!scriptHooks.intersectLand(origin, down, distance)) return noLand;
    return rayStartHeight - distance;
}

bool isScriptModelFileName(const char* name) {
    return name && isBareFileName(name) && name[0] != '.' && (endsWith(name, ".txt") || endsWith(name, ".qvd"));
}

int luaGetY(lua_State* L) { return pushResult(L, landHeightByRay(numberArg(L, 1), numberArg(L, 2))); }

int luaLoadLand(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    if (!physicsWorld) return pushResult(L, -1);
    // A name that is no land file loads nothing and changes nothing; that
    // is no failure, so the answer is 0 as for the land already loaded.
    if (!name) return pushResult(L, 0);
    if (scriptHooks.landFileName && std::strcmp(name, scriptHooks.landFileName) == 0) {
        physicsWorld->landCheckFrame = -1;
        return pushResult(L, 0);
    }
    if (!isBareFileName(name)) return pushResult(L, 0);
    if (!scriptHooks.loadLand) return pushResult(L, -1);
    char path[pathCapacity];
    int result = -1;
    bool found = false;
    {
        ScriptGameWork loading(L);
        found = findLandFile(name, path);
        if (found) result = scriptHooks.loadLand(path);
        if (result == 0) {
            if (scriptHooks.rememberLandFile) scriptHooks.rememberLandFile(path, name);
            placeModelOnNewLand();
        }
    }
    if (!found) return pushResult(L, 0);
    physicsWorld->landCheckFrame = -1;
    return pushResult(L, result);
}

int luaSave(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    const char* folder = scriptHooks.lastUsedFolder;
    if (!isScriptModelFileName(name) || !folder || !folder[0]) return pushResult(L, -1);
    int result = 0;
    {
        ScriptGameWork writing(L);
        result = saveModelFileInFolder(folder, name) == 0 ? 0 : -1;
    }
    return pushResult(L, result);
}

int luaReload(lua_State* L) {
    // The model comes back where its core stands now: read before the check
    // pass, which sets the running cores back to rest at the origin.
    Chip* core = chipTableCount > 0 ? chipTable[0] : nullptr;
    const float x = core ? core->position.x : 0.0f;
    const float z = core ? core->position.z : 0.0f;
    int result = 0;
    bool replaced = false;
    {
        ScriptGameWork loading(L);
        result = reloadModelFile(x, z, replaced);
    }
    if (!replaced) return pushResult(L, result);
    // The reload set every variable afresh; the read-back after this
    // callback must not bring the script's old values back.
    pushVariablesToGlobals(L);
    return pushResult(L, result);
}
