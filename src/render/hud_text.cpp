// The heads-up text, group by group in drawing order.

#include "render/hud_text.h"

#include <cstdio>
#include <cstring>

#include "render/camera_state.h"

namespace {

// A copy of at most capacity bytes of text, always terminated: buffers of
// scripts and files need not end in a NUL.
template <size_t N>
void copyBounded(char (&out)[N], const char* text, size_t capacity) {
    // strnlen reads no further than capacity, so text with no NUL inside its buffer stops there; a
    // null pointer gives an empty string.
    size_t length = text != nullptr ? strnlen(text, capacity) : 0;
    // The destination's own size wins when it is smaller than capacity, keeping room for the
    // terminator: with N 9 and capacity 20, at most 8 bytes are kept.
    if (length > N - 1) length = N - 1;
    if (length > 0) std::memcpy(out, text, length);
    out[length] = '\0';
}

// The text in o at the four diagonal neighbours, then in t on its place.
void drawDiagonalOutline(HudPainter& painter, HudFont font, float x, float y, D3DCOLOR o, D3DCOLOR t,
                         const char* text) {
    painter.drawText(font, x + 1, y + 1, o, text);
    painter.drawText(font, x - 1, y - 1, o, text);
    painter.drawText(font, x + 1, y - 1, o, text);
    painter.drawText(font, x - 1, y + 1, o, text);
    painter.drawText(font, x, y, t, text);
}

// Like drawDiagonalOutline, but the outline sits one pixel left, right, up and down, and the text
// in colour t is drawn last, on top.
void drawCrossOutline(HudPainter& painter, HudFont font, float x, float y, D3DCOLOR o, D3DCOLOR t,
                      const char* text) {
    painter.drawText(font, x - 1, y, o, text);
    painter.drawText(font, x + 1, y, o, text);
    painter.drawText(font, x, y - 1, o, text);
    painter.drawText(font, x, y + 1, o, text);
    painter.drawText(font, x, y, t, text);
}

// A drop shadow one pixel down and right in dark grey, then the grey text over it, always in the
// hud font.
void drawShadowed(HudPainter& painter, float x, float y, const char* text) {
    painter.drawText(HudFont::hud, x + 1, y + 1, hudDarkGrey, text);
    painter.drawText(HudFont::hud, x, y, hudGrey, text);
}

// The left edge that centres text on x: half its measured width is taken off, so a text 40 wide
// centred on 100 starts at 80.
float centredLeft(HudPainter& painter, HudFont font, float x, const char* text) {
    return x - static_cast<float>(painter.textWidth(font, text) / 2);
}

float rightAlignedLeft(HudPainter& painter, float right, const char* text) {
    return right - static_cast<float>(painter.textWidth(HudFont::hud, text));
}

// Every console line is drawn, one each 15 pixels down from y0, even when it is empty.
void drawOutputLines(HudPainter& painter, const ScriptConsole& console, float x, float y0) {
    for (int i = 0; i < SCRIPT_CONSOLE_LINES; ++i) {
        char line[SCRIPT_CONSOLE_LINE_SIZE + 1];
        // The copy gives the line a terminator the console buffer need not hold; outputLineFont
        // may then point shown one past a leading '&'.
        copyBounded(line, console.outputLines[i], SCRIPT_CONSOLE_LINE_SIZE);
        const char* shown = line;
        const HudFont font = outputLineFont(line, &shown);
        drawDiagonalOutline(painter, font, x, y0 + 15.0f * i, hudGrey, hudBlack, shown);
    }
}

// Both error lines share one buffer, each formatted just before it is drawn; the model's output
// column sits at the left and the scenario's at the right.
void drawMessages(HudPainter& painter, const HudFrame& frame) {
    const float W = static_cast<float>(frame.width);
    char line[hudErrorLineCapacity];
    if (frame.modelConsole != nullptr && frame.modelConsole->errorCode != 0) {
        formatModelErrorLine(*frame.modelConsole, frame.modelScriptKind, frame.modelScriptText,
                             frame.scriptTextCapacity, line);
        // The model error line runs along the top edge, above the model's output lines that start
        // at y 15.
        painter.drawText(HudFont::hud, 16, 0, hudRed, line);
    }
    if (frame.scenarioConsole != nullptr) drawOutputLines(painter, *frame.scenarioConsole, W - 204.0f, 45.0f);
    if (frame.scenarioConsole != nullptr && frame.scenarioConsole->errorCode != 0) {
        formatScenarioErrorLine(*frame.scenarioConsole, line);
        painter.drawText(HudFont::hud, 24, 0, hudRed, line);
    }
    if (frame.modelConsole != nullptr) drawOutputLines(painter, *frame.modelConsole, 16.0f, 15.0f);
}

void drawCourse(HudPainter& painter, const HudFrame& frame, const CourseRecord& course, HudMemory& state) {
    const float W = static_cast<float>(frame.width);
    // The timer counts frames of a 30-frame second whatever the frame rate.
    const double t = frame.courseTimer / 30.0;
    char text[64];
    // Before the timer reaches zero only READY is shown, centred 47 pixels from the right edge.
    if (t < 0) {
        painter.drawText(HudFont::hud, centredLeft(painter, HudFont::hud, W - 47.0f, "READY"), 85, hudBlack, "READY");
        return;
    }
    // The countdown's frames become whole seconds rounded up: 45 frames give 45/30 + 1 = 2, 30
    // give 2, 29 give 1; drawn large in red.
    if (frame.startCountdown > 0) {
        std::snprintf(text, sizeof text, "%d", frame.startCountdown / 30 + 1);
        painter.drawText(HudFont::bigHud, centredLeft(painter, HudFont::bigHud, W - 48.0f, text), 80, hudRed, text);
        return;
    }
    // Seconds with two decimals, padded to six characters: 12.5 shows as 012.50.
    std::snprintf(text, sizeof text, "%06.2f", t);
    const float left = centredLeft(painter, HudFont::hud, W - 47.0f, text);
    // Until the last checkpoint is next the time is blue and the goal code is cleared, so reaching
    // the end again computes a fresh one.
    if (frame.nextCheckpoint < course.checkpointCount - 1) {
        drawCrossOutline(painter, HudFont::hud, left, 85, hudGrey, hudBlue, text);
        state.goalCode = 0;
        state.goalCodeReady = 0;
        return;
    }
    drawCrossOutline(painter, HudFont::hud, left, 85, hudGrey, hudRed, text);
    // The code is computed on the first frame that reaches the final checkpoint and held by
    // goalCodeReady, so later frames redraw that same value.
    if (state.goalCodeReady == 0) {
        state.goalCode = computeGoalCode(frame.courseTimer, frame.currentCourse, frame.gameDataByteSum,
                                         frame.landChecksum);
        state.goalCodeReady = 1;
    }
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(state.goalCode));
    drawCrossOutline(painter, HudFont::hud, centredLeft(painter, HudFont::hud, W - 47.0f, text), 130, hudGrey, hudRed,
                     text);
}

