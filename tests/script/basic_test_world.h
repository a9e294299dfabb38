#pragma once
// A small model in a fresh world for the BASIC tests: a core with a hinged
// chip (its angle bound to SPEED), a chip on that, and a frame; the
// variables SPEED (-100 to 100) and V (0 to 10). Each test runs its own
// script text through the interpreter and reads the symbols, the model
// variables and the console afterwards.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "common/game_random.h"
#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "script/basic_interpreter.h"
#include "script/script_console.h"
#include "script/script_hooks.h"
#include "basic_test_model.h"


class BasicTest : public ::testing::Test {
protected:
    void SetUp() override {
        physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
        clearChipTable();
        clearModelVariables();
        modelHooks = ModelHooks{};
        scriptHooks = ScriptHooks{};
        modelScriptText[0] = '\0';
        modelScriptKind = ScriptKind::none;
        modelConsole = ScriptConsole{};
        basicPen = ScriptPen{};
        positionJitterTick = 0;
        tickCounter = 0;
        gameSrand(0);
        TextScanner stream;
        stream.openMemory(basicTestModel, std::strlen(basicTestModel));
        ASSERT_EQ(parseModelFile(stream, false), 0);
        ASSERT_EQ(chipTableCount, 4);
    }

    void TearDown() override {
        delete physicsWorld;
        physicsWorld = nullptr;
        clearChipTable();
        clearModelVariables();
        scriptHooks = ScriptHooks{};
        modelScriptText[0] = '\0';
    }

    // Runs a script text as the model reader leaves it (upper case, blanks).
    static int run(const std::string& text) {
        std::snprintf(modelScriptText, modelScriptCapacity, "%s", text.c_str());
        return runBasicScript();
    }

    // The symbol's value after the run, or nothing when the run never named it.
    static std::optional<double> symbol(const char* name) {
        for (const SymbolEntry& entry : symbolTable) {
            if (entry.name[0] == 0) break;
            if (std::strcmp(entry.name, name) == 0) return entry.value;
        }
        return std::nullopt;
    }

    static ModelVariable& variable(const char* name) { return variableTable[findVariable(name)]; }
};
