#pragma once
// A fresh physics world and empty model tables for every test of the model
// code, with the reader run on text held in memory.

#include <gtest/gtest.h>

#include <string>

#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_tokenizer.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"

// Deletes the world and empties the chip table, the variables and the hooks:
// what a model test leaves behind for the next one.
inline void tearDownModelWorld() {
    delete physicsWorld;
    physicsWorld = nullptr;
    clearChipTable();
    clearModelVariables();
    modelHooks = ModelHooks{};
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
        clearChipTable();
        clearModelVariables();
        modelHooks = ModelHooks{};
        modelScriptText[0] = '\0';
        modelScriptKind = ScriptKind::none;
    }

    void TearDown() override { tearDownModelWorld(); }

    // One pass of the block parser over the text.
    static int parse(const std::string& text, bool checkOnly) {
        TextScanner stream;
        stream.openMemory(text.data(), text.size());
        return parseModelFile(stream, checkOnly);
    }

    // The opener's order: the check pass, then the real pass when it passed.
    static int load(const std::string& text) {
        int code = parse(text, true);
        return code != 0 ? code : parse(text, false);
    }

    static Chip* chip(int index) { return chipTable[index]; }
};