void drawRegulation(HudPainter& painter, const HudFrame& frame, HudMemory& state) {
    const float W = static_cast<float>(frame.width);
    // Without an active course the log state moves up to y 45 and right to 47 pixels from the
    // edge.
    const CourseRecord* course = activeCourse(frame);
    if (course != nullptr) drawCourse(painter, frame, *course, state);

    const float y = course != nullptr ? 65.0f : 45.0f;
    const float xLog = course != nullptr ? W - 122.0f : W - 47.0f;
    char text[64];
    // The elapsed log time, frame count times frame time, is shown only when no course timer is
    // drawn: 2.5 seconds shows as 0002.50.
    if (course == nullptr && frame.logState != hudLogIdle) {
        std::snprintf(text, sizeof text, "%07.2f", static_cast<double>(frame.logFrame * frame.frameTime));
        painter.drawText(HudFont::hud, xLog - 106.0f, y, hudGrey, text);
    }
    if (frame.logState == hudLogRecording) painter.drawText(HudFont::hud, xLog, y, hudRed, "REC");
    if (frame.logState == hudLogPlaying) painter.drawText(HudFont::hud, xLog - 3.0f, y, hudBlue, "PLAY");

    std::snprintf(text, sizeof text, "%c", viewLetter(frame.viewType));
    painter.drawText(HudFont::hud, W - 204.0f, 15, hudRed, text);

    // Each rule keeps its own 24-pixel place by table index, so a rule that is off leaves a gap
    // instead of shifting the letters after it.
    for (int i = 0; i < regulationRuleCount; ++i) {
        const RegulationRule& rule = regulationRules[i];
        // field is a pointer to a member of frame.rules, naming the switch whose letter is drawn
        // when it is non-zero.
        if (frame.rules.*rule.field == 0) continue;
        const char letter[2] = {rule.letter, '\0'};
        painter.drawText(HudFont::hud, W - 170.0f + 24.0f * i, 15, hudGrey, letter);
    }

    // Slot 0, no course, has an empty name.
    char name[courseNameCapacity + 1] = {};
    // copyBounded stops at the name's capacity, so a course name without a NUL is cut there.
    if (course != nullptr) copyBounded(name, course->name, courseNameCapacity);
    const float width = static_cast<float>(painter.textWidth(HudFont::hud, name));
    drawCrossOutline(painter, HudFont::hud, W - width - 16.0f, 40, hudBlack, hudGrey, name);
}

