// libFuzzer target for the log reader on a small world: any bytes go
// through the whole load. A log that loads must write back to a text that
// loads again and writes back the same: every field read is one the writer
// can give back, and nothing the reader accepted breaks the next save.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/result_code.h"
#include "model/log_buffer.h"
#include "model/log_file.h"
#include "model/model_hooks.h"
#include "model/model_text.h"
#include "physics/world.h"

namespace {

int armsCounter = 0;
char modelTextPath[64];

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
    modelHooks.localArmsCounter = &armsCounter;
    std::snprintf(modelTextPath, sizeof modelTextPath, "/tmp/qv_log_fuzz_%d.txt", static_cast<int>(getpid()));
    static const char model[] = "Val { P(default=1, max=5) }\nKey { 0:P(step=1) }\nBody { Core() { N:Chip() {} } }\n";
    loadedModelText = model;
    loadModelText(model, sizeof model - 1, false);
}

std::string writtenLog() {
    std::string text;
    if (!writeLogText(text, loadedModelText, "fuzz.txt", logLandFileName)) std::abort();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    if (loadLogText(reinterpret_cast<const char*>(data), size, modelTextPath) != S_OK) return 0;
    const std::string first = writtenLog();
    if (loadLogText(first.data(), first.size(), modelTextPath) != S_OK) std::abort();
    if (writtenLog() != first) std::abort();
    return 0;
}
