// The sample vehicles drive the way their keys say, on our land: the
// default car and the tank go forward (toward -z, the front of a model)
// when their drive variables are at the value the Up key steps them to,
// and the tank turns on the spot with Left. The wheel drive here is the
// game's per-frame rule (torque P x f / (1 + 0.01 w) about the wheel's own
// y axis, a WHEEL's reaction on its parent), applied before each step.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "media_paths.h"
#include "model/chip_factory.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/land_mesh.h"
#include "physics/world.h"
#include "platform/graphics/mesh_asset.h"

namespace {

struct DriveCase {
    const char* model;
    const char* variables[2];
    float values[2];
    float forward;   // expected sign of the move along -z (1 forward, -1 back, 0 on the spot)
    float turn;      // expected sign of the turn: 1 toward +x (the model's left), 0 none
};

const DriveCase driveCases[] = {
    {"Resources/Basic.txt", {"ENGINE", nullptr}, {1500, 0}, 1, 0},
    {"Resources/Basic.txt", {"ENGINE", nullptr}, {-1500, 0}, -1, 0},
    {"Data/Car.txt", {"ENGINE", nullptr}, {2000, 0}, 1, 0},
    {"Data/Tank.txt", {"LEFT", "RIGHT"}, {1500, 1500}, 1, 0},
    // Left: the left track (west side, +x: a model's left when it faces -z)
    // backward, the right one forward.
    {"Data/Tank.txt", {"LEFT", "RIGHT"}, {-1500, 1500}, 0, 1},
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.model << " " << c.variables[0] << "=" << c.values[0]; }

bool loadLandInto(PhysicsWorld& world) {
    MeshAsset land;
    if (!land.readFile(resourcePath("Land.x").c_str())) return false;
    LandMeshData data;
    for (const XMeshVertex& v : land.data.vertices) data.positions.push_back(Vec3(v.position[0], v.position[1], v.position[2]));
    for (size_t f = 0; f < land.data.faceMaterials.size(); ++f) {
        LandTriangle t{};
        for (int k = 0; k < 3; ++k) t.vertexIndices[k] = land.sortedIndices[f * 3 + size_t(k)];
        uint32_t material = 0;
        for (const AttributeRange& r : land.attributeTable) {
            if (f >= r.firstFace && f < r.firstFace + r.faceCount) material = r.material;
        }
        t.material = int(material);
        data.triangles.push_back(t);
    }
    for (const MeshMaterial& m : land.data.materials) data.materialEmissive.push_back(Vec3(m.emissive[0], m.emissive[1], m.emissive[2]));
    return world.createLand(data) != nullptr;
}

void driveWheels() {
    const float f = float(substepSetting) / 6.0f;
    for (int i = 0; i < physicsWorld->chipCount; ++i) {
        Chip* chip = physicsWorld->chips[i];
        if ((chip->meshKind != 2 && chip->meshKind != 3) || chip->power == 0) continue;
        const Vec3& w = chip->angularVelocity;
        float m = chip->power * f / (1 + 0.01f * std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z));
        chip->addLocalTorque(Vec3(0, m, 0));
        if (chip->meshKind == 2 && chip->parent != nullptr) {
            Vec3 down = transformPoint(Vec3(0, -1, 0), chip->orientation);
            chip->parent->addTorque(Vec3(down.x * m, down.y * m, down.z * m));
        }
    }
}

class SampleDrive : public ::testing::TestWithParam<DriveCase> {
protected:
    void TearDown() override {
        delete physicsWorld;
        physicsWorld = nullptr;
        clearChipTable();
        clearModelVariables();
    }
};

}  // namespace

TEST_P(SampleDrive, MovesTheWayItsKeysSay) {
    const DriveCase& c = GetParam();
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
    clearChipTable();
    clearModelVariables();
    ASSERT_TRUE(loadLandInto(*physicsWorld));
    std::string path = std::string(QV_SOURCE_DIR) + "/" + c.model;
    ASSERT_EQ(loadModelFile(path.c_str(), true), 0);
    ASSERT_EQ(loadModelFile(path.c_str(), false), 0);
    chipTable[0]->position = Vec3(0, 0, 0);
    resetModel(0, 0.0f);
    // Let it settle, then hold the drive for 4 s.
    for (int frame = 0; frame < 45; ++frame) physicsWorld->step(false);
    Vec3 start = chipTable[0]->position;
    Vec3 front0 = transformPoint(Vec3(0, 0, -1), chipTable[0]->orientation);
    for (int k = 0; k < 2; ++k) {
        if (c.variables[k] == nullptr) continue;
        int v = findVariable(c.variables[k]);
        ASSERT_GE(v, 0) << c.variables[k];
        variableTable[v].value = c.values[k];
        pushVariable(variableTable[v]);
    }
    for (int frame = 0; frame < 120; ++frame) {
        driveWheels();
        physicsWorld->step(false);
    }
    Vec3 end = chipTable[0]->position;
    Vec3 front1 = transformPoint(Vec3(0, 0, -1), chipTable[0]->orientation);
    float ahead = -(end.z - start.z);
    if (c.forward != 0) {
        EXPECT_GT(ahead * c.forward, 2.0f) << "moved " << end.x - start.x << ", " << end.z - start.z;
        EXPECT_LT(std::fabs(end.x - start.x), std::fabs(ahead)) << "mostly straight";
    }
    // Turn toward +x seen from above: positive.
    float turned = std::atan2(front0.x * front1.z - front0.z * front1.x, front0.x * front1.x + front0.z * front1.z);
    if (c.turn == 0) {
        EXPECT_LT(std::fabs(turned), 0.5f) << "turned " << turned;
    } else {
        EXPECT_GT(turned * c.turn, 0.5f) << "turned " << turned;
        EXPECT_LT(std::fabs(ahead), 2.0f) << "on the spot";
    }
    EXPECT_GT(end.y, -0.45f) << "still on the land";
}

INSTANTIATE_TEST_SUITE_P(Media, SampleDrive, ::testing::ValuesIn(driveCases),
                         [](const ::testing::TestParamInfo<DriveCase>& info) {
                             std::string n = info.param.model;
                             n = n.substr(n.find('/') + 1);
                             n = n.substr(0, n.find('.'));
                             return n + "_" + std::to_string(info.index);
                         });
