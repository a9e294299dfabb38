// libFuzzer target for the model file reader: any bytes go through the check
// pass and the real pass (both must stay safe on any input: the log reader
// runs the real pass without a check), then through the operations that walk
// what the real pass built. A model that loaded cleanly is then written to
// memory by the model writer and read back: the text must load cleanly too,
// with every chip that hangs on a core (a chip beyond a parent's twelve
// links hangs on nothing, and no file can say where it belongs).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_error.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_tokenizer.h"
#include "model/model_variables.h"
#include "model/model_writer.h"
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

// Chips of the loaded model that the writer writes: those of a tree whose
// root is a core.
int chipsOnCores() {
    int count = 0;
    for (int i = 0; i < chipTableCount; ++i) {
        const Chip* chip = chipTable[i];
        if (chip != nullptr && chip->root != nullptr && chip->root->type == ChipType::core) ++count;
    }
    return count;
}

void checkWrittenModelReadsBack() {
    const int expected = chipsOnCores();
    std::string text;
    writeModelText(text, ModelFileDate{});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (runPass(bytes, text.size(), true) != 0) std::abort();
    if (runPass(bytes, text.size(), false) != 0) std::abort();
    if (chipTableCount != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    char message[modelErrorTextCapacity];

    const int checkCode = runPass(data, size, true);
    formatModelError(checkCode, modelLineNumber, message, sizeof message);
    const int code = runPass(data, size, false);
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

    if (checkCode == 0 && code == 0) checkWrittenModelReadsBack();
    return 0;
}