void drawMeterNumbers(HudPainter& painter, const HudFrame& frame) {
    const float W = static_cast<float>(frame.width);
    const float H = static_cast<float>(frame.height);
    char text[64];
    // The height number needs the core; without it only the loudness is drawn.
    if (frame.core != nullptr) {
        // Rounded to whole units and zero-padded to five characters: 42.6 shows as 00043.
        std::snprintf(text, sizeof text, "%05.0f", static_cast<double>(frame.core->position.y));
        painter.drawText(HudFont::hud, centredLeft(painter, HudFont::hud, W - 172.0f, text), H - 60.0f, hudGrey, text);
    }
    std::snprintf(text, sizeof text, "%05.0f", static_cast<double>(frame.engineLoudness));
    painter.drawText(HudFont::hud, centredLeft(painter, HudFont::hud, W - 266.0f, text), H - 60.0f, hudGrey, text);
}

void drawVariables(HudPainter& painter, const HudFrame& frame) {
    if (frame.variables == nullptr) return;
    const float H = static_cast<float>(frame.height);
    int count = frame.variableCount;
    // No more than maxModelVariables entries are read, however many the frame claims.
    if (count > maxModelVariables) count = maxModelVariables;
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        if (frame.variables[i].display != 0) ++shown;
    }
    // The first listed variable takes the highest row.
    int row = shown;
    // row counts down from shown, so the first shown variable sits highest and the last 24 pixels
    // above the bottom: three shown with a height of 480 go at 428, 442 and 456.
    for (int i = 0; i < count && row > 0; ++i) {
        const ModelVariable& v = frame.variables[i];
        if (v.display == 0) continue;
        const float top = H - 14.0f * row - 10.0f;
        char label[16];
        formatVariableLabel(v.name, sizeof v.name, label);
        // Labels end at x 70 and values at x 140, so each column lines up on its right edge.
        drawShadowed(painter, rightAlignedLeft(painter, 70.0f, label), top, label);
        char value[64];
        std::snprintf(value, sizeof value, "%.2f", static_cast<double>(v.value));
        drawShadowed(painter, rightAlignedLeft(painter, 140.0f, value), top, value);
        --row;
    }
}

}  // namespace

