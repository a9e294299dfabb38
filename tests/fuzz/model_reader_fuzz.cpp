// libFuzzer target for the model file reader: any bytes go through the check
// pass and the real pass (both must stay safe on any input: the log reader
// runs the real pass without a check), then through the operations that walk
// what the real pass built.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_error.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_tokenizer.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"

namespace {

int armsCounter = 0;

// Stands in for the script host: reads the whole text it is handed, and
// refuses some chunks, so that both of the reader's paths run.
bool acceptScript(const char* text) { return std::strlen(text) % 3 != 0; }

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    modelHooks.localArmsCounter = &armsCounter;
    modelHooks.createModelScript = &acceptScript;
}

int runPass(const uint8_t* data, size_t size, bool checkOnly) {
    TextScanner stream;
    stream.openMemory(reinterpret_cast<const char*>(data), size);
    return parseModelFile(stream, checkOnly);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    char message[modelErrorTextCapacity];

    int code = runPass(data, size, true);
    formatModelError(code, modelLineNumber, message, sizeof message);
    code = runPass(data, size, false);
    formatModelError(code, modelLineNumber, message, sizeof message);

    // Whatever was built must hold together for the code that walks it.
    for (int i = 0; i < variableCount; ++i) {
        variableTable[i].value = variableTable[i].defaultValue;
        pushVariable(variableTable[i]);
    }
    for (int i = 0; i < chipTableCount; ++i) {
        if (chipTable[i] != nullptr && chipTable[i]->type == ChipType::core) resetModel(i, 0.5f);
    }
    rememberVariableValues();
    restoreRememberedValues();
    stopChipMotion();
    return 0;
}
