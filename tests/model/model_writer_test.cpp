// The model file writer: exact text for small models, numbers that read back
// to the same bits, cut-off chips written where they were built, files
// replaced whole or not at all, and read -> write -> read round trips of the
// fixtures and of every sample model in Data/.

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/result_code.h"
#include "model/model_writer.h"
#include "model_test_world.h"

namespace {

const ModelFileDate fixedDate{7, 4, 2026, 9, 5, 0};
constexpr const char* header = "// Quorvellans\n// 7/4/2026 9:5:0\n";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string modelText() {
    std::string text;
    writeModelText(text, fixedDate);
    return text;
}

// The written text without its two header lines (checked once on its own).
std::string bodyOfText() {
    const std::string text = modelText();
    EXPECT_EQ(text.compare(0, std::strlen(header), header), 0) << text;
    return text.substr(std::strlen(header));
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

// A folder of its own for each test that touches files.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = ::testing::TempDir() + "qv_writer_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        path = mkdtemp(buffer.data()) ? buffer.data() : "";
    }
    ~ScratchFolder() {
        for (const std::string& name : folderEntries(path)) {
            const std::string entry = path + "/" + name;
            chmod(entry.c_str(), 0700);
            if (rmdir(entry.c_str()) != 0) unlink(entry.c_str());
        }
        chmod(path.c_str(), 0700);
        rmdir(path.c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

class ModelWriterTest : public ModelTest {};

// ---- Exact text ---------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* model;     // read with the opener's two passes
    const char* expected;  // the written text after the date line
};

const TextCase textCases[] = {
    {"PlainVariable", "Val{ Name() } Key{} Body{}", "Val {\n\tNAME(default=0, step=0)\n}\nKey {\n}\nBody {\n}\n"},
    {"BoundsAndHiddenVariable", "Val{ b(default=1.5, step=0.1, max=5, min=-2, disp=0) } Key{} Body{}",
     "Val {\n\tB(default=1.5, step=0.1, max=5, min=-2, disp=0)\n}\nKey {\n}\nBody {\n}\n"},
    // Any DISP other than 0 is read back as shown (1).
    {"DisplayTwoIsNotWritten", "Val{ A(disp=2) C(disp=-1) } Key{} Body{}",
     "Val {\n\tA(default=0, step=0)\n\tC(default=0, step=0)\n}\nKey {\n}\nBody {\n}\n"},
    {"KeysSkipUnknownVariables",
     "Val{ A() B() } Key{ 0:A(step=2) ,NOPE(step=1) ,B(step=-0.5, value=3) 3:NOPE(step=1) 16:B(step=1) } Body{}",
     "Val {\n\tA(default=0, step=0)\n\tB(default=0, step=0)\n}\n"
     "Key {\n\t0:A(step=2), B(step=-0.5)\n\t16:B(step=1)\n}\nBody {\n}\n"},
    {"WhiteChipWithoutAngle", "Val{} Key{} Body{ Core() { N:Chip() {} } }",
     "Val {\n}\nKey {\n}\nBody {\n\tCore() {\n\t\tN:Chip() {\n\t\t}\n\t}\n}\n"},
    {"NegatedAndPlainBindings",
     "Val{ ANG() P() } Key{} Body{ Core() { S:Trim(angle=-ANG, power=P, spring=0.25, dumper=P, color=#00ff00) {} } }",
     "Val {\n\tANG(default=0, step=0)\n\tP(default=0, step=0)\n}\nKey {\n}\n"
     "Body {\n\tCore() {\n\t\tS:Trim(angle=-ANG,power=P,spring=0.25,dumper=P,color=#00FF00) {\n\t\t}\n\t}\n}\n"},
    // The wheel continues its holder's line; the holder's brace closes it.
    {"WheelWithBoundBrake",
     "Val{ BRK() } Key{} Body{ Core() { N:Wheel(angle=30, brake=BRK, option=1) { E:Chip() {} } } }",
     "Val {\n\tBRK(default=0, step=0)\n}\nKey {\n}\nBody {\n\tCore() {\n"
     "\t\tN:Wheel(angle=30,brake=BRK,option=1) {\n\t\t\tE:Chip() {\n\t\t\t}\n\t\t}\n\t}\n}\n"},
    {"RlwWithItsUserValues", "Val{} Key{} Body{ Core() { W:RLW(power=-500, break=2, user1=3, user2=4) {} } }",
     "Val {\n}\nKey {\n}\nBody {\n\tCore() {\n\t\tW:RLW(power=-500,brake=2,user1=3,user2=4) {\n\t\t}\n\t}\n}\n"},
    // A weld has no spring or damper (0 in the link), unlike the defaults of
    // a hinge, so both are written; they read back as the same zeros.
    {"CowlPair", "Val{} Key{} Body{ Core() { E:Cowl(angle=90, option=1) { N:Cowl(option=2) {} } } }",
     "Val {\n}\nKey {\n}\nBody {\n\tCore() {\n\t\tE:Cowl(angle=90,spring=0,dumper=0,option=1) {\n"
     "\t\t\tN:Cowl(spring=0,dumper=0,option=2) {\n\t\t\t}\n\t\t}\n\t}\n}\n"},
    // The CORE keeps what a file may give it, but never a link value.
    {"CoreAttributes", "Val{} Key{} Body{ Core(power=2, color=#000001, effect=3, name=boss, user1=4, user2=5) {} }",
     "Val {\n}\nKey {\n}\nBody {\n\tCore(power=2,color=#000001,effect=3,name=BOSS,user1=4,user2=5) {\n\t}\n}\n"},
    {"EveryKeyOfAChipInOrder",
     "Val{} Key{} Body{ Core() { W:Jet(user2=9, user1=8, name=j1, effect=7, option=6, color=5.5, dumper=4, "
     "spring=3, power=2, angle=1) {} } }",
     "Val {\n}\nKey {\n}\nBody {\n\tCore() {\n"
     "\t\tW:Jet(angle=1,power=2,spring=3,dumper=4,color=5.5,option=6,effect=7,name=J1,user1=8,user2=9) {\n"
     "\t\t}\n\t}\n}\n"},
    // Numbers that "%g" would write as "1e+06" (two tokens to the reader) or
    // cut to six digits.
    {"NumbersInFixedNotation",
     "Val{ A(default=1000000, step=0.0000001, max=123456789, min=-0.1) } Key{} "
     "Body{ Core() { N:Chip(angle=-0, power=16777217, spring=0.1) {} } }",
     "Val {\n\tA(default=1000000, step=0.0000001, max=123456792, min=-0.1)\n}\nKey {\n}\n"
     "Body {\n\tCore() {\n\t\tN:Chip(angle=-0,power=16777216,spring=0.1) {\n\t\t}\n\t}\n}\n"},
    // Every type word, and the direction letters.
    {"TypeWordsAndDirections",
     "Val{} Key{} Body{ Core() { N:Rudder(){} E:RudderF(){} W:TrimF(){} S:Frame(){ S:Weight(){} N:Arm(){} } } }",
     "Val {\n}\nKey {\n}\nBody {\n\tCore() {\n\t\tN:Rudder() {\n\t\t}\n\t\tE:RudderF() {\n\t\t}\n"
     "\t\tW:TrimF() {\n\t\t}\n\t\tS:Frame() {\n\t\t\tS:Weight() {\n\t\t\t}\n\t\t\tN:Arm() {\n\t\t\t}\n\t\t}\n"
     "\t}\n}\n"},
};

class WriterTextTest : public ModelWriterTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(WriterTextTest, WritesExactly) {
    const TextCase& c = GetParam();
    ASSERT_EQ(load(c.model), 0);
    EXPECT_EQ(bodyOfText(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterTextTest, ::testing::ValuesIn(textCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A direction the file has no letter for is written as a type alone, which
// reads back as a chip without a direction; a word the reader would take
// for a direction letter is written as north instead.
TEST_F(ModelWriterTest, DirectionsWithoutALetterStillReadBack) {
    const int dirs[] = {-1, 4, 7};
    for (int dir : dirs) {
        SCOPED_TRACE(dir);
        ASSERT_EQ(load("Val{} Key{} Body{ Core() { N:Chip() {} E:RLW() {} S:Weight() {} W:Wheel() {} } }"), 0);
        ASSERT_EQ(chipTableCount, 7);
        for (int i = 1; i < chipTableCount; ++i) chipTable[i]->dir = dir;
        const std::string body = bodyOfText();
        EXPECT_EQ(body, "Val {\n}\nKey {\n}\nBody {\n\tCore() {\n\t\tChip() {\n\t\t}\n"
                        "\t\tRLW() {\n\t\t}\n\t\tN:Weight() {\n\t\t}\n\t\tN:Wheel() {\n\t\t}\n\t}\n}\n");
        EXPECT_EQ(load(body), 0) << body;
        EXPECT_EQ(chipTableCount, 7);
    }
}

TEST_F(ModelWriterTest, HeaderDateAndBindingLookup) {
    ASSERT_EQ(load("Val{ A() B() } Key{} Body{ Core() { N:Chip(angle=-B, power=B) {} } }"), 0);
    const std::string text = modelText();
    EXPECT_EQ(text.substr(0, std::strlen(header)), header);

    // The first variable whose targets hold the address decides.
    char name[variableNameCapacity + 1];
    EXPECT_STREQ(formatBinding(&chip(1)->ownLink->angle, name, sizeof name), "-B");
    EXPECT_STREQ(formatBinding(&chip(1)->power, name, sizeof name), "B");
    bindVariable(variableTable[0], &chip(1)->power, false);  // bound later, but A comes first
    EXPECT_STREQ(formatBinding(&chip(1)->power, name, sizeof name), "A");
    bindVariable(variableTable[0], &chip(1)->effect, true);
    EXPECT_STREQ(formatBinding(&chip(1)->effect, name, sizeof name), "-A");
    EXPECT_EQ(formatBinding(&chip(1)->color, name, sizeof name), nullptr);
    EXPECT_EQ(formatBinding(&chip(1)->effect, name, 2), nullptr);  // "-A" does not fit
}

// ---- Numbers --------------------------------------------------------------------

TEST_F(ModelWriterTest, EveryNumberReadsBackToTheSameBits) {
    const float values[] = {1000000.0f, 1e-7f,  0.1f,        -0.1f,    1.0f / 3.0f, 16777217.0f, 123456.789f,
                            FLT_MAX,    -FLT_MAX, FLT_MIN,   1.4e-45f, -0.0f,       3e38f,       -2.5e-30f};
    for (float v : values) {
        SCOPED_TRACE(v);
        std::string text;
        appendModelNumber(text, v);
        EXPECT_EQ(text.find_first_not_of("-.0123456789"), std::string::npos) << text;
        float back = 0.0f;
        ASSERT_TRUE(scanFloatText(text.c_str(), back));
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
    // The file has no word for these: the nearest number that reads.
    std::string text;
    appendModelNumber(text, INFINITY);
    text += ' ';
    appendModelNumber(text, -INFINITY);
    text += ' ';
    appendModelNumber(text, NAN);
    std::string expected;
    appendModelNumber(expected, FLT_MAX);
    expected += ' ';
    appendModelNumber(expected, -FLT_MAX);
    EXPECT_EQ(text, expected + " 0");
}

// Values set after the load (as scripts and keys leave them) go through a
// whole file and come back exactly.
TEST_F(ModelWriterTest, AttributeAndVariableValuesSurviveAWholeFile) {
    ASSERT_EQ(load("Val{ V() } Key{ 0:V() } Body{ Core() { N:Wheel() {} E:Chip() {} } }"), 0);
    Chip* wheel = chip(2);
    Chip* panel = chip(3);
    wheel->parent->ownLink->angle = 1e-7f;
    wheel->ownLink->brake = 1000000.0f;
    wheel->power = 0.1f;
    wheel->user1 = -3e-20f;
    wheel->color = -1.0f;  // "#%06X" would write FFFFFFFF, a different number
    panel->ownLink->spring = 1.0f / 3.0f;
    panel->ownLink->damper = 7e10f;
    panel->color = 12.75f;
    panel->effect = -0.0f;
    panel->user2 = 2.2e-40f;
    variableTable[0].defaultValue = 0.3f;
    variableTable[0].step = 1e-7f;
    variableTable[0].minValue = -1e6f;
    variableTable[0].maxValue = 0.7f;
    keyBindings[0].step[0] = 0.01f;
    const std::string text = modelText();

    ASSERT_EQ(load(text), 0) << text;
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    EXPECT_TRUE(same(chip(1)->ownLink->angle, 1e-7f));
    EXPECT_TRUE(same(chip(2)->ownLink->brake, 1000000.0f));
    EXPECT_TRUE(same(chip(2)->power, 0.1f));
    EXPECT_TRUE(same(chip(2)->user1, -3e-20f));
    EXPECT_TRUE(same(chip(2)->color, -1.0f));
    EXPECT_TRUE(same(chip(3)->ownLink->spring, 1.0f / 3.0f));
    EXPECT_TRUE(same(chip(3)->ownLink->damper, 7e10f));
    EXPECT_TRUE(same(chip(3)->color, 12.75f));
    EXPECT_TRUE(same(chip(3)->effect, -0.0f));
    EXPECT_TRUE(same(chip(3)->user2, 2.2e-40f));
    EXPECT_TRUE(same(variableTable[0].defaultValue, 0.3f));
    EXPECT_TRUE(same(variableTable[0].step, 1e-7f));
    EXPECT_TRUE(same(variableTable[0].minValue, -1e6f));
    EXPECT_TRUE(same(variableTable[0].maxValue, 0.7f));
    EXPECT_TRUE(same(keyBindings[0].step[0], 0.01f));
}

// ---- Cut-off chips --------------------------------------------------------------

// A chip cut off (by a script, a broken link or bullets) is written in its
// old slot with that slot's values: the file holds the model as built, and
// every brace closes.
TEST_F(ModelWriterTest, CutOffChipsAreWrittenWhereTheyWereBuilt) {
    const char* model =
        "Val{ A() } Key{} Body{ Core() { N:Chip(angle=A, name=front) { N:Chip(angle=20) {} }"
        " E:Wheel(angle=-A, brake=3) { S:Jet(power=5) {} } W:RLW(spring=0.5) {} S:Cowl() {} } }";
    ASSERT_EQ(load(model), 0);
    ASSERT_EQ(chipTableCount, 9);
    const std::string asBuilt = modelText();

    struct Cut {
        const char* what;
        int chip;
    };
    const Cut cuts[] = {
        {"a chip with a child", 1}, {"a chip at the end", 2},  {"a wheel holder", 3},
        {"a wheel off its holder", 4}, {"a jet under a wheel", 5}, {"a cowl", 8},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        Chip* c = chip(cut.chip);
        physicsWorld->detachChip(c);
        c->detachState = 1;
        ASSERT_EQ(c->parent, nullptr);
        EXPECT_EQ(modelText(), asBuilt);
    }
    // Both at once, and a written file reads back whole.
    ASSERT_EQ(load(asBuilt), 0);
    physicsWorld->detachChip(chip(4));
    physicsWorld->detachChip(chip(3));
    physicsWorld->detachChip(chip(1));
    EXPECT_EQ(modelText(), asBuilt);
}

TEST_F(ModelWriterTest, RootsTheReaderNeverMakesAreLeftOut) {
    ASSERT_EQ(load("Val{} Key{} Body{ Core() { N:Chip() {} } }"), 0);
    const std::string before = bodyOfText();
    // A chip that hangs on nothing and is nobody's lost child (a chip a
    // scenario added without a link).
    Chip* loose = createChip(ChipType::chip, ChipDir::east);
    ASSERT_NE(loose, nullptr);
    ++chipTableCount;
    EXPECT_EQ(bodyOfText(), before);
}

// ---- Files ------------------------------------------------------------------------

TEST_F(ModelWriterTest, SavedFileIsTheTextAndReplacesTheOldOne) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    ASSERT_EQ(load("Val{ A() } Key{} Body{ Core() {} }"), 0);
    const std::string path = folder.file("car.txt");
    writeFile(path, "old contents\n");
    ASSERT_EQ(saveModelFile(path.c_str(), fixedDate), 0);
    EXPECT_EQ(readFile(path), modelText());
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"car.txt"});  // no temporary file left

    // Dated now when no date is given.
    ASSERT_EQ(saveModelFile(path.c_str()), 0);
    const std::string now = readFile(path);
    const ModelFileDate today = currentModelFileDate();
    char yearText[16];
    std::snprintf(yearText, sizeof yearText, "/%d ", today.year);
    EXPECT_NE(now.find(yearText), std::string::npos) << now;
}

// Every failure gives E_FAIL and leaves the old file exactly as it was, with
// no temporary file behind.
TEST_F(ModelWriterTest, UnwritablePathsFailAndKeepTheOldFile) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    ASSERT_EQ(load("Val{ A() } Key{} Body{ Core() { N:Chip() {} } }"), 0);
    const std::string old = "old model, to be kept whole\n";
    const std::string path = folder.file("kept.txt");
    writeFile(path, old);

    EXPECT_EQ(saveModelFile(folder.file("missing/car.txt").c_str(), fixedDate), E_FAIL);
    EXPECT_EQ(saveModelFile("", fixedDate), E_FAIL);
    EXPECT_EQ(saveModelFile(nullptr, fixedDate), E_FAIL);
    // A folder where the file should be.
    mkdir(folder.file("taken").c_str(), 0700);
    EXPECT_EQ(saveModelFile(folder.file("taken").c_str(), fixedDate), E_FAIL);

    // The disk fills up half-way: the file-size limit makes the write fail.
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int result = saveModelFile(path.c_str(), fixedDate);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(result, E_FAIL);

    // A folder the program may not write in (root may write anywhere).
    if (geteuid() != 0) {
        chmod(folder.path.c_str(), 0500);
        EXPECT_EQ(saveModelFile(path.c_str(), fixedDate), E_FAIL);
        chmod(folder.path.c_str(), 0700);
    }

    EXPECT_EQ(readFile(path), old);
    std::vector<std::string> entries = folderEntries(folder.path);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"kept.txt", "taken"}));
}

