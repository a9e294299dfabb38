/*
 * Builds one HudFrame whose pointers lead into objects the scene owns: a chip, two script
 * consoles, a course table and a variable table, each held by a unique_ptr so the heap objects
 * stay put while the scene lives. The constructor fills both consoles' output lines, drives course
 * 1 towards its second checkpoint and lists the requested number of variables. The scene must
 * outlive any draw that reads frame, and the unique_ptr members make it non-copyable.
 */
#pragma once
// A busy heads-up display for the benchmark and the picture tool: both
// consoles full of lines, twenty variables, a course being driven and a
// model in motion.

#include <cstdio>
#include <cstring>
#include <memory>

#include "render/hud_frame.h"

struct HudTestScene {
    std::unique_ptr<Chip> core = std::make_unique<Chip>(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    std::unique_ptr<ScriptConsole> modelConsole = std::make_unique<ScriptConsole>();
    std::unique_ptr<ScriptConsole> scenarioConsole = std::make_unique<ScriptConsole>();
    // The trailing () value-initialises each record instead of leaving it default-initialised, so
    // slots other than 1 are in their initial state.
    std::unique_ptr<CourseRecord[]> courses{new CourseRecord[courseTableSize]()};
    std::unique_ptr<ModelVariable[]> variables{new ModelVariable[maxModelVariables]()};
    HudFrame frame;

    // lines: output lines per console; variableCount: variables listed.
    explicit HudTestScene(int lines = 25, int variableCount = 20) {
        frame.core = core.get();
        core->position = {12.0f, 3.5f, -40.0f};
        core->velocity = {0.0f, 0.2f, 9.0f};
        core->angularVelocity = {0.0f, 0.4f, 0.0f};
        core->orientation = Mat4::rotatedY(Mat4(), 0.6f);
        frame.engineLoudness = 420.0f;
        frame.modelConsole = modelConsole.get();
        frame.scenarioConsole = scenarioConsole.get();
        // Both bounds are checked, so a lines argument above SCRIPT_CONSOLE_LINES is cut at the
        // console's array instead of writing past it.
        for (int i = 0; i < lines && i < SCRIPT_CONSOLE_LINES; ++i) {
            std::snprintf(modelConsole->outputLines[i], SCRIPT_CONSOLE_LINE_SIZE, "model line %d: speed %.2f", i,
                          9.0 + i);
            std::snprintf(scenarioConsole->outputLines[i], SCRIPT_CONSOLE_LINE_SIZE,
                          i == 3 ? "&scenario \xC2\xBB wide %d" : "scenario line %d", i);
        }
        frame.courses = courses.get();
        std::strcpy(courses[1].name, "Plain, ramp and ice");
        courses[1].checkpointCount = 4;
        courses[1].checkpointPositions[0] = {0.0f, 2.0f, -30.0f};
        courses[1].checkpointPositions[1] = {16.0f, 3.0f, 18.0f};
        courses[1].checkpointPositions[2] = {30.0f, 2.0f, 34.0f};
        courses[1].checkpointPositions[3] = {-9999.0f, 0.0f, 0.0f};
        frame.currentCourse = 1;
        frame.courseTimer = 1234;
        frame.startCountdown = 0;
        frame.nextCheckpoint = 1;
        frame.variables = variables.get();
        frame.variableCount = variableCount;
        const char* names[] = {"THROTTLE", "STEER", "BRAKE", "ELEVATOR", "RUDDERANGLE", "POWER", "FLAPS"};
        // names[i % 7] cycles the seven base names and the index suffix keeps each one distinct: i
        // = 8 gives "STEER8" with value 0.25 * 8 - 2 = 0.
        for (int i = 0; i < variableCount && i < maxModelVariables; ++i) {
            std::snprintf(variables[i].name, variableNameCapacity, "%s%d", names[i % 7], i);
            variables[i].value = 0.25f * i - 2.0f;
            variables[i].display = 1;
        }
    }
};
