/*
 * Tests the model-file reader through the shared test world: whole fixture files, short inline
 * texts, and generated texts that sit right at the reader's limits. Each text goes either through
 * a full load or through `parse`, with the flag true for the check pass and false for the real
 * pass. The tests then inspect the globals the reader fills: the chip table, the variable table
 * and its bindings, the key bindings, and the stored script text and kind. The error cases pair
 * each code with the line reported by whichever pass fails first, and with the exact message text.
 * The last tests hold the reader's quirks, bounds and stream position steady.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_error.h"
#include "model_test_world.h"

namespace {

// Reads the whole fixture in binary mode, so any carriage returns in the file reach the reader
// unchanged; a file that does not open gives an empty string.
std::string readFixture(const char* name) {
    std::ifstream in(std::string(QV_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fixturePath(const char* name) { return std::string(QV_FIXTURES) + "/" + name; }

// Puts a carriage return before every newline, so "a\nb" becomes "a\r\nb"; text with no newline
// comes back as it was.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string errorText(int code, int line) {
    // The buffer is the full message capacity, so no text in the table of error messages below
    // gets cut.
    char buffer[modelErrorTextCapacity];
    formatModelError(code, line, buffer, sizeof buffer);
    return buffer;
}

// Both ways a variable reaches an attribute: its address in the targets, and
// whether it is negated there.
int targetIndex(const ModelVariable& v, const float* target) {
    // Returns the first slot whose stored address equals the attribute's, or -1 when the variable
    // is not bound there; a test can then check both that a binding exists and where it sits in
    // the binding order.
    for (int k = 0; k < v.targetCount; ++k) {
        if (v.targets[k] == target) return k;
    }
    return -1;
}

class ModelReaderTest : public ModelTest {};

// Indexes of the every-chip fixture, in model-file order.
enum FixtureChip {
    // One name per chip, in the order the fixture's BODY creates them, so each value is that
    // chip's index in `chipTable`; the last entry, 17, is the chip count itself.
    core, rudderLeft, holderLeft, wheel, rudderRight, holderRight, rlw, frame, weight, trimF, rudderF,
    cowl, cowlBelow, arm, jet, plainChip, trim, fixtureChipCount
};

}  // namespace

// ---- The every-chip fixture -------------------------------------------------

TEST_F(ModelReaderTest, FixtureBuildsTheTreeInFileOrder) {
    // The check pass (true) must leave this counter alone, so it still reads 3 afterwards; only
    // the real pass sets it, and there it becomes 1 for the fixture's single ARM.
    int arms = 3;
    modelHooks.localArmsCounter = &arms;
    ASSERT_EQ(loadModelFile(fixturePath("model_every_chip_lua.txt").c_str(), true), 0);
    EXPECT_EQ(arms, 3);
    ASSERT_EQ(loadModelFile(fixturePath("model_every_chip_lua.txt").c_str(), false), 0);
    ASSERT_EQ(chipTableCount, fixtureChipCount);
    EXPECT_EQ(physicsWorld->chipCount, fixtureChipCount);
    EXPECT_EQ(physicsWorld->armChipCount, 1);
    EXPECT_EQ(arms, 1);

    // `parent` holds a `FixtureChip` index, and `axis` is the hinge axis expected on the chip's
    // own link.
    struct Expected {
        int type;
        int parent;  // -1: a root
        int dir;
        int linkKind;
        Vec3 axis;
    };
    const Vec3 up(0, 1, 0);
    const Expected expected[fixtureChipCount] = {
        {ChipType::core, -1, 0, -1, {}},
        {ChipType::rudder, core, ChipDir::north, ChipLinkKind::drivenHinge, up},
        {ChipType::wheelHolder, rudderLeft, ChipDir::west, ChipLinkKind::drivenHinge, {0, 0, -1}},
        {ChipType::wheel, holderLeft, ChipDir::west, ChipLinkKind::freeHinge, up},
        {ChipType::rudder, core, ChipDir::north, ChipLinkKind::drivenHinge, up},
        {ChipType::wheelHolder, rudderRight, ChipDir::east, ChipLinkKind::drivenHinge, {0, 0, 1}},
        {ChipType::rlw, holderRight, ChipDir::east, ChipLinkKind::freeHinge, up},
        {ChipType::frame, core, ChipDir::south, ChipLinkKind::drivenHinge, {1, 0, 0}},
        {ChipType::weight, frame, ChipDir::south, ChipLinkKind::drivenHinge, {1, 0, 0}},
        {ChipType::trimF, frame, ChipDir::east, ChipLinkKind::drivenHinge, {1, 0, 0}},  // outward
        {ChipType::rudderF, frame, ChipDir::west, ChipLinkKind::drivenHinge, up},
        {ChipType::cowl, core, ChipDir::east, ChipLinkKind::welded, {0, 0, 1}},
        {ChipType::cowl, cowl, ChipDir::north, ChipLinkKind::welded, {-1, 0, 0}},
        {ChipType::arm, core, ChipDir::west, ChipLinkKind::drivenHinge, {0, 0, -1}},
        {ChipType::jet, core, ChipDir::west, ChipLinkKind::drivenHinge, {0, 0, -1}},
        {ChipType::chip, core, ChipDir::east, ChipLinkKind::drivenHinge, {0, 0, 1}},
        {ChipType::trim, plainChip, ChipDir::north, ChipLinkKind::drivenHinge, {0, 0, 1}},  // outward
    };
    for (int i = 0; i < fixtureChipCount; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        Chip* c = chipTable[i];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type, e.type);
        EXPECT_EQ(c->dir, e.dir);
        // The core has no parent and no own link, so only its type and direction are checked.
        if (e.parent < 0) {
            EXPECT_EQ(c->parent, nullptr);
            continue;
        }
        EXPECT_EQ(c->parent, chipTable[e.parent]);
        ASSERT_NE(c->ownLink, nullptr);
        EXPECT_EQ(c->ownLink->kind, e.linkKind);
        EXPECT_FLOAT_EQ(c->ownLink->axis.x, e.axis.x);
        EXPECT_FLOAT_EQ(c->ownLink->axis.y, e.axis.y);
        EXPECT_FLOAT_EQ(c->ownLink->axis.z, e.axis.z);
    }
    // One bit per side that has a child: the core has children on four sides, the frame on three,
    // the left rudder on one, and the wheel on none.
    EXPECT_EQ(chip(core)->occupiedSides, 1 | 2 | 4 | 8);
    EXPECT_EQ(chip(rudderLeft)->occupiedSides, 4);
    EXPECT_EQ(chip(frame)->occupiedSides, 8 | 2 | 4);
    EXPECT_EQ(chip(wheel)->occupiedSides, 0);

    // Attributes, options and names.
    EXPECT_STREQ(chip(core)->name, "BOSS");
    EXPECT_STREQ(chip(rudderLeft)->name, "FRONTLEFT");
    // Plain numbers land straight in their attribute: the frame's link angle, the plain chip's
    // spring, damper, USER2 and COLOR.
    EXPECT_FLOAT_EQ(chip(frame)->ownLink->angle, 10.0f);
    EXPECT_FLOAT_EQ(chip(plainChip)->ownLink->spring, 0.5f);
    EXPECT_FLOAT_EQ(chip(plainChip)->ownLink->damper, 0.2f);
    EXPECT_FLOAT_EQ(chip(plainChip)->user2, 7.0f);
    EXPECT_FLOAT_EQ(chip(plainChip)->color, 16711680.0f);
    // OPTION changes the chip's shape or size, depending on its type; the armMaxCharge check is on
    // the ARM's own full charge.
    EXPECT_FLOAT_EQ(chip(wheel)->size.x, 0.9f);            // OPTION=1
    EXPECT_EQ(chip(cowlBelow)->shape, ChipShape::disc);    // OPTION=2
    EXPECT_FLOAT_EQ(chip(arm)->armMaxCharge, 300000.0f);  // the ARM's full charge
    EXPECT_FLOAT_EQ(chip(jet)->effect, 1.0f);

    // A joined panel tests the six points away from its parent; the core and
    // the discs test all of theirs.
    const Chip* w = chip(weight);
    // The weight hangs south of the frame, and its six contact points must be exactly the
    // collision points listed in `south`, in that order; only x and z are compared.
    ASSERT_EQ(w->contactPoints.count, 6);
    const int south[6] = {3, 2, 0, 4, 7, 8};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(w->contactPoints.points[k].x, w->collisionPoints.points[south[k]].x);
        EXPECT_FLOAT_EQ(w->contactPoints.points[k].z, w->collisionPoints.points[south[k]].z);
    }
    EXPECT_EQ(w->builtContactPoints.count, 6);
    // The core and the disc-shaped chips test all of their points, so their counts stay above six.
    EXPECT_EQ(chip(core)->contactPoints.count, 9);
    EXPECT_EQ(chip(jet)->contactPoints.count, 13);
    EXPECT_EQ(chip(trim)->builtContactPoints.count, 9);  // not one of the four panel types

    // The cores start from rest.
    EXPECT_EQ(chip(core)->position.y, 0.0f);
}

TEST_F(ModelReaderTest, FixtureVariablesKeysAndBindings) {
    ASSERT_EQ(load(readFixture("model_every_chip_lua.txt")), 0);
    // Five variables come from VAL; BOSS, FRONTLEFT and TAIL are made from chip NAMEs, and they
    // follow in BODY order.
    ASSERT_EQ(variableCount, 8);
    const char* names[] = {"SPEED", "STEER", "BRAKE", "GUN", "COL", "BOSS", "FRONTLEFT", "TAIL"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(variableTable[i].name, names[i]);

    const ModelVariable& speed = variableTable[0];
    const ModelVariable& steer = variableTable[1];
    EXPECT_FLOAT_EQ(speed.minValue, -100.0f);
    EXPECT_FLOAT_EQ(speed.step, 10.0f);
    EXPECT_EQ(speed.display, 1);
    EXPECT_FLOAT_EQ(steer.defaultValue, 30.0f);
    EXPECT_EQ(steer.display, 0);
    EXPECT_FLOAT_EQ(variableTable[3].maxValue, 300000.0f);
    EXPECT_FLOAT_EQ(variableTable[4].defaultValue, 65280.0f);
    EXPECT_FLOAT_EQ(variableTable[2].maxValue, 200.0f);
    EXPECT_EQ(variableTable[2].isAuto, 0);

    // Automatic variables: the chip's index, hidden, never written back.
    const int autoIndex[] = {core, rudderLeft, frame};
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(variableTable[i].isAuto, 1);
        EXPECT_EQ(variableTable[i].display, 0);
        EXPECT_FLOAT_EQ(variableTable[i].defaultValue, static_cast<float>(autoIndex[i - 5]));
        // An automatic variable's maximum is FLT_MAX, so it never clamps a chip index; with no
        // targets, pushing it writes nowhere.
        EXPECT_FLOAT_EQ(variableTable[i].maxValue, FLT_MAX);
        EXPECT_EQ(variableTable[i].targetCount, 0);
    }

    // Bindings, in BODY order, with their negation.
    ASSERT_EQ(speed.targetCount, 3);
    // SPEED binds three POWERs in BODY order; only the RLW's is negated, so a push writes -value
    // there.
    EXPECT_EQ(targetIndex(speed, &chip(wheel)->power), 0);
    EXPECT_EQ(targetIndex(speed, &chip(rlw)->power), 1);
    EXPECT_EQ(targetIndex(speed, &chip(jet)->power), 2);
    EXPECT_EQ(speed.negate[0], 0);
    EXPECT_EQ(speed.negate[1], 1);
    EXPECT_EQ(speed.negate[2], 0);
    ASSERT_EQ(steer.targetCount, 3);
    EXPECT_EQ(targetIndex(steer, &chip(rudderLeft)->ownLink->angle), 0);
    EXPECT_EQ(targetIndex(steer, &chip(rudderRight)->ownLink->angle), 1);
    EXPECT_EQ(targetIndex(steer, &chip(trimF)->ownLink->angle), 2);
    EXPECT_EQ(steer.negate[1], 1);
    EXPECT_EQ(steer.negate[2], 1);
    const ModelVariable& brake = variableTable[2];
    ASSERT_EQ(brake.targetCount, 2);
    EXPECT_EQ(targetIndex(brake, &chip(wheel)->ownLink->brake), 0);
    EXPECT_EQ(targetIndex(brake, &chip(rlw)->ownLink->brake), 1);  // written BREAK
    EXPECT_EQ(targetIndex(variableTable[3], &chip(arm)->user1), 0);
    EXPECT_EQ(targetIndex(variableTable[4], &chip(cowl)->color), 0);

    // Pushing the default of STEER turns the negated hinges the other way.
    variableTable[1].value = variableTable[1].defaultValue;
    pushVariable(variableTable[1]);
    EXPECT_FLOAT_EQ(chip(rudderLeft)->ownLink->angle, 30.0f);
    EXPECT_FLOAT_EQ(chip(rudderRight)->ownLink->angle, -30.0f);
    EXPECT_FLOAT_EQ(chip(trimF)->ownLink->angle, -30.0f);

    // Keys, with the "," entry on the key before it and an unknown name.
    EXPECT_EQ(keyBindings[0].entryCount, 2);
    EXPECT_EQ(keyBindings[0].variableIndex[0], 0);
    EXPECT_FLOAT_EQ(keyBindings[0].step[0], 5.0f);
    EXPECT_EQ(keyBindings[0].variableIndex[1], 1);
    EXPECT_FLOAT_EQ(keyBindings[0].step[1], -2.0f);
    EXPECT_EQ(keyBindings[1].entryCount, 1);
    EXPECT_EQ(keyBindings[2].variableIndex[0], 2);
    EXPECT_FLOAT_EQ(keyBindings[2].step[0], 50.0f);
    EXPECT_EQ(keyBindings[16].variableIndex[0], 3);
    EXPECT_FLOAT_EQ(keyBindings[16].step[0], 1000.0f);
    // An entry whose name is no variable still counts, but with index -1; key 4 has no entries at
    // all.
    EXPECT_EQ(keyBindings[3].variableIndex[0], -1);
    EXPECT_EQ(keyBindings[4].entryCount, 0);
}

TEST_F(ModelReaderTest, LuaBlockIsStoredAndHandedToTheScriptHost) {
    // The hooks are lambdas without captures, so what they are handed is recorded in statics,
    // which are reset here because they outlive each run of the test.
    static std::string handed;
    static int closed = 0;
    handed.clear();
    closed = 0;
    modelHooks.createModelScript = [](const char* text) {
        handed = text;
        return true;
    };
    modelHooks.closeModelScript = [] { ++closed; };
    ASSERT_EQ(loadModelFile(fixturePath("model_every_chip_lua.txt").c_str(), false), 0);
    const char* expected =
        "\n-- the closing brace of this table stays\nfunction OnFrame()\n  t = { a = 1 }\nend\n";
    EXPECT_STREQ(modelScriptText, expected);
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(modelScriptKind, ScriptKind::lua);
    // Loading closes the model's previous script at least once before handing over the new one.
    EXPECT_GE(closed, 1);

    // A chunk the host refuses leaves no text to rebuild it from.
    modelHooks.createModelScript = [](const char*) { return false; };
    ASSERT_EQ(loadModelFile(fixturePath("model_every_chip_lua.txt").c_str(), false), 0);
    EXPECT_STREQ(modelScriptText, "");
    EXPECT_EQ(modelScriptKind, ScriptKind::lua);
}

// For a SCRIPT block, the reader stores the BASIC text token by token, with the blanks between
// tokens and no newlines.
TEST_F(ModelReaderTest, BasicVariantStoresItsScriptTokenByToken) {
    ASSERT_EQ(load(readFixture("model_every_chip_basic.txt")), 0);
    EXPECT_EQ(chipTableCount, fixtureChipCount);
    EXPECT_EQ(modelScriptKind, ScriptKind::basic);
    EXPECT_STREQ(modelScriptText, "      IF _KEY(1) { STEER = 30 }   PRINT \"speed \", SPEED ");

    // A model without a script empties the text and keeps the kind.
    ASSERT_EQ(load("VAL{}KEY{}BODY{CORE(){}}"), 0);
    EXPECT_STREQ(modelScriptText, "");
    EXPECT_EQ(modelScriptKind, ScriptKind::basic);
}

TEST_F(ModelReaderTest, CarriageReturnsChangeNothing) {
    const std::string text = readFixture("model_every_chip_basic.txt");
    // With CRLF line ends the load gives the same chips and the same script text.
    ASSERT_EQ(load(withCrLf(text)), 0);
    EXPECT_EQ(chipTableCount, fixtureChipCount);
    EXPECT_STREQ(modelScriptText, "      IF _KEY(1) { STEER = 30 }   PRINT \"speed \", SPEED ");
    std::string broken = withCrLf(text);
    broken.replace(broken.find("damper=0.2"), 10, "damper 0.2");
    EXPECT_EQ(parse(broken, true), ModelError::equalsExpected);
    EXPECT_EQ(modelLineNumber, 37);
}

// ---- Error codes ---------------------------------------------------------

namespace {

// `checkCode` 0 marks an error only the real pass sees, such as a count bound or a key that is
// wrong for this chip type; `realCode` 0 marks an error only the check pass refuses.
struct ErrorCase {
    const char* name;
    std::string text;
    int checkCode;  // what the check pass returns
    int realCode;   // what the real pass returns
    int line;       // the line reported by the pass that fails first
};

std::string manyVariables(int n) {
    std::string text = "VAL{\n";
    for (int i = 0; i < n; ++i) text += "V" + std::to_string(i) + "()\n";
    return text + "}KEY{}BODY{}";
}

std::string manyKeyEntries(int n) {
    std::string text = "VAL{A()}KEY{0:A()\n";
    for (int i = 1; i < n; ++i) text += ",A()\n";
    return text + "}BODY{}";
}

std::string manyChips(int n) {
    std::string text = "VAL{}KEY{}BODY{CORE(){";
    for (int i = 1; i < n; ++i) text += "N:CHIP(){}\n";
    return text + "}}";
}

const std::string head = "VAL{}KEY{}";

}  // namespace

TEST_F(ModelReaderTest, EveryErrorCodeWithItsLineAndPass) {
    const ErrorCase cases[] = {
        {"2 after VAL", "VAL\nX", 2, 2, 2},
        {"2 after KEY", "VAL{}\nKEY\n(", 2, 2, 3},
        {"3 a 257th variable", manyVariables(257), 0, 3, 258},
        {"4 entry name not an identifier", "VAL{\n5()}KEY{}BODY{}", 0, 4, 2},
        {"5 after a variable name", "VAL{\nA\nB}", 5, 5, 3},
        {"5 after a key entry's name", "VAL{}KEY{0:A\n)}", 5, 5, 2},
        {"6 unknown variable key", "VAL{A(\nFOO=1)}", 6, 6, 2},
        {"7 no VAL", "\n\nBODY{}", 7, 7, 3},
        {"8 key number 17", "VAL{}KEY{\n17:A()}", 8, 8, 2},
        {"8 no colon", "VAL{}KEY{0\nA()}", 8, 8, 2},
        {"8 not a number", "VAL{}KEY{X:A()}", 8, 8, 1},
        {"8 a comma before any key", "VAL{}KEY{,A()}", 8, 8, 1},
        {"9 a 257th key entry", manyKeyEntries(257), 0, 9, 257},
        {"10 no KEY", "VAL{}\nBODY{}", 10, 10, 2},
        {"11 unknown key entry key", "VAL{}KEY{0:A(\nFOO=1)}", 11, 11, 2},
        {"12 no BODY", "VAL{}KEY{}\nBODY2{}", 12, 12, 2},
        {"100 direction without colon", head + "BODY{CORE(){\nN CHIP()}}", 100, 100, 2},
        {"100 WEIGHT without a direction", head + "BODY{CORE(){\nWEIGHT()}}", 100, 100, 2},
        {"102 unknown chip type", head + "BODY{CORE(){\nN:BOX()}}", 102, 102, 2},
        {"103 no parenthesis", head + "BODY{CORE\n}", 103, 103, 2},
        {"104 a chip under a cowl", head + "BODY{CORE(){N:COWL(){\nN:CHIP(){}}}}", 104, 0, 2},
        {"105 no equals sign", head + "BODY{CORE(ANGLE\n5)}", 105, 105, 2},
        {"106 a string value", head + "BODY{CORE(COLOR=\n\"red\")}", 106, 106, 2},
        {"106 minus then a number", head + "BODY{CORE(){N:CHIP(ANGLE=- 15)}}", 106, 106, 1},
        {"106 hash without digits", head + "BODY{CORE(COLOR=#)}", 106, 106, 1},
        {"107 ANGLE on the core", head + "BODY{CORE(\nANGLE=5){}}", 0, 107, 2},
        {"107 BRAKE on a chip", head + "BODY{CORE(){N:CHIP(\nBRAKE=5){}}}", 0, 107, 2},
        {"107 unknown chip key", head + "BODY{CORE(\nSPEED=5){}}", 0, 107, 2},
        {"108 no comma", head + "BODY{CORE(COLOR=1\nX=2)}", 108, 108, 2},
        {"first chip not a core", head + "BODY{\nN:CHIP(){}}", ModelError::firstChipNotCore,
         ModelError::firstChipNotCore, 2},
        {"513 chips", manyChips(513), ModelError::tooManyChips, ModelError::tooManyChips, 512},
    };
    // A line is checked only after the pass that fails first: after the check pass when it fails,
    // and otherwise after the real pass when it fails alone.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.text, true), c.checkCode);
        if (c.checkCode != 0) {
            EXPECT_EQ(modelLineNumber, c.line);
        }
        EXPECT_EQ(parse(c.text, false), c.realCode);
        if (c.checkCode == 0 && c.realCode != 0) {
            EXPECT_EQ(modelLineNumber, c.line);
        }
    }
}

TEST_F(ModelReaderTest, ErrorTextsReadExactlyAsTheyAlwaysHave) {
    struct TextCase {
        int code;
        int line;
        const char* text;
    };
    const TextCase cases[] = {
        {1, 0, "The file doesn't open it.     "},
        {2, 3, "Error at line 3.  '{' is necessary.     "},
        {3, 1, "Error at line 1.  There are a lot of variables.     "},
        {4, 1, "Error at line 1.  '}' is necessary.     "},
        {5, 1, "Error at line 1.  '(' is necessary.     "},
        {6, 1, "Error at line 1.  It is a key-word doesn't know.     "},
        {7, 1, "Error at line 1.  There is no 'VAL' block.     "},
        {8, 12, "Error at line 12.  ':' is necessary     "},
        {9, 1, "Error at line 1.  The variable doesn't exist.     "},
        {10, 1, "Error at line 1.  There is no 'KEY' block.     "},
        {11, 1, "Error at line 1.  It is a key-word doesn't know.     "},
        {12, 1, "Error at line 1.  There is no 'BODY' block.     "},
        {100, 1, "Error at line 1.  ':' is necessary.     "},
        {101, 1, "Error at line 1.       "},
        {102, 1, "Error at line 1.  The chip-type is necessary.     "},
        {103, 1, "Error at line 1.  '(' is necessary.     "},
        {104, 7, "Error at line 7.  The caul cannot be connected with the caul.     "},
        {105, 1, "Error at line 1.  '=' is necessary.     "},
        {106, 1, "Error at line 1.  The numerical value or the variable is necessary.     "},
        {107, 1, "Error at line 1.  It is a key-word doesn't know.     "},
        {108, 1, "Error at line 1.  ')' is necessary.     "},
        {ModelError::tooManyChips, 0, "There are too many chips.     "},
        {ModelError::firstChipNotCore, 1, "Error at line 1.  Syntax error.     "},
    };
    for (const TextCase& c : cases) EXPECT_EQ(errorText(c.code, c.line), c.text) << c.code;

    // A small buffer gets a cut, terminated text.
    char small[10];
    // Ten bytes hold nine characters and the terminator, so "Error at " is all that is left.
    formatModelError(7, 1, small, sizeof small);
    EXPECT_STREQ(small, "Error at ");
}

TEST_F(ModelReaderTest, MissingFileIsCodeOneWithoutALine) {
    // A missing path returns code 1 and leaves the line number at 0; a null path gives the same
    // code.
    EXPECT_EQ(loadModelFile("/nonexistent/folder/model.txt", true), ModelError::fileNotOpened);
    EXPECT_EQ(modelLineNumber, 0);
    EXPECT_EQ(loadModelFile(nullptr, false), ModelError::fileNotOpened);
    // A folder (dropped on the window, say) is no file either, not an
    // empty one that lacks its VAL block.
    modelLineNumber = 5;
    EXPECT_EQ(loadModelFile(QV_FIXTURES, true), ModelError::fileNotOpened);
    EXPECT_EQ(modelLineNumber, 0);
}

// ---- Quirks of the format and its limits ------------------------------------

TEST_F(ModelReaderTest, TheTokenAfterTheParenthesisIsDropped) {
    // The token right after a chip's ")" is consumed when no "{" follows, so "X" vanishes and the
    // E:CHIP after it is still the core's child.
    ASSERT_EQ(load(head + "BODY{CORE(){N:CHIP() X E:CHIP(){}}}"), 0);
    ASSERT_EQ(chipTableCount, 3);
    EXPECT_EQ(chip(2)->parent, chip(0));
    EXPECT_EQ(chip(2)->dir, ChipDir::east);
    // A "}" there is dropped too: it does not close the list.
    ASSERT_EQ(load(head + "BODY{CORE(){N:CHIP() } E:CHIP(){} }}"), 0);
    ASSERT_EQ(chipTableCount, 3);
    EXPECT_EQ(chip(2)->parent, chip(0));
    // ... so a list closed that way runs on to the end of the file.
    EXPECT_EQ(parse(head + "BODY{CORE(){N:CHIP() }}", true), ModelError::chipTypeExpected);
}

// Numbers are read as "%f" reads them, to the last bit, whether the text is
// a short decimal (which takes a quicker way) or anything else.
TEST_F(ModelReaderTest, NumbersReadExactlyAsTheCLibraryScansThem) {
    // Edge texts: signed zero, a point alone, leading zeros, a second point, a bare "-", and
    // values around float's 24-bit integer limit.
    std::vector<std::string> numbers = {
        "0", "-0", "0.", ".5", "-.5", "5.", "0.8", "0.1", "0.3", "-15", "16777215", "16777216", "16777217",
        "99999999", "1.0000001", "9999999.9", "0.0000000001", "0.00000000001", "3.4028235", "123456.789",
        "1.2.3", "-", ".", "000000000000000000000000012.5", "1234567890123456789012345678901234567890",
    };
    // And a spread of short decimals of every length around the quick way's limits.
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed gives the same 3000 texts every run: 1 to
    // 9 digits, since (state >> 28) % 9 is 0 to 8, a point at one of size + 1 positions or none,
    // and an optional minus sign.
    for (int i = 0; i < 3000; ++i) {
        state = state * 1664525u + 1013904223u;
        const int digits = 1 + static_cast<int>(state >> 28) % 9;
        state = state * 1664525u + 1013904223u;
        std::string text = std::to_string(state % 1000000000u).substr(0, static_cast<size_t>(digits));
        state = state * 1664525u + 1013904223u;
        const size_t point = (state >> 24) % (text.size() + 2);
        if (point <= text.size()) text.insert(point, ".");
        if (state & 1) text = "-" + text;
        numbers.push_back(text);
    }
    // Chunks of 200 stay below the 256-variable bound; the 3025 texts make 16 loads, and the last
    // holds 25 of them. `i - first` is each text's slot in that load.
    for (size_t first = 0; first < numbers.size(); first += 200) {
        std::string model = "VAL{";
        const size_t last = std::min(numbers.size(), first + 200);
        for (size_t i = first; i < last; ++i) model += "V" + std::to_string(i) + "(STEP=" + numbers[i] + ")\n";
        ASSERT_EQ(load(model + "}KEY{}BODY{}"), 0);
        for (size_t i = first; i < last; ++i) {
            float expected = 0.0f;
            // A text that `sscanf` cannot scan must read as 0; `memcmp` compares the bits, so -0
            // and 0 are kept apart.
            if (std::sscanf(numbers[i].c_str(), "%f", &expected) != 1) expected = 0.0f;
            const float got = variableTable[i - first].step;
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << numbers[i] << " read as " << got;
        }
    }
}

TEST_F(ModelReaderTest, DefaultsAreClampedIntoTheirBounds) {
    // The default is clamped whether MAX or MIN comes before it or after it: 5 with MAX=3 gives 3,
    // and -2 with MIN=-1 gives -1.
    ASSERT_EQ(load("VAL{A(DEFAULT=5,MAX=3) B(MAX=3, DEFAULT=5) C(DEFAULT=-2, MIN=-1) D(DISP=x)}KEY{}BODY{}"), 0);
    EXPECT_FLOAT_EQ(variableTable[0].defaultValue, 3.0f);
    EXPECT_FLOAT_EQ(variableTable[1].defaultValue, 3.0f);
    EXPECT_FLOAT_EQ(variableTable[2].defaultValue, -1.0f);
    EXPECT_EQ(variableTable[3].display, 0);  // a DISP that does not scan is 0
    // The live value starts at 0, not at the clamped default.
    EXPECT_EQ(variableTable[0].value, 0.0f);
}

TEST_F(ModelReaderTest, ValuesNumbersBindingsAndUnknownNames) {
    // Keywords and names are accepted in any case and stored uppercased, so the file's "Opt" is
    // matched by OPT.
    ASSERT_EQ(load("val{speed(default=7) Opt(default=2)}key{}body{core(power=3){"
                   "n:chip(angle=-15, power=SPEED, option=OPT){}"
                   "e:chip(angle=-speed, color=-NOPE, user2=SPEED, effect=nope){}"
                   "w:wheel(option=NOPE, brake=-speed){}}}"),
              0);
    EXPECT_FLOAT_EQ(chip(0)->power, 3.0f);
    EXPECT_FLOAT_EQ(chip(0)->initialPower, 3.0f);
    EXPECT_FLOAT_EQ(chip(1)->ownLink->angle, -15.0f);
    // A number sets both `power` and `initialPower`, as on the core; a binding leaves
    // `initialPower` at 0.
    EXPECT_EQ(chip(1)->initialPower, 0.0f);  // bound: only power follows the variable
    EXPECT_EQ(chip(1)->option, 0.0f);        // a known variable is not an OPTION
    ModelVariable& speed = variableTable[0];
    ASSERT_EQ(speed.targetCount, 3);
    EXPECT_EQ(speed.targets[0], &chip(1)->power);
    // "-speed" binds the angle negated, so the variable's value arrives there with its sign
    // turned.
    EXPECT_EQ(speed.targets[1], &chip(2)->ownLink->angle);
    EXPECT_EQ(speed.negate[1], 1);
    EXPECT_EQ(speed.targets[2], &chip(4)->ownLink->brake);
    EXPECT_EQ(speed.negate[2], 1);
    EXPECT_EQ(chip(2)->color, 0.0f);   // "-" and an unknown name: the number 0
    EXPECT_EQ(chip(2)->user2, 0.0f);   // USER2 takes numbers only
    EXPECT_EQ(chip(2)->effect, 0.0f);  // an unknown name is 0
    EXPECT_EQ(chip(4)->option, 0.0f);  // OPTION with an unknown name applies 0
    // An OPTION of 0 leaves the wheel at size 0.6, against the fixture's 0.9 for OPTION=1.
    // `chip(4)` is the wheel, since chip(3) is the holder the WHEEL entry also made.
    EXPECT_FLOAT_EQ(chip(4)->surfaceCoefficients[0], 0.0f);
    EXPECT_FLOAT_EQ(chip(4)->size.x, 0.6f);
    // findVariable is exact: the file's "speed" is stored as SPEED.
    EXPECT_EQ(findVariable("speed"), -1);
    EXPECT_EQ(findVariable("SPEED"), 0);

    // After the push, each target holds 12 or, where negated, -12.
    speed.value = 12.0f;
    pushVariable(speed);
    EXPECT_FLOAT_EQ(chip(1)->power, 12.0f);
    EXPECT_FLOAT_EQ(chip(2)->ownLink->angle, -12.0f);
    EXPECT_FLOAT_EQ(chip(4)->ownLink->brake, -12.0f);
}

TEST_F(ModelReaderTest, NamesAreCutAndMadeIntoVariablesWhileThereIsRoom) {
    const std::string longName(100, 'N');
    // A 100-character NAME keeps its first 63 characters; "42" becomes a variable whose default is
    // 1, the index of the chip it names.
    ASSERT_EQ(load(head + "BODY{CORE(NAME=" + longName + "){N:CHIP(NAME=42){}}}"), 0);
    EXPECT_EQ(std::string(chip(0)->name), std::string(63, 'N'));
    EXPECT_STREQ(chip(1)->name, "42");
    ASSERT_EQ(variableCount, 2);
    EXPECT_EQ(findVariable("42"), 1);
    EXPECT_FLOAT_EQ(variableTable[1].defaultValue, 1.0f);

    // With 256 variables declared, a NAME adds none.
    std::string full = "VAL{";
    // 256 declared variables fill the table, so the NAME is still stored on the chip, but it does
    // not become a variable.
    for (int i = 0; i < maxModelVariables; ++i) full += "V" + std::to_string(i) + "() ";
    ASSERT_EQ(load(full + "}KEY{}BODY{CORE(NAME=X){}}"), 0);
    EXPECT_EQ(variableCount, maxModelVariables);
    EXPECT_STREQ(chip(0)->name, "X");
    EXPECT_EQ(findVariable("X"), -1);
}

TEST_F(ModelReaderTest, BindingsStopCountingAt255) {
    std::string text = "VAL{A(DEFAULT=4)}KEY{}BODY{CORE(){";
    for (int i = 0; i < 300; ++i) text += "N:CHIP(POWER=A){}";
    ASSERT_EQ(load(text + "}}"), 0);
    // The count stops at 255 while binding goes on: `targets[254]` holds the 255th chip's POWER,
    // and slot 255 keeps being written, so it ends on the last chip, 300.
    EXPECT_EQ(variableTable[0].targetCount, 255);
    EXPECT_EQ(variableTable[0].targets[254], &chip(255)->power);
    EXPECT_EQ(variableTable[0].targets[255], &chip(300)->power);
}

TEST_F(ModelReaderTest, AModelWithoutChipsLoads) {
    ASSERT_EQ(load(head + "BODY{CORE(){N:CHIP(){}}}"), 0);
    // "BODY MODELEND" gives a model of zero chips, and the load clears every table entry left by
    // the previous model.
    ASSERT_EQ(load(head + "BODY MODELEND"), 0);
    EXPECT_EQ(chipTableCount, 0);
    EXPECT_EQ(physicsWorld->chipCount, 0);
    for (Chip* entry : chipTable) EXPECT_EQ(entry, nullptr);
}

TEST_F(ModelReaderTest, FiveHundredTwelveChipsFitAndTheCheckPassKnows) {
    // The core plus 511 CHIPs is exactly the bound, and the table entries are the world's own chip
    // pointers.
    EXPECT_EQ(load(manyChips(512)), 0);
    EXPECT_EQ(chipTableCount, 512);
    EXPECT_EQ(chipTable[511], physicsWorld->chips[511]);
    // Wheels take two chips each.
    std::string wheels = "VAL{}KEY{}BODY{CORE(){";
    // The core plus 256 WHEELs makes 513 chips at two each, so the check pass already refuses it.
    for (int i = 0; i < 256; ++i) wheels += "N:WHEEL(){}";
    EXPECT_EQ(parse(wheels + "}}", true), ModelError::tooManyChips);
}

TEST_F(ModelReaderTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // Every level needs a chip above it, so the chip bound ends the descent
    // long before the stack could; the check pass, which creates nothing,
    // refuses it too.
    std::string text = head + "BODY{CORE(){";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) text += "N:COWL(){";
    text += std::string(depth + 2, '}');
    EXPECT_EQ(parse(text, true), ModelError::tooManyChips);
    EXPECT_EQ(errorText(ModelError::tooManyChips, modelLineNumber), "Error at line 1.  There are too many chips.     ");
    // 512 chips, one below the other, are still read.
    std::string deep = head + "BODY{CORE(){";
    // The core plus 511 chips nested in a chain is 512; the 513 braces close those 512 lists and
    // BODY.
    for (int i = 0; i < 511; ++i) deep += "N:CHIP(){";
    deep += std::string(513, '}');
    EXPECT_EQ(parse(deep, true), 0);
    EXPECT_EQ(parse(deep, false), 0);
    EXPECT_EQ(chipTableCount, 512);
}

TEST_F(ModelReaderTest, LuaBlockEndsAtAModelEndLineAndLosesItsLastBrace) {
    // Everything after the block's last "}" is dropped up to the MODELEND line, the "trailing"
    // line included.
    ASSERT_EQ(load(head + "BODY{} LUA{ x = 1\ny = {2}\n}\ntrailing\n  MODELEND  \nafter }\n"), 0);
    EXPECT_STREQ(modelScriptText, " x = 1\ny = {2}\n");
    EXPECT_EQ(modelScriptKind, ScriptKind::lua);
    // Lines are read in pieces of 255 characters: the rest of a long "{"
    // line that happens to start with MODELEND does not end the block.
    const std::string longFirst(255, 'x');
    ASSERT_EQ(load(head + "BODY{} LUA{" + longFirst + "MODELEND\nreal = 1\n}\nMODELEND\n"), 0);
    EXPECT_EQ(std::string(modelScriptText), longFirst + "MODELEND\nreal = 1\n");
    // A SCRIPT block first: the LUA block after it wins.
    ASSERT_EQ(load(head + "BODY{} SCRIPT{ a=1 } LUA{\nb=2\n}"), 0);
    EXPECT_STREQ(modelScriptText, "\nb=2\n");
    EXPECT_EQ(modelScriptKind, ScriptKind::lua);
}

// A Lua line that merely starts with the word is code: only a line that is
// MODELEND and nothing else (blanks aside) ends the block, whether the block
// closed its "}" before it or not.
TEST_F(ModelReaderTest, OnlyALineOfMODELENDAloneEndsALuaBlock) {
    const struct {
        const char* name;
        std::string block;
        std::string stored;
    } cases[] = {
        {"assignment to a name MODELEND", "LUA{\nMODELEND = 1\nx = MODELEND\n}\nMODELEND\n",
         "\nMODELEND = 1\nx = MODELEND\n"},
        {"call and comment after the word", "LUA{\nMODELEND(2) -- no end\nMODELEND -- done\ny = 3\n}\nMODELEND\n",
         "\nMODELEND(2) -- no end\nMODELEND -- done\ny = 3\n"},
        {"closed by the word alone, blanks around it", "LUA{\nz = 4\n \tMODELEND\t \nlost = 5 }\n", "\nz = 4\n"},
        {"closing brace, then the word as the last text", "LUA{\nw = 6\n}\nMODELEND", "\nw = 6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load(head + "BODY{} " + c.block), 0);
        EXPECT_EQ(std::string(modelScriptText), c.stored);
    }
    // A line is a MODELEND line only if it holds that word alone, with blanks, tabs or "\r" around
    // it allowed; an empty line is not.
    EXPECT_TRUE(isModelEndLine("MODELEND\n"));
    EXPECT_TRUE(isModelEndLine("  MODELEND \r\n"));
    EXPECT_FALSE(isModelEndLine("MODELEND = 1\n"));
    EXPECT_FALSE(isModelEndLine("MODELENDS\n"));
    EXPECT_FALSE(isModelEndLine("\n"));
}

// A comment and an unterminated string each ended a line; the line end must
// stay in the stored program, or two statements run into one.
TEST_F(ModelReaderTest, ScriptStatementsStayOnTheirOwnLines) {
    // In stored BASIC text each line end becomes a blank, a "//" comment is dropped up to its line
    // end, and an unterminated string gets its closing quote there.
    const struct {
        const char* name;
        const char* block;
        const char* stored;
    } cases[] = {
        {"comment at a line end", "SCRIPT{\nA=1// c\nB=2\n}", " A=1 B=2 "},
        {"unterminated string", "SCRIPT{\nPRINT \"abc\nGOTO X\n}", " PRINT \"abc\" GOTO X "},
        {"both, with carriage returns", "SCRIPT{\r\nA=1 // c\r\nPRINT \"x\r\nB=2\r\n}", " A=1  PRINT \"x\" B=2 "},
        {"comment at the end of the text", "SCRIPT{\nA=1 // last", " A=1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load(head + "BODY{} " + c.block), 0);
        EXPECT_STREQ(modelScriptText, c.stored);
    }
}

TEST_F(ModelReaderTest, ScriptTextIsCutAtItsCapacity) {
    // Blocks far longer than the text holds are still read to their end (the
    // next block and MODELEND come after them), and are cut.
    std::string text = head + "BODY{} SCRIPT{";
    // 600000 characters; the stored text keeps its first `modelScriptCapacity - 1` and its
    // terminator, starting from the block's first token.
    for (int i = 0; i < 200000; ++i) text += "AB+";
    ASSERT_EQ(load(text + "}"), 0);
    EXPECT_EQ(std::strlen(modelScriptText), static_cast<size_t>(modelScriptCapacity - 1));
    EXPECT_EQ(std::string(modelScriptText, 6), "AB+AB+");
    std::string lua = head + "BODY{} LUA{\n";
    // A LUA block of 1000000 characters is cut at the same capacity.
    for (int i = 0; i < 100000; ++i) lua += "x = x + 1\n";
    ASSERT_EQ(load(lua + "}\n"), 0);
    EXPECT_EQ(std::strlen(modelScriptText), static_cast<size_t>(modelScriptCapacity - 1));
}

TEST_F(ModelReaderTest, AFailedCheckPassLeavesTheRunningModel) {
    int arms = 0;
    modelHooks.localArmsCounter = &arms;
    // Two ARMs and a script are loaded, to show that the failing check pass after it touches
    // neither.
    ASSERT_EQ(load(head + "BODY{CORE(){N:ARM(){} S:ARM(){}}} SCRIPT{A=1}"), 0);
    ASSERT_EQ(arms, 2);
    Chip* before = chip(0);
    // A direction with no colon fails in the check pass, and the arm counters, chip table, core
    // pointer and script all stay as they were.
    EXPECT_EQ(parse(head + "BODY{CORE(){N:ARM(){} N X}}", true), ModelError::directionColonExpected);
    EXPECT_EQ(arms, 2);
    EXPECT_EQ(physicsWorld->armChipCount, 2);
    EXPECT_EQ(chipTableCount, 3);
    EXPECT_EQ(chip(0), before);
    EXPECT_STREQ(modelScriptText, "A=1");
}

TEST_F(ModelReaderTest, ARealPassCountsArmsAfreshAndFailingDropsTheOldScript) {
    int arms = 9;
    modelHooks.localArmsCounter = &arms;
    ASSERT_EQ(load(head + "BODY{CORE(){N:ARM(){}}} SCRIPT{A=1}"), 0);
    EXPECT_EQ(arms, 1);
    // The log reader calls the real pass directly: the counters start again.
    physicsWorld->armChipCount = 5;
    ASSERT_EQ(parse(head + "BODY{CORE(){N:ARM(){} E:ARM(){}}} SCRIPT{B=2}", false), 0);
    EXPECT_EQ(arms, 2);
    EXPECT_EQ(physicsWorld->armChipCount, 2);
    // A real pass that fails after a clean check keeps what it built, but
    // not the old model's script.
    const std::string failing = head + "BODY{CORE(){N:CHIP(){}}\nE:CHIP(BRAKE=1){}}";
    // BRAKE on a plain chip passes the check but fails the real pass; its three chips stay, the
    // old script is gone, and with no ARMs the arm count is 0.
    ASSERT_EQ(parse(failing, true), 0);
    EXPECT_EQ(parse(failing, false), ModelError::unknownChipKey);
    EXPECT_EQ(chipTableCount, 3);
    EXPECT_STREQ(modelScriptText, "");
    EXPECT_EQ(arms, 0);
}

// A SCRIPT block closed by MODELEND ends the model: the log's own block
// right after it must still begin with its "Log" word.
TEST_F(ModelReaderTest, TheLogReaderGoesOnAfterAScriptClosedByModelEnd) {
    const struct {
        const char* name;
        std::string model;
        const char* script;
    } cases[] = {
        {"block closed by MODELEND", "SCRIPT{\nA=1\nMODELEND\n", " A=1 "},
        {"block closed by its brace", "SCRIPT{\nA=1\n}\nMODELEND\n", " A=1 "},
        {"MODELEND inside a nested brace", "SCRIPT{\nIF A { B=2\nMODELEND\n", " IF A { B=2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model and the log share one stream, so after the model the next word must be "Log"
        // followed by its version.
        const std::string log = head + "BODY{CORE(){}}\n" + c.model + "Log 1.3 {\n1 1 0 1 1 1 1 0\n";
        TextScanner stream;
        stream.openMemory(log.data(), log.size());
        // However the script block is closed, parsing stops at MODELEND, so the stream's next word
        // is "Log".
        ASSERT_EQ(parseModelFile(stream, false), 0);
        EXPECT_STREQ(modelScriptText, c.script);
        char word[16];
        float version = 0;
        ASSERT_TRUE(stream.readWord(word, sizeof word));
        EXPECT_STREQ(word, "Log");
        ASSERT_TRUE(stream.readFloat(version));
        EXPECT_FLOAT_EQ(version, 1.3f);
    }
}

TEST_F(ModelReaderTest, TheLogReaderGoesOnWhereTheModelStopped) {
    // Without a script block, the stream also resumes right after the MODELEND line.
    const std::string log = head + "BODY{CORE(){}}\nMODELEND\nLog 1.3 {\n1 1 0 1 1 1 1 0\n";
    TextScanner stream;
    stream.openMemory(log.data(), log.size());
    ASSERT_EQ(parseModelFile(stream, false), 0);
    char word[16];
    float version = 0;
    ASSERT_TRUE(stream.readWord(word, sizeof word));
    EXPECT_STREQ(word, "Log");
    ASSERT_TRUE(stream.readFloat(version));
    EXPECT_FLOAT_EQ(version, 1.3f);
}