// The scenario names a file in a folder: only a bare name is taken.
TEST_F(ModelWriterTest, FolderSaveTakesOnlyBareNames) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    ASSERT_EQ(load("Val{} Key{} Body{ Core() {} }"), 0);
    mkdir(folder.file("sub").c_str(), 0700);
    const std::string inner = folder.path + "/sub";
    const std::string longName(256, 'a');
    const char* refused[] = {"", ".", "..", "../x.txt", "a/b.txt", "a\\b.txt", "tab\there", "del\x7f", longName.c_str()};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(saveModelFileInFolder(inner.c_str(), name), E_FAIL);
    }
    EXPECT_EQ(folderEntries(inner).size(), 0u);
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"sub"});

    EXPECT_EQ(saveModelFileInFolder(inner.c_str(), "my car.txt"), 0);
    EXPECT_EQ(folderEntries(inner), std::vector<std::string>{"my car.txt"});
    // The longest name taken saves, and leaves nothing else behind.
    const std::string longest(255, 'b');
    ASSERT_EQ(saveModelFileInFolder(inner.c_str(), longest.c_str()), 0);
    std::vector<std::string> entries = folderEntries(inner);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{longest, "my car.txt"}));
    EXPECT_EQ(loadModelFile((inner + "/" + longest).c_str(), false), 0);
    EXPECT_EQ(chipTableCount, 1);
    unlink((inner + "/" + longest).c_str());
    // A folder so long that folder + "/" + name no longer fits a path.
    const std::string deep(4090, 'd');
    EXPECT_EQ(saveModelFileInFolder(deep.c_str(), "car.txt"), E_FAIL);
}