void formatModelErrorLine(const ScriptConsole& console, ScriptKind kind, const char* scriptText,
                          size_t scriptTextCapacity, char (&line)[hudErrorLineCapacity]) {
    line[0] = '\0';
    if (console.errorCode == 0) return;
    char error[SCRIPT_ERROR_TEXT_SIZE + 1];
    copyBounded(error, console.errorText, SCRIPT_ERROR_TEXT_SIZE);
    // Lua errors name their kind from the code: -1 compile, 3 statement, 4 memory, any other
    // non-zero code runtime; no excerpt is added.
    if (kind == ScriptKind::lua) {
        const char* format = console.errorCode == -1  ? "Lua compile error  %s"
                             : console.errorCode == 3 ? "Lua statement error  %s"
                             : console.errorCode == 4 ? "Lua memory error  %s"
                                                      : "Lua runtime error  %s";
        std::snprintf(line, hudErrorLineCapacity, format, error);
        return;
    }
    // The excerpt ends at the error's position; a position past the text
    // (left by an earlier, longer script) is held to the text's end.
    const size_t textLength = scriptText != nullptr ? strnlen(scriptText, scriptTextCapacity) : 0;
    int p = console.errorPosition;
    if (p < 0) p = 0;
    if (static_cast<size_t>(p) > textLength) p = static_cast<int>(textLength);
    // The excerpt is up to 38 characters just before the position: at 50 it takes characters 12 to
    // 49, at 10 characters 0 to 9.
    const int start = p > basicExcerptLength ? p - basicExcerptLength : 0;
    char excerpt[basicExcerptLength + 1];
    const int length = p - start;
    if (length > 0) std::memcpy(excerpt, scriptText + start, static_cast<size_t>(length));
    excerpt[length] = '\0';
    // snprintf cuts the whole line at its capacity, however long the error text and excerpt are.
    std::snprintf(line, hudErrorLineCapacity, "Script Error  %d:%s [ %s ]", console.errorCode, error, excerpt);
}

void formatScenarioErrorLine(const ScriptConsole& console, char (&line)[hudErrorLineCapacity]) {
    line[0] = '\0';
    if (console.errorCode == 0) return;
    char error[SCRIPT_ERROR_TEXT_SIZE + 1];
    copyBounded(error, console.errorText, SCRIPT_ERROR_TEXT_SIZE);
    // The same code-to-kind mapping as the Lua branch of formatModelErrorLine.
    const char* format = console.errorCode == -1  ? "Scenario compile error  %s"
                         : console.errorCode == 3 ? "Scenario statement error  %s"
                         : console.errorCode == 4 ? "Scenario memory error  %s"
                                                  : "Scenario runtime error  %s";
    std::snprintf(line, hudErrorLineCapacity, format, error);
}

void formatVariableLabel(const char* name, size_t nameCapacity, char (&label)[16]) {
    const size_t length = name != nullptr ? strnlen(name, nameCapacity) : 0;
    // At most 8 characters are copied and the suffix brings its own terminator, so a 12-character
    // name fills 8 characters, "..:" and a NUL: 12 bytes of the 16.
    const size_t kept = length < 8 ? length : 8;
    if (kept > 0) std::memcpy(label, name, kept);
    std::memcpy(label + kept, length <= 8 ? ":" : "..:", length <= 8 ? 2 : 4);
}

uint32_t computeGoalCode(int courseTimer, int currentCourse, uint32_t gameDataByteSum, uint64_t landChecksum) {
    // Twenty bytes: three 32-bit words, then the 64-bit checksum, each stored lowest byte first,
    // so the code does not depend on the machine's byte order.
    unsigned char bytes[20];
    const uint32_t words[3] = {static_cast<uint32_t>(courseTimer), static_cast<uint32_t>(currentCourse),
                               gameDataByteSum};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<unsigned char>(words[w] >> (8 * b));
    for (int b = 0; b < 8; ++b) bytes[12 + b] = static_cast<unsigned char>(landChecksum >> (8 * b));
    return fnv1a(fnv1aStart, bytes, sizeof bytes);
}

HudFont outputLineFont(const char* line, const char** shown) {
    *shown = line;
    // The '&' is only a marker: shown skips it, so it is never drawn.
    if (line[0] == '&') {
        *shown = line + 1;
        return HudFont::wide;
    }
    // Bytes are read unsigned so values of 0x80 and above compare as such even where char is
    // signed.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p != 0; ++p) {
        if (*p >= 0x80) return HudFont::wide;
    }
    return HudFont::hud;
}

void drawHudText(HudPainter& painter, const HudFrame& frame, HudMemory& state) {
    if (frame.worldStopped) return;
    // beginText and endText bracket every draw; the groups follow in this order, so a later group
    // draws over an earlier one where they overlap.
    painter.beginText();
    if (frame.showMessage) drawMessages(painter, frame);
    if (frame.showRegulation) drawRegulation(painter, frame, state);
    if (frame.showMeter) drawMeterNumbers(painter, frame);
    if (frame.showVariable) drawVariables(painter, frame);
    painter.endText();
}
