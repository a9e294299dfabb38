// The heads-up text as the calls it makes: which font, where, in which
// colour, what string. Widths come from the recording painter (7 pixels a
// byte, 14 in the big font).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "recording_hud_painter.h"
#include "render/hud_text.h"

namespace {

// Every test draws at this size, and the expectations write right-side positions relative to W and
// bottom ones relative to H.
constexpr int W = 640, H = 480;

// A frame with every group shown and no course, console or variable.
struct TextScene {
    // Each scene owns its painter and HudMemory, so goal-code state and recorded calls from one
    // case cannot reach another.
    RecordingHudPainter painter;
    HudFrame frame;
    HudMemory state;
    std::unique_ptr<CourseRecord[]> courses{new CourseRecord[courseTableSize]()};
    std::unique_ptr<ScriptConsole> modelConsole = std::make_unique<ScriptConsole>();
    std::unique_ptr<ScriptConsole> scenarioConsole = std::make_unique<ScriptConsole>();
    std::unique_ptr<ModelVariable[]> variables{new ModelVariable[maxModelVariables]()};

    // Course 1 gets a name and a checkpoint count, but no course is shown until drive() selects
    // it.
    TextScene() {
        frame.width = W;
        frame.height = H;
        frame.courses = courses.get();
        std::strcpy(courses[1].name, "Ring Road");
        courses[1].checkpointCount = 4;  // three to pass and the terminator
        frame.modelConsole = modelConsole.get();
        frame.scenarioConsole = scenarioConsole.get();
        frame.variables = variables.get();
    }
    // Course 1 at the given timer, countdown and next checkpoint.
    void drive(int timer, int countdown, int next) {
        frame.currentCourse = 1;
        frame.courseTimer = timer;
        frame.startCountdown = countdown;
        frame.nextCheckpoint = next;
    }
    // clear() wipes only the recorded texts and images, so a test that draws twice sees just the
    // second frame; the begin and end counters keep counting.
    void draw() {
        painter.clear();
        drawHudText(painter, frame, state);
    }
    // The last call drawing text: the text itself after its outline.
    TextCall top(const std::string& text) const {
        // The last match is the fill drawn after its outline or shadow; with no match the test
        // fails here and a default TextCall is returned so the caller's comparison still runs.
        const auto calls = painter.textsOf(text);
        EXPECT_FALSE(calls.empty()) << "no \"" << text << "\"";
        return calls.empty() ? TextCall{} : calls.back();
    }
    bool shows(const std::string& text) const { return !painter.textsOf(text).empty(); }
};

// The half width is taken with integer division before subtracting: "000.00" is 6 bytes, 6 * 7 / 2
// = 21, so centred(593, "000.00") is 572; "READY" gives 35 / 2 = 17.
float centred(float x, const std::string& text, int perByte = 7) {
    return x - static_cast<float>(static_cast<int>(text.size()) * perByte / 2);
}

TEST(HudText, CountdownDigitThenTheTimeInBlue) {
    // Each pair brackets a step: 89 to 60 shows 3, 59 to 30 shows 2 and 29 to 1 shows 1, a new
    // digit every 30 units of countdown, with the time hidden throughout.
    struct Case {
        int countdown;
        const char* shown;
    } cases[] = {{89, "3"}, {60, "3"}, {59, "2"}, {30, "2"}, {29, "1"}, {1, "1"}};
    for (const Case& c : cases) {
        TextScene s;
        s.drive(0, c.countdown, 1);
        s.draw();
        // The digit uses the big font at 14 pixels a byte, centred on W - 48 = 592, so "3" starts
        // at 592 - 7 = 585, at y 80 in red.
        EXPECT_EQ(s.top(c.shown), (TextCall{HudFont::bigHud, centred(W - 48, c.shown, 14), 80, hudRed, c.shown}))
            << c.countdown;
        EXPECT_FALSE(s.shows("000.00")) << c.countdown;
    }
    // Countdown 0 with timer 0 switches from the digit to the time, which is drawn five times.
    TextScene s;
    s.drive(0, 0, 1);
    s.draw();
    // The time is centred on W - 47 = 593, one pixel right of the digit's centre, so with 21 for
    // half its width x is 572.
    const float x = centred(W - 47, "000.00");
    // Cross outline in grey, then the time in blue.
    const TextCall expected[] = {{HudFont::hud, x - 1, 85, hudGrey, "000.00"},
                                 {HudFont::hud, x + 1, 85, hudGrey, "000.00"},
                                 {HudFont::hud, x, 84, hudGrey, "000.00"},
                                 {HudFont::hud, x, 86, hudGrey, "000.00"},
                                 {HudFont::hud, x, 85, hudBlue, "000.00"}};
    const auto calls = s.painter.textsOf("000.00");
    // Requiring exactly five calls proves that no other call draws the same string.
    ASSERT_EQ(calls.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(calls[i], expected[i]) << i;
}

TEST(HudText, ReadyBeforeTheStartAndTheTimeInThirtiethsWhateverTheFrameRate) {
    TextScene ready;
    // Timer -1 means not yet started: READY in black takes the place of the time.
    ready.drive(-1, 0, 0);
    ready.draw();
    EXPECT_EQ(ready.top("READY"), (TextCall{HudFont::hud, centred(W - 47, "READY"), 85, hudBlack, "READY"}));

    // The same timer gives the same text at 30 and at 15 frames a second, so the shown time comes
    // from courseTimer alone: 1234 / 30 = 41.133, drawn as 041.13.
    for (float frameTime : {1.0f / 30.0f, 1.0f / 15.0f}) {
        TextScene s;
        s.frame.frameTime = frameTime;
        // Next checkpoint 2 of the three to pass is still a running course, so the time is blue.
        s.drive(1234, 0, 2);
        s.draw();
        EXPECT_EQ(s.top("041.13").colour, hudBlue) << frameTime;
    }
}

TEST(HudText, FinishShowsRedTimeAndOneGoalCodeUntilANewRun) {
    TextScene s;
    // These two values feed computeGoalCode along with the timer and course number, as the
    // expected code below spells out.
    s.frame.gameDataByteSum = 0x1234ABCD;
    s.frame.landChecksum = 0x0102030405060708ull;
    // With checkpointCount 4 holding three to pass and the terminator, next = 3 means all three
    // are passed: the time turns red and the goal code appears.
    s.drive(1234, 0, 3);  // the last checkpoint passed
    s.draw();
    EXPECT_EQ(s.top("041.13").colour, hudRed);
    // The code is computeGoalCode(timer, course, byte sum, land checksum), printed as eight
    // upper-case hex digits centred under the time at y 130.
    const uint32_t code = computeGoalCode(1234, 1, 0x1234ABCD, 0x0102030405060708ull);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", code);
    EXPECT_EQ(s.top(hex), (TextCall{HudFont::hud, centred(W - 47, hex), 130, hudRed, hex}));
    EXPECT_EQ(s.state.goalCodeReady, 1);

    // Computed once per finish: a later frame of the same finish keeps it.
    s.frame.courseTimer = 1300;
    s.draw();
    EXPECT_TRUE(s.shows(hex));

    // A running frame clears it; the next finish gets its own.
    s.drive(10, 0, 1);
    s.draw();
    EXPECT_EQ(s.state.goalCodeReady, 0);
    EXPECT_FALSE(s.shows(hex));
    // The second finish at 1300 computes anew, so its code must differ from the first one.
    s.drive(1300, 0, 3);
    s.draw();
    char again[9];
    std::snprintf(again, sizeof again, "%08X", computeGoalCode(1300, 1, 0x1234ABCD, 0x0102030405060708ull));
    EXPECT_TRUE(s.shows(again));
    EXPECT_STRNE(again, hex);
}

TEST(HudText, GoalCodeDependsOnEveryInput) {
    // Each argument is changed alone and every change must change the result, the checksum through
    // a value shifted past 32 bits.
    const uint32_t base = computeGoalCode(1234, 1, 7, 9);
    EXPECT_NE(computeGoalCode(1235, 1, 7, 9), base);
    EXPECT_NE(computeGoalCode(1234, 2, 7, 9), base);
    EXPECT_NE(computeGoalCode(1234, 1, 8, 9), base);
    EXPECT_NE(computeGoalCode(1234, 1, 7, 9ull << 40), base);
}

TEST(HudText, VariableLabelsRowsAndEdges) {
    struct Case {
        std::string name, label;
    } cases[] = {{"THROTTLE", "THROTTLE:"}, {"THROTTLES", "THROTTLE..:"}, {"", ":"},
                 {std::string(255, 'N'), "NNNNNNNN..:"}};
    for (const Case& c : cases) {
        // The longest label is 8 + 2 + 1 bytes plus the terminator, 12, which fits in 16.
        char label[16];
        formatVariableLabel(c.name.c_str(), variableNameCapacity, label);
        EXPECT_EQ(std::string(label), c.label) << c.name.size();
    }

    TextScene s;
    std::strcpy(s.variables[0].name, "THROTTLE");
    s.variables[0].value = 1.5f;
    s.variables[0].display = 1;
    std::strcpy(s.variables[1].name, "HIDDEN");
    // display 0 keeps a variable out of the list and out of the row count, so only two rows are
    // used.
    s.variables[1].display = 0;
    std::strcpy(s.variables[2].name, "THROTTLES");
    s.variables[2].value = -20.126f;
    s.variables[2].display = 1;
    s.frame.variableCount = 3;
    s.draw();
    // The first listed in the higher row (k = 2), each shadowed, labels
    // ending at 70 and values at 140.
    struct Row {
        const char* text;
        float right, top;
    } rows[] = {{"THROTTLE:", 70, H - 14 * 2 - 10}, {"1.50", 140, H - 14 * 2 - 10},
                {"THROTTLE..:", 70, H - 14 - 10},   {"-20.13", 140, H - 14 - 10}};
    for (const Row& r : rows) {
        const auto calls = s.painter.textsOf(r.text);
        ASSERT_EQ(calls.size(), 2u) << r.text;
        // Right alignment through the recording width: "THROTTLE:" is 9 bytes, 63 pixels, so it
        // starts at 70 - 63 = 7.
        const float left = r.right - 7.0f * std::strlen(r.text);
        // The dark grey shadow comes first, one pixel right and down, then the grey text on top.
        EXPECT_EQ(calls[0], (TextCall{HudFont::hud, left + 1, r.top + 1, hudDarkGrey, r.text}));
        EXPECT_EQ(calls[1], (TextCall{HudFont::hud, left, r.top, hudGrey, r.text}));
    }
    EXPECT_FALSE(s.shows("HIDDEN:"));
}

struct ErrorCase {
    ScriptKind kind;
    int code;
    const char* expected;
};

TEST(HudText, ErrorLinesOfEachCode) {
    // Lua codes map by value, -1 compile, 3 statement, 4 memory and any other tried (2, 7)
    // runtime; the basic form carries the code, the text and a bracketed excerpt of the script.
    const ErrorCase model[] = {
        {ScriptKind::lua, -1, "Lua compile error  bad"},   {ScriptKind::lua, 3, "Lua statement error  bad"},
        {ScriptKind::lua, 4, "Lua memory error  bad"},     {ScriptKind::lua, 2, "Lua runtime error  bad"},
        {ScriptKind::lua, 7, "Lua runtime error  bad"},    {ScriptKind::basic, 5, "Script Error  5:bad [  ]"},
    };
    for (const ErrorCase& c : model) {
        TextScene s;
        s.frame.modelScriptKind = c.kind;
        s.frame.modelScriptText = "";
        // A capacity of 1 holds only the empty string's terminator, so the excerpt between the
        // brackets is empty.
        s.frame.scriptTextCapacity = 1;
        s.modelConsole->errorCode = c.code;
        std::strcpy(s.modelConsole->errorText, "bad");
        s.draw();
        // Model errors start at x 16 on the top row, y 0.
        EXPECT_EQ(s.top(c.expected), (TextCall{HudFont::hud, 16, 0, hudRed, c.expected}));
    }
    // Scenario errors use the same code mapping with a Scenario prefix, carry no excerpt and start
    // at x 24.
    const std::pair<int, const char*> scenario[] = {{-1, "Scenario compile error  oops"},
                                                    {3, "Scenario statement error  oops"},
                                                    {4, "Scenario memory error  oops"},
                                                    {2, "Scenario runtime error  oops"}};
    for (const auto& [code, expected] : scenario) {
        TextScene s;
        s.scenarioConsole->errorCode = code;
        std::strcpy(s.scenarioConsole->errorText, "oops");
        s.draw();
        EXPECT_EQ(s.top(expected), (TextCall{HudFont::hud, 24, 0, hudRed, expected}));
    }
}

TEST(HudText, BasicExcerptIsTheThirtyEightCharactersBeforeTheErrorHeldToTheText) {
    // Nine characters longer than the 38-character window, so cuts at either end can be seen.
    const std::string script = "A=1:B=2:PRINT A:GOTO 10:C=3:D=4:E=5:F=6:G=7:H=8";  // 47 characters
    // Position 0 or below gives nothing; up to 38 gives the text from the start to the position;
    // beyond that the 38 before it (45 gives characters 7 to 44); past the end it is held to the
    // script's last 38.
    struct Case {
        int position;
        std::string excerpt;
    } cases[] = {
        {0, ""},
        {5, script.substr(0, 5)},
        {38, script.substr(0, 38)},
        {45, script.substr(7, 38)},
        {4000, script.substr(script.size() - 38)},  // stale, from a longer script
        {-3, ""},
    };
    for (const Case& c : cases) {
        ScriptConsole console;
        console.errorCode = 2;
        std::strcpy(console.errorText, "SYNTAX");
        console.errorPosition = c.position;
        char line[hudErrorLineCapacity];
        // script.size() + 1 passes the string's full extent including its terminator.
        formatModelErrorLine(console, ScriptKind::basic, script.c_str(), script.size() + 1, line);
        EXPECT_EQ(std::string(line), "Script Error  2:SYNTAX [ " + c.excerpt + " ]") << c.position;
    }
}

TEST(HudText, BothErrorsShareTheTopRow) {
    TextScene s;
    s.frame.modelScriptKind = ScriptKind::lua;
    s.modelConsole->errorCode = 2;
    std::strcpy(s.modelConsole->errorText, "m");
    s.scenarioConsole->errorCode = 2;
    std::strcpy(s.scenarioConsole->errorText, "s");
    s.draw();
    // Each error keeps its own x when both are present; neither is moved to another row.
    EXPECT_EQ(s.top("Lua runtime error  m").x, 16);
    EXPECT_EQ(s.top("Lua runtime error  m").y, 0);
    EXPECT_EQ(s.top("Scenario runtime error  s").x, 24);
    EXPECT_EQ(s.top("Scenario runtime error  s").y, 0);
}

TEST(HudText, OutputLinesPickTheirFontAndPlace) {
    TextScene s;
    std::strcpy(s.scenarioConsole->outputLines[0], "&Grüße");
    std::strcpy(s.scenarioConsole->outputLines[1], "plain text");
    std::strcpy(s.modelConsole->outputLines[2], "caf\xC3\xA9");
    // '&' before plain ASCII still picks the wide font.
    std::strcpy(s.modelConsole->outputLines[3], "&ascii after the mark");
    s.draw();
    EXPECT_EQ(s.top("Grüße"), (TextCall{HudFont::wide, W - 204, 45, hudBlack, "Grüße"}));
    EXPECT_EQ(s.top("plain text"), (TextCall{HudFont::hud, W - 204, 60, hudBlack, "plain text"}));
    EXPECT_EQ(s.top("caf\xC3\xA9"), (TextCall{HudFont::wide, 16, 45, hudBlack, "caf\xC3\xA9"}));
    EXPECT_EQ(s.top("ascii after the mark"), (TextCall{HudFont::wide, 16, 60, hudBlack, "ascii after the mark"}));
    // Diagonal outline in grey first.
    const auto calls = s.painter.textsOf("plain text");
    // Five calls: four grey copies at one-pixel diagonal offsets, then the black text.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], (TextCall{HudFont::hud, W - 203, 61, hudGrey, "plain text"}));
    EXPECT_EQ(calls[1], (TextCall{HudFont::hud, W - 205, 59, hudGrey, "plain text"}));
    EXPECT_EQ(calls[2], (TextCall{HudFont::hud, W - 203, 59, hudGrey, "plain text"}));
    EXPECT_EQ(calls[3], (TextCall{HudFont::hud, W - 205, 61, hudGrey, "plain text"}));
    // Every one of the 50 lines is drawn, the empty ones in the hud font.
    int empty = 0;
    for (const TextCall& c : s.painter.texts)
        if (c.text.empty()) {
            EXPECT_EQ(c.font, HudFont::hud);
            ++empty;
        }
    EXPECT_EQ(empty, (50 - 4) * 5 + 5);  // and the empty course name of no course
}

TEST(HudText, ViewLetterRuleLettersAndLogState) {
    // View numbers count letters up from A, so 9 is J and 12 is M; -1 and -40 both show X, in red
    // at W - 204.
    const std::pair<int, const char*> views[] = {{0, "A"}, {9, "J"}, {12, "M"}, {-1, "X"}, {-40, "X"}};
    for (const auto& [view, letter] : views) {
        TextScene s;
        s.frame.viewType = view;
        // All rules are zeroed so that no rule letter can be mistaken for the view letter being
        // searched.
        s.frame.rules = RegulationFlags{0, 0, 0, 0, 0, 0, 0};
        s.draw();
        EXPECT_EQ(s.top(letter), (TextCall{HudFont::hud, W - 204, 15, hudRed, letter})) << view;
    }

    const char* letters = "GATJUCS";
    // Zeroing one rule at a time through its member pointer hides just that letter; the rest stay
    // grey at W - 170 + 24i, so the third, T, is at 518.
    for (int off = 0; off < regulationRuleCount; ++off) {
        TextScene s;
        // View -1 shows X, which is not among GATJUCS, so the letter searches see only rule
        // letters.
        s.frame.viewType = -1;
        s.frame.rules.*regulationRules[off].field = 0;
        s.draw();
        for (int i = 0; i < regulationRuleCount; ++i) {
            const std::string letter(1, letters[i]);
            if (i == off) {
                EXPECT_FALSE(s.shows(letter)) << letter;
            } else {
                EXPECT_EQ(s.top(letter), (TextCall{HudFont::hud, W - 170.0f + 24 * i, 15, hudGrey, letter}));
            }
        }
    }

    // With a course shown, REC and PLAY move down from y 45 to y 65 and 75 pixels further left.
    struct LogCase {
        int state;
        bool course;
        TextCall expected;
    } logs[] = {
        {hudLogRecording, false, {HudFont::hud, W - 47, 45, hudRed, "REC"}},
        {hudLogPlaying, false, {HudFont::hud, W - 50, 45, hudBlue, "PLAY"}},
        {hudLogRecording, true, {HudFont::hud, W - 122, 65, hudRed, "REC"}},
        {hudLogPlaying, true, {HudFont::hud, W - 125, 65, hudBlue, "PLAY"}},
    };
    for (const LogCase& c : logs) {
        TextScene s;
        s.frame.logState = c.state;
        s.frame.logFrame = 100;
        if (c.course) s.drive(-1, 0, 0);
        s.draw();
        EXPECT_EQ(s.top(c.expected.text), c.expected);
        // The log's time only without a course: 100 frames of 1/30 s.
        if (c.course) {
            EXPECT_FALSE(s.shows("0003.33"));
        } else {
            // The time sits 106 pixels left of the REC position, at W - 153.
            EXPECT_EQ(s.top("0003.33"), (TextCall{HudFont::hud, W - 47 - 106, 45, hudGrey, "0003.33"}));
        }
    }
    // logState left at its initial value draws neither mark nor time, even with logFrame set.
    TextScene idle;
    idle.frame.logFrame = 100;
    idle.draw();
    EXPECT_FALSE(idle.shows("REC") || idle.shows("PLAY") || idle.shows("0003.33"));
}

TEST(HudText, CourseNameRightAlignedAndMeterNumbers) {
    TextScene s;
    // The chip is deleted only at the end of the test, after the frame stops pointing at it.
    Chip* core = new Chip(ChipShape::panel, 0, 0.6f, 0.1f, 0.6f);
    core->position = {0, 12.4f, 0};
    s.frame.core = core;
    s.frame.engineLoudness = 345.6f;
    s.drive(-1, 0, 0);
    s.draw();
    const auto name = s.painter.textsOf("Ring Road");
    ASSERT_EQ(name.size(), 5u);
    // The name ends at W - 16 = 624: "Ring Road" is 9 bytes, 63 pixels, so the grey fill starts at
    // 561 with the first outline copy one pixel left of it, in black.
    EXPECT_EQ(name[0], (TextCall{HudFont::hud, W - 63.0f - 16 - 1, 40, hudBlack, "Ring Road"}));
    EXPECT_EQ(name[4], (TextCall{HudFont::hud, W - 63.0f - 16, 40, hudGrey, "Ring Road"}));
    // Height 12.4 becomes 00012 and loudness 345.6 becomes 00346, rounded to the nearest and
    // padded to five digits, both at y H - 60.
    EXPECT_EQ(s.top("00012"), (TextCall{HudFont::hud, centred(W - 172, "00012"), H - 60, hudGrey, "00012"}));
    EXPECT_EQ(s.top("00346"), (TextCall{HudFont::hud, centred(W - 266, "00346"), H - 60, hudGrey, "00346"}));
    // Without chips the height has nothing to show; the loudness stays.
    s.frame.core = nullptr;
    s.draw();
    EXPECT_FALSE(s.shows("00012"));
    EXPECT_TRUE(s.shows("00346"));
    delete core;
}

TEST(HudText, SwitchesHideTheirGroupsAndAStoppedWorldShowsNothing) {
    TextScene s;
    std::strcpy(s.modelConsole->outputLines[0], "hello");
    std::strcpy(s.variables[0].name, "V");
    s.variables[0].display = 1;
    s.frame.variableCount = 1;
    s.frame.showMessage = false;
    s.frame.showRegulation = false;
    s.frame.showMeter = false;
    s.draw();
    // With messages, rules and meter off only the variable group draws, in a single text pass.
    EXPECT_EQ(s.painter.textBegins, 1);
    ASSERT_EQ(s.painter.texts.size(), 4u);  // the variable's label and value, shadowed
    EXPECT_EQ(s.painter.texts[1].text, "V:");

    // worldStopped overrides every switch: no text is drawn and beginText is not called at all.
    s.frame.showMessage = s.frame.showRegulation = s.frame.showMeter = s.frame.showVariable = true;
    s.frame.worldStopped = true;
    // Reset by hand, since clear() leaves the counters alone and the check below needs zero.
    s.painter.textBegins = 0;
    s.draw();
    EXPECT_TRUE(s.painter.texts.empty());
    EXPECT_EQ(s.painter.textBegins, 0);
}

TEST(HudText, UnterminatedBuffersAreCutAtTheirEnds) {
    TextScene s;
    // Filling every byte leaves no terminator, so the display must stop at each buffer's size.
    std::memset(s.modelConsole->outputLines[0], 'x', SCRIPT_CONSOLE_LINE_SIZE);
    std::memset(s.scenarioConsole->errorText, 'e', SCRIPT_ERROR_TEXT_SIZE);
    s.scenarioConsole->errorCode = 2;
    std::memset(s.courses[1].name, 'n', courseNameCapacity);
    std::memset(s.variables[0].name, 'v', variableNameCapacity);
    s.variables[0].display = 1;
    s.frame.variableCount = 1;
    s.drive(-1, 0, 0);
    s.draw();
    // Each shown string is exactly the buffer's length, so nothing past the array was read.
    EXPECT_TRUE(s.shows(std::string(SCRIPT_CONSOLE_LINE_SIZE, 'x')));
    EXPECT_TRUE(s.shows("Scenario runtime error  " + std::string(SCRIPT_ERROR_TEXT_SIZE, 'e')));
    EXPECT_TRUE(s.shows(std::string(courseNameCapacity, 'n')));
    // The unterminated variable name still gets the eight-byte label cut.
    EXPECT_TRUE(s.shows("vvvvvvvv..:"));
    // A course slot outside the table is no course.
    s.frame.currentCourse = 77;
    s.draw();
    // Without READY despite the negative timer, the out-of-range course number is treated as no
    // course.
    EXPECT_FALSE(s.shows("READY"));
}

}  // namespace