// ---- Round trips ------------------------------------------------------------------

// What a model is, as the reader built it: the tree, every attribute by its
// bits, every binding by variable name and sign, the variables and the keys.
struct BindingView {
    std::string name;
    bool negated;
    bool operator==(const BindingView&) const = default;
};

struct ChipView {
    int type, dir, parent, slot, linkKind, linkCount, contactCount, builtContactCount, occupiedSides;
    uint32_t bits[14];
    std::string name;
    std::vector<BindingView> bindings;
    bool operator==(const ChipView&) const = default;
};

struct VariableView {
    std::string name;
    uint32_t bits[4];
    bool shown;
    int isAuto;
    bool operator==(const VariableView&) const = default;
};

struct KeyView {
    std::vector<std::pair<std::string, uint32_t>> entries;
    bool operator==(const KeyView&) const = default;
};

struct ModelView {
    std::vector<ChipView> chips;
    std::vector<VariableView> variables;
    std::vector<KeyView> keys;
    bool operator==(const ModelView&) const = default;
};

uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

int chipIndexOf(const Chip* c) {
    for (int i = 0; i < chipTableCount; ++i)
        if (chipTable[i] == c) return i;
    return -1;
}

void addBinding(std::vector<BindingView>& out, const float* address) {
    for (int i = 0; i < variableCount; ++i) {
        for (int k = 0; k < variableTable[i].targetCount; ++k) {
            if (variableTable[i].targets[k] == address)
                out.push_back({variableTable[i].name, variableTable[i].negate[k] != 0});
        }
    }
    out.push_back({"|", false});
}

