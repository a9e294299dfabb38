// Every generated file loads the way the game loads it: the meshes (by our
// own small reader of the text format and by Assimp as an independent
// oracle), the textures they name, the display images at their sizes, the
// models by both passes of the model reader, the scenario and the model's
// Lua block by Lua 5.1, the course file, and the start-up picture data.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <stb_image.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

#include "lua.hpp"
#include "platform/media/file_lookup.h"
#include "platform/graphics/mesh_asset.h"
#include "platform/graphics/recording_render_device.h"
#include "platform/graphics/texture_font.h"
#include "render/scene_assets.h"
#include "media_paths.h"
#include "model/chip_factory.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "resources/startup_picture.h"
#include "xfile_text.h"

namespace {

std::vector<std::string> allXFiles() {
    std::vector<std::string> names(std::begin(meshSlotFiles), std::end(meshSlotFiles));
    names.push_back("SkyBox.X");
    names.push_back("Land.x");
    return names;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

// ---- Meshes -------------------------------------------------------------

TEST(MediaFiles, ResourcesHoldExactlyTheFortyMeshFilesByName) {
    std::set<std::string> expected;
    for (const std::string& name : allXFiles()) expected.insert(name);
    ASSERT_EQ(expected.size(), 40u);
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/Resources")) {
        std::string name = entry.path().filename().string();
        std::string ext = entry.path().extension().string();
        if (ext == ".x" || ext == ".X") found.insert(name);
    }
    EXPECT_EQ(found, expected);
}

class MeshFile : public ::testing::TestWithParam<std::string> {};

// Our reader and Assimp agree on every face corner: position, and material
// colour of the face. Assimp splits a mesh by material and, with
// ConvertToLeftHanded, keeps the file's axes and winding.
TEST_P(MeshFile, LoadsAndAgreesWithAssimp) {
    TestMesh mesh;
    std::string error;
    ASSERT_TRUE(readTestXFile(resourcePath(GetParam()), mesh, error)) << error;
    ASSERT_FALSE(mesh.faces.empty());

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(resourcePath(GetParam()), aiProcess_ConvertToLeftHanded);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    size_t assimpFaces = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) assimpFaces += scene->mMeshes[m]->mNumFaces;
    ASSERT_EQ(assimpFaces, mesh.faces.size());

    // Assimp splits the mesh by material, keeping the file's face order
    // within each part; every triangle must be ours, corner for corner and
    // in the same winding, under a material of the same colours.
    std::vector<bool> used(mesh.faces.size(), false);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* am = scene->mMeshes[m];
        ASSERT_LT(am->mMaterialIndex, mesh.materials.size());
        const TestMaterial& ours = mesh.materials[am->mMaterialIndex];
        aiColor4D diffuse, emissive;
        scene->mMaterials[am->mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        scene->mMaterials[am->mMaterialIndex]->Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
        EXPECT_NEAR(diffuse.r, ours.diffuse[0], 1e-5);
        EXPECT_NEAR(diffuse.g, ours.diffuse[1], 1e-5);
        EXPECT_NEAR(diffuse.b, ours.diffuse[2], 1e-5);
        EXPECT_NEAR(diffuse.a, ours.diffuse[3], 1e-5);
        EXPECT_NEAR(emissive.g, ours.emissive[1], 1e-5);
        size_t next = 0;
        for (unsigned f = 0; f < am->mNumFaces; ++f) {
            ASSERT_EQ(am->mFaces[f].mNumIndices, 3u);
            while (next < mesh.faces.size() && mesh.faceMaterials[next] != int(am->mMaterialIndex)) ++next;
            ASSERT_LT(next, mesh.faces.size()) << "Assimp has more faces of material " << am->mMaterialIndex;
            used[next] = true;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D& p = am->mVertices[am->mFaces[f].mIndices[k]];
                const TestVec3& q = mesh.positions[size_t(mesh.faces[next][size_t(k)])];
                ASSERT_NEAR(p.x, q.x, 1e-4) << "face " << next;
                ASSERT_NEAR(p.y, q.y, 1e-4) << "face " << next;
                ASSERT_NEAR(p.z, q.z, 1e-4) << "face " << next;
            }
            ++next;
        }
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), true), std::ptrdiff_t(mesh.faces.size()));
}

