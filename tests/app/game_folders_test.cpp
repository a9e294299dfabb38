// The folders the application finds at construction: the base beside the
// program or in the current directory, and the last-used folder it enters.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app_test_support.h"

namespace fs = std::filesystem;

namespace {

enum class Resources { none, folder, file };

struct FolderCase {
    const char* name;
    Resources resources;      // what bin/Resources is
    bool programHasFolder;    // false: the program path is a bare name
    const char* currWorkDir;  // stored last-used folder under root, "" for an empty value, null for none
    bool makeData;            // the Data folder of the base exists
    const char* base;         // expected base under root: "bin" or "start"
    const char* lastUsed;     // expected last-used folder under root ("<base>/Data" or another)
    const char* current;      // expected current directory under root
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }


class FolderTableTest : public AppTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTableTest, BaseAndLastUsedFolder) {
    const FolderCase& c = GetParam();
    if (c.resources == Resources::folder) fs::create_directories(root / "bin" / "Resources");
    if (c.resources == Resources::file) std::ofstream(root / "bin" / "Resources") << "a file";
    // Only what the case makes: not the start-up media the fixture gives.
    fs::remove_all(root / "start" / "Data");
    fs::remove_all(root / "start" / "Resources");
    if (c.makeData) fs::create_directories(root / c.base / "Data");
    fs::create_directories(root / "models");
    if (c.currWorkDir) {
        std::string stored = c.currWorkDir[0] ? (root / c.currWorkDir).string() : "";
        settings->put("CurrWorkDir", stored.c_str());
    }

    auto app = makeApp(c.programHasFolder ? programFile() : "quorvellans");

    EXPECT_EQ(fs::path(gameFolders.programFolder), root / c.base);
    EXPECT_EQ(fs::path(gameFolders.resourcesFolder), root / c.base / "Resources");
    EXPECT_EQ(fs::path(gameFolders.dataFolder), root / c.base / "Data");
    EXPECT_EQ(fs::path(gameSettings.lastUsedFolder), root / c.lastUsed);
    EXPECT_EQ(fs::current_path(), root / c.current);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderTableTest,
    ::testing::Values(
        FolderCase{"ResourcesBesideProgram", Resources::folder, true, nullptr, false, "bin", "bin/Data", "start"},
        FolderCase{"ResourcesFileBesideProgram", Resources::file, true, nullptr, false, "bin", "bin/Data", "start"},
        FolderCase{"NoResourcesUsesCurrentDirectory", Resources::none, true, nullptr, false, "start", "start/Data",
                   "start"},
        FolderCase{"BareProgramNameUsesCurrentDirectory", Resources::folder, false, nullptr, false, "start",
                   "start/Data", "start"},
        FolderCase{"DataFolderIsEntered", Resources::folder, true, nullptr, true, "bin", "bin/Data", "bin/Data"},
        FolderCase{"StoredFolderIsEntered", Resources::folder, true, "models", true, "bin", "models", "models"},
        FolderCase{"StoredFolderThatCannotBeEnteredFallsBackToData", Resources::folder, true, "gone", true, "bin",
                   "bin/Data", "start"},
        FolderCase{"EmptyStoredFolderFallsBackToData", Resources::none, true, "", true, "start", "start/Data",
                   "start"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