ModelView viewOfModel() {
    ModelView view;
    for (int i = 0; i < chipTableCount; ++i) {
        const Chip* c = chipTable[i];
        ChipView v{};
        v.type = c->type;
        v.dir = c->dir;
        v.parent = chipIndexOf(c->parent);
        const ChipLink* link = c->ownLink;
        v.slot = link ? link->slot : -1;
        v.linkKind = link ? link->kind : -1;
        v.linkCount = c->linkCount;
        v.contactCount = c->contactPoints.count;
        v.builtContactCount = c->builtContactPoints.count;
        v.occupiedSides = c->occupiedSides;
        const float values[14] = {link ? link->angle : 0, link ? link->spring : 0, link ? link->damper : 0,
                                  link ? link->brake : 0, c->power,  c->initialPower, c->color, c->option,
                                  c->effect, c->user1, c->user2, c->size.x, c->size.y, c->armMaxCharge};
        for (int k = 0; k < 14; ++k) v.bits[k] = bitsOf(values[k]);
        v.name = c->name;
        if (link) {
            addBinding(v.bindings, &link->angle);
            addBinding(v.bindings, &link->spring);
            addBinding(v.bindings, &link->damper);
            addBinding(v.bindings, &link->brake);
        }
        addBinding(v.bindings, &c->power);
        addBinding(v.bindings, &c->color);
        addBinding(v.bindings, &c->effect);
        addBinding(v.bindings, &c->user1);
        view.chips.push_back(v);
    }
    for (int i = 0; i < variableCount; ++i) {
        const ModelVariable& m = variableTable[i];
        view.variables.push_back({m.name,
                                  {bitsOf(m.minValue), bitsOf(m.maxValue), bitsOf(m.defaultValue), bitsOf(m.step)},
                                  m.display != 0,
                                  m.isAuto});
    }
    for (const KeyBinding& key : keyBindings) {
        KeyView k;
        for (int e = 0; e < key.entryCount; ++e) {
            if (key.variableIndex[e] < 0) continue;  // an unknown name is not written
            k.entries.push_back({variableTable[key.variableIndex[e]].name, bitsOf(key.step[e])});
        }
        view.keys.push_back(k);
    }
    return view;
}