// The game's own loader takes every mesh with every texture it names, and
// its faces are the file's faces corner for corner.
TEST_P(MeshFile, LoadsByOurReaderWithEveryTexture) {
    TestMesh ours;
    std::string error;
    ASSERT_TRUE(readTestXFile(resourcePath(GetParam()), ours, error)) << error;
    RecordingRenderDevice device;
    MeshAsset mesh;
    ASSERT_EQ(mesh.load(&device, resourcePath(GetParam()).c_str()), 0) << mesh.lastError;
    ASSERT_EQ(mesh.faceCount(), ours.faces.size());
    ASSERT_EQ(mesh.materialCount(), ours.materials.size());
    for (uint32_t m = 0; m < mesh.materialCount(); ++m) {
        EXPECT_STREQ(mesh.material(m).textureName, ours.materials[m].texture.c_str());
        if (!ours.materials[m].texture.empty()) {
            EXPECT_TRUE(mesh.textures[m].valid()) << ours.materials[m].texture;
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(mesh.material(m).diffuse[k], ours.materials[m].diffuse[size_t(k)]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.material(m).emissive[k], ours.materials[m].emissive[size_t(k)]);
    }
    for (size_t f = 0; f < ours.faces.size(); ++f) {
        ASSERT_EQ(mesh.data.faceMaterials[f], uint32_t(ours.faceMaterials[f]));
        for (int k = 0; k < 3; ++k) {
            const float* p = mesh.data.vertices[mesh.data.indices[f * 3 + size_t(k)]].position;
            const TestVec3& q = ours.positions[size_t(ours.faces[f][size_t(k)])];
            ASSERT_EQ(p[0], q.x) << "face " << f;
            ASSERT_EQ(p[1], q.y) << "face " << f;
            ASSERT_EQ(p[2], q.z) << "face " << f;
        }
    }
    mesh.unload();
}

// The land opener gives face range j the surface of material j: the
// attribute table must hold one range per material, in material order.
TEST(MediaFiles, LandAttributeRangesAreItsMaterialsInOrder) {
    RecordingRenderDevice device;
    MeshAsset land;
    ASSERT_EQ(land.load(&device, resourcePath("Land.x").c_str()), 0) << land.lastError;
    ASSERT_EQ(land.attributeTable.size(), 3u);
    uint32_t next = 0;
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(land.attributeTable[j].material, j);
        EXPECT_EQ(land.attributeTable[j].firstFace, next);
        next += land.attributeTable[j].faceCount;
    }
    EXPECT_EQ(next, land.faceCount());
    // Sorting changed nothing: the file already lists the faces by material.
    EXPECT_EQ(land.sortedIndices, land.data.indices);
    land.unload();
}