// The fixtures, and every model among the sample files in Data/ (a file
// whose first word is VAL or VAR).
std::vector<std::string> roundTripFiles() {
    std::vector<std::string> files = {std::string(QV_FIXTURES) + "/model_every_chip_basic.txt",
                                      std::string(QV_FIXTURES) + "/model_every_chip_lua.txt"};
    const std::string data = std::string(QV_FIXTURES) + "/../../Data";
    std::vector<std::string> names = folderEntries(data);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = data + "/" + name;
        TextScanner scanner;
        if (!scanner.openFile(path.c_str())) continue;
        char first[modelTokenCapacity];
        if (readModelToken(scanner, first) != ModelToken::identifier) continue;
        if (std::strcmp(first, "VAL") == 0 || std::strcmp(first, "VAR") == 0) files.push_back(path);
    }
    return files;
}

std::string withoutDate(const std::string& text) {
    const size_t secondLine = text.find('\n') + 1;
    return text.substr(0, secondLine) + text.substr(text.find('\n', secondLine) + 1);
}

// Chips the file gave no direction letter: they test their own points and
// take no side of their parent, and must do so again once written and read.
TEST_F(ModelWriterTest, ChipsWithoutADirectionLetterReadBackTheSame) {
    const char* models[] = {
        "Val{} Key{} Body{ Core() { Chip(angle=5) {} } }",
        "Val{} Key{} Body{ Core() { Frame() { Cowl(option=1) {} } N:Chip() { RLW(power=2) {} } } }",
        "Val{} Key{} Body{ Core() { Arm() {} Jet() { E:Chip() {} } Rudder() {} TrimF() {} } }",
    };
    for (const char* model : models) {
        SCOPED_TRACE(model);
        ASSERT_EQ(load(model), 0);
        const ModelView original = viewOfModel();
        const std::string body = bodyOfText();
        ASSERT_EQ(load(body), 0) << body;
        const ModelView again = viewOfModel();
        ASSERT_EQ(again.chips.size(), original.chips.size()) << body;
        for (size_t i = 0; i < original.chips.size(); ++i) EXPECT_TRUE(again.chips[i] == original.chips[i]) << i << body;
    }
}

TEST_F(ModelWriterTest, ReadWriteReadGivesTheSameModel) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const std::string& path : roundTripFiles()) {
        SCOPED_TRACE(path);
        ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
        ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
        ASSERT_GT(chipTableCount, 0);
        const ModelView original = viewOfModel();

        const std::string written = folder.file("written.txt");
        ASSERT_EQ(saveModelFile(written.c_str(), fixedDate), 0);
        ASSERT_EQ(loadModelFile(written.c_str(), true), 0) << readFile(written);
        ASSERT_EQ(loadModelFile(written.c_str(), false), 0);
        const ModelView again = viewOfModel();
        ASSERT_EQ(again.chips.size(), original.chips.size());
        for (size_t i = 0; i < original.chips.size(); ++i) EXPECT_TRUE(again.chips[i] == original.chips[i]) << i;
        EXPECT_TRUE(again.variables == original.variables);
        EXPECT_TRUE(again.keys == original.keys);
        EXPECT_EQ(modelScriptText[0], '\0');  // no script is written

        // The second write differs from the first only in its date.
        const std::string first = readFile(written);
        ASSERT_EQ(saveModelFile(written.c_str(), ModelFileDate{12, 31, 2030, 23, 59, 58}), 0);
        const std::string second = readFile(written);
        EXPECT_NE(first, second);
        EXPECT_EQ(withoutDate(second), withoutDate(first));
    }
}

}  // namespace