// Every texture a mesh names is a PNG of ours in Resources, named exactly,
// with power-of-two sides.
TEST_P(MeshFile, NamedTexturesExistAsPowerOfTwoPngs) {
    TestMesh mesh;
    std::string error;
    ASSERT_TRUE(readTestXFile(resourcePath(GetParam()), mesh, error)) << error;
    for (const TestMaterial& m : mesh.materials) {
        if (m.texture.empty()) continue;
        EXPECT_EQ(std::filesystem::path(m.texture).extension(), ".png") << m.texture;
        int w = 0, h = 0, n = 0;
        ASSERT_TRUE(stbi_info(resourcePath(m.texture).c_str(), &w, &h, &n)) << m.texture;
        EXPECT_TRUE(isPowerOfTwo(w) && isPowerOfTwo(h)) << m.texture << " " << w << "x" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, MeshFile, ::testing::ValuesIn(allXFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& c : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return n;
                         });

// ---- Display images -----------------------------------------------------

TEST(MediaFiles, TheTwentyTwoDisplayImagesLoadAtTheirSizes) {
    std::set<std::string> names;
    for (const HudImageSize& image : hudImages) {
        names.insert(image.name);
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load(resourcePath(image.name).c_str(), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << image.name;
        EXPECT_EQ(w, image.width) << image.name;
        EXPECT_EQ(h, image.height) << image.name;
        EXPECT_EQ(n, 4) << image.name << " has no alpha channel";
        stbi_image_free(pixels);
    }
    EXPECT_EQ(names.size(), 22u);
}

// ---- Models -------------------------------------------------------------

namespace {

struct ModelCase {
    const char* path;        // from the source root
    int chips;               // chipTableCount after the real pass
    int arms;                // ARM chips
    std::vector<int> types;  // chip types that must be present
    bool lua;
};

std::vector<ModelCase> modelCases() {
    return {
        {"Resources/Basic.txt", 12, 0, {0, 1, 2, 4}, true},
        {"Data/Car.txt", 0, 0, {0, 1, 2, 4, 8, 9}, false},
        {"Data/Plane.txt", 0, 0, {0, 1, 2, 6, 7, 9, 33, 35}, false},
        {"Data/Tank.txt", 0, 1, {0, 1, 5, 8, 10}, false},
        {"Data/Chips100.txt", 100, 0, {0, 1}, false},
    };
}

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.path; }

class ModelFile : public ::testing::TestWithParam<ModelCase> {
protected:
    void SetUp() override {
        physicsWorld = new PhysicsWorld(1.0f / 30.0f, 10);
        clearChipTable();
        clearModelVariables();
        modelScriptText[0] = '\0';
        modelScriptKind = ScriptKind::none;
    }
    void TearDown() override {
        delete physicsWorld;
        physicsWorld = nullptr;
        clearChipTable();
        clearModelVariables();
    }
};

}  // namespace

TEST_P(ModelFile, LoadsByBothPasses) {
    const ModelCase& c = GetParam();
    std::string path = std::string(QV_SOURCE_DIR) + "/" + c.path;
    ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
    ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
    if (c.chips > 0) {
        EXPECT_EQ(chipTableCount, c.chips);
    }
    EXPECT_EQ(physicsWorld->armChipCount, c.arms);
    std::set<int> types;
    for (int i = 0; i < chipTableCount; ++i) types.insert(chipTable[i]->type);
    for (int t : c.types) EXPECT_TRUE(types.count(t)) << "chip type " << t << " missing";
    EXPECT_EQ(chipTable[0]->type, 0);
    if (c.lua) {
        ASSERT_EQ(modelScriptKind, ScriptKind::lua);
        lua_State* L = luaL_newstate();
        EXPECT_EQ(luaL_loadbuffer(L, modelScriptText, std::strlen(modelScriptText), "model"), 0)
            << lua_tostring(L, -1);
        lua_close(L);
    }
}

// The variable list shows each listed variable's value right-aligned in a
// column 70 pixels wide beside its name: the value a sample model starts
// with, and the limits its keys may step it to, fit the column.
TEST_P(ModelFile, ListedVariablesFitTheValueColumn) {
    constexpr int valueColumnWidth = 70;
    const ModelCase& c = GetParam();
    std::string path = std::string(QV_SOURCE_DIR) + "/" + c.path;
    ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
    TextureFont font(hudFontFamily, hudFontPoints, fontBold);
    for (int i = 0; i < variableCount; ++i) {
        const ModelVariable& v = variableTable[i];
        if (v.display == 0) continue;
        std::vector<float> values{v.defaultValue};
        if (v.maxValue < FLT_MAX) values.insert(values.end(), {v.minValue, v.maxValue});
        for (float value : values) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
            TextSize size{};
            ASSERT_EQ(font.measureText(text, &size), 0);
            EXPECT_LE(size.width, valueColumnWidth) << v.name << " = " << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Media, ModelFile, ::testing::ValuesIn(modelCases()),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             std::string n = std::filesystem::path(info.param.path).stem().string();
                             for (char& c : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return n;
                         });

// The default car drives on keys 0 and 1, steers on 2 and 3 and brakes on
// 4: each key steps the variable bound to those attributes.
TEST_F(ModelFile, DefaultCarKeysDriveSteerAndBrake) {
    std::string path = resourcePath("Basic.txt");
    ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
    ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
    struct KeyUse {
        int key;
        const char* variable;
        bool positive;
    };
    const KeyUse uses[] = {{0, "ENGINE", true}, {1, "ENGINE", false}, {2, "STEER", false},
                           {3, "STEER", true},  {4, "BRAKE", true}};
    for (const KeyUse& use : uses) {
        const KeyBinding& binding = keyBindings[use.key];
        ASSERT_EQ(binding.entryCount, 1) << "key " << use.key;
        int v = binding.variableIndex[0];
        ASSERT_GE(v, 0);
        EXPECT_STREQ(variableTable[v].name, use.variable);
        EXPECT_EQ(binding.step[0] > 0, use.positive) << "key " << use.key;
        EXPECT_GT(variableTable[v].targetCount, 0) << use.variable << " drives nothing";
    }
}

// ---- Scripts and the course ---------------------------------------------

// The default car's Lua block shows its speed in km/h on line 0: run its
// OnFrame with the chip velocity (3, 0, 4) m/s in place of the game's.
TEST_F(ModelFile, DefaultCarShowsItsSpeedInKilometresPerHour) {
    std::string path = resourcePath("Basic.txt");
    ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
    ASSERT_EQ(modelScriptKind, ScriptKind::lua);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    struct Stub {
        static int vx(lua_State* S) { return lua_pushnumber(S, 3), 1; }
        static int vy(lua_State* S) { return lua_pushnumber(S, 0), 1; }
        static int vz(lua_State* S) { return lua_pushnumber(S, 4), 1; }
        static int out(lua_State* S) {
            // Join the values after the line number as the game's `out` does
            // for strings and numbers ("%.2f").
            std::string text;
            for (int i = 2; i <= lua_gettop(S); ++i) {
                if (lua_type(S, i) == LUA_TNUMBER) {
                    char number[64];
                    std::snprintf(number, sizeof number, "%.2f", lua_tonumber(S, i));
                    text += number;
                } else {
                    text += lua_tostring(S, i);
                }
            }
            lua_pushstring(S, text.c_str());
            lua_setglobal(S, "shown");
            lua_pushvalue(S, 1);
            lua_setglobal(S, "shownLine");
            return 0;
        }
    };
    lua_register(L, "_VX", Stub::vx);
    lua_register(L, "_VY", Stub::vy);
    lua_register(L, "_VZ", Stub::vz);
    lua_register(L, "out", Stub::out);
    ASSERT_EQ(luaL_loadbuffer(L, modelScriptText, std::strlen(modelScriptText), "model"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "OnFrame");
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "shownLine");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_getglobal(L, "shown");
    ASSERT_TRUE(lua_isstring(L, -1));
    EXPECT_STREQ(lua_tostring(L, -1), "Speed 18.00 km/h");
    lua_close(L);
}

TEST(MediaFiles, ScenarioCompilesInLuaAndDefinesItsCallbacks) {
    std::string text = readText(resourcePath("System.qvs"));
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "System.qvs"), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    for (const char* name : {"OnInit", "OnFrame"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
    // OnFrame shows its help through `out`, on lines below the log state
    // (line 0's row), the course sign and the goal code (up to line 6's
    // row), each short enough for the 204 pixels right of the view letter.
    ASSERT_EQ(luaL_dostring(L, "captured = {} function out(i, s) captured[#captured + 1] = {i, s} end"), 0);
    lua_getglobal(L, "OnFrame");
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    std::string help;
    lua_getglobal(L, "captured");
    const int lineCount = static_cast<int>(lua_objlen(L, -1));
    EXPECT_GT(lineCount, 0);
    for (int i = 1; i <= lineCount; ++i) {
        lua_rawgeti(L, -1, i);
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        ASSERT_TRUE(lua_isstring(L, -1));
        const std::string line = lua_tostring(L, -1);
        EXPECT_GE(lua_tonumber(L, -2), 7) << line;
        EXPECT_LE(line.size(), 24u) << line;
        help += line + "\n";
        lua_pop(L, 3);
    }
    for (const char* word : {"drive", "steer", "brake", "F1"}) EXPECT_NE(help.find(word), std::string::npos) << word;
    lua_close(L);
}

// The course file read by its format: tag and version, the land (which must
// be ours), then courses until "END", each with a start line, eight rule
// values, one number and checkpoint lines up to the terminator.
TEST(MediaFiles, CourseFileNamesOurLandAndEndsEveryCourse) {
    FILE* f = std::fopen(dataPath("Course.qvg").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char tag[64], land[256];
    float version = 0;
    ASSERT_EQ(std::fscanf(f, "%63s %f", tag, &version), 2);
    ASSERT_EQ(std::fscanf(f, "%255s", land), 1);
    EXPECT_STREQ(land, "Land.x");
    // The game looks the land up as a bare name in the Data folder, ignoring
    // case, and its textures beside it.
    std::string dataFolder = std::string(QV_SOURCE_DIR) + "/Data";
    std::string landFile;
    ASSERT_TRUE(findFileIgnoringCase(dataFolder, land, landFile)) << land;
    {
        TestMesh ours;
        std::string error;
        ASSERT_TRUE(readTestXFile(landFile, ours, error)) << error;
        RecordingRenderDevice device;
        MeshAsset mesh;
        ASSERT_EQ(mesh.load(&device, landFile.c_str()), 0) << mesh.lastError;
        ASSERT_EQ(mesh.materialCount(), ours.materials.size());
        for (uint32_t m = 0; m < mesh.materialCount(); ++m) {
            if (ours.materials[m].texture.empty()) continue;
            std::string texture;
            EXPECT_TRUE(findFileIgnoringCase(dataFolder, ours.materials[m].texture.c_str(), texture))
                << ours.materials[m].texture;
            EXPECT_TRUE(mesh.textures[m].valid()) << ours.materials[m].texture;
        }
        mesh.unload();
    }
    int courses = 0;
    for (;;) {
        int c;
        while ((c = std::fgetc(f)) != '"' && c != EOF) {
        }
        ASSERT_NE(c, EOF) << "no END";
        std::string name;
        while ((c = std::fgetc(f)) != '"' && c != EOF) name += char(c);
        if (name == "END") break;
        ++courses;
        float x, y, z, heading, unused;
        ASSERT_EQ(std::fscanf(f, "%f,%f,%f,%f", &x, &y, &z, &heading), 4) << name;
        int r[8];
        ASSERT_EQ(std::fscanf(f, "%d,%d,%d,%d,%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7]), 8);
        ASSERT_EQ(std::fscanf(f, "%f", &unused), 1);
        int checkpoints = 0;
        for (;;) {
            float p[7];
            ASSERT_EQ(std::fscanf(f, "%f,%f,%f,%f,%f,%f,%f", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]), 7);
            ++checkpoints;
            ASSERT_LE(checkpoints, 100);
            if (p[0] <= -9999) break;
            EXPECT_GT(p[6], 0) << "checkpoint size";
        }
        EXPECT_GE(checkpoints, 2) << name;
    }
    std::fclose(f);
    EXPECT_GE(courses, 1);
    EXPECT_LE(courses, 9);
}

// ---- The start-up picture -----------------------------------------------

TEST(MediaFiles, StartupPictureFillsExactlyItsPixels) {
    std::vector<uint32_t> pixels(size_t(startupPictureWidth) * startupPictureHeight, 0x12345678u);
    ASSERT_TRUE(decodeStartupPicture(pixels.data()));
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GE(colours.size(), 6u);
    for (uint32_t c : colours) EXPECT_EQ(c >> 24, 0xFFu) << "opaque";
    // The sky at the top is blue.
    uint32_t top = pixels[160];
    EXPECT_GT(top & 0xFF, (top >> 16) & 0xFF);
}
