// End to end without the game around it: a model file read by the model
// reader, with a gun carrier and a second core as its target, run frame by
// frame through the drive stage and the world step. The carrier's shots
// must crush the target's chips and tell the event log so.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chip_drives.h"
#include "common/text_scanner.h"
#include "model/chip_factory.h"
#include "model/model_hooks.h"
#include "model/model_reader.h"
#include "model/model_reset.h"
#include "model/model_variables.h"
#include "physics/bullet_hits.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

std::vector<std::string> duelLines;
void recordDuelLine(const char* text, int) { duelLines.push_back(text); }

// The carrier is a core with a gun; the target a core with a WEIGHT and, in
// front of it, a CHIP. A full charge crushes a CHIP at once but not a WEIGHT.
const char* const kDuelModel =
    "Val { }\n"
    "Key { }\n"
    "Body {\n"
    "  Core() { N:Arm(option=150000, power=150000) {} }\n"
    "  Core() { S:Weight() { S:Chip() {} } }\n"
    "}\n";

TEST(GunDuelTest, TheCarriersShotsCrushTheTargetAndWriteTheEventLines) {
    const int savedRate = baseFrameRate;
    baseFrameRate = 30;
    physicsWorld = new PhysicsWorld(1.0f / 30.0f, substepSetting);
    clearChipTable();
    clearModelVariables();
    bullets.clear();
    explosionParticles.clear();
    duelLines.clear();
    appendBulletEventLog = &recordDuelLine;

    TextScanner stream;
    stream.openMemory(kDuelModel, std::string(kDuelModel).size());
    ASSERT_EQ(parseModelFile(stream, false), 0);
    ASSERT_EQ(chipTableCount, 5);
    Chip* gun = chipTable[1];
    Chip* target = chipTable[2];
    Chip* weight = chipTable[3];
    Chip* front = chipTable[4];
    ASSERT_EQ(gun->type, ChipType::arm);
    ASSERT_EQ(target->type, ChipType::core);
    ASSERT_EQ(physicsWorld->armChipCount, 1);

    // Floating, the target 20 units down the line of fire with its CHIP
    // towards the gun.
    resetModel(0, 0.0f);
    resetModel(2, 0.0f);
    physicsWorld->gravity = Vec3();
    const Vec3 d = transformPoint(gun->dir == 2 ? Vec3(0, 0, -1) : Vec3(0, 0, 1), gun->orientation);
    target->translateTree(gun->position + d * 20.0f - front->position);
    target->syncPreviousPositions();
    target->computeModelAggregates();
    ASSERT_LT((front->position - gun->position).length(), (weight->position - gun->position).length());
    ASSERT_LT((weight->position - gun->position - d * dot(weight->position - gun->position, d)).length(), 0.3f);

    ChipSoundState sound;
    tickCounter = 140;
    for (int frame = 0; frame < 80; ++frame) {
        ChipDriveInputs in;
        in.chips = chipTable;
        in.chipCount = chipTableCount;
        in.tickCounter = tickCounter;
        in.substepTime = physicsWorld->frameTime / static_cast<float>(physicsWorld->substeps);
        driveChips(in, sound);
        physicsWorld->step(false);
        // The carrier is held where it stands, as a course countdown holds
        // a model: its recoil would turn it off the target between shots.
        chipTable[0]->zeroMotion();
        ++tickCounter;
    }

    EXPECT_EQ(front->crushed, 1);
    EXPECT_EQ(front->parent, nullptr) << "the crushed CHIP is cut off";
    EXPECT_EQ(weight->crushed, 0);
    EXPECT_LT(weight->energy, 10000.0f) << "the WEIGHT behind it took the next shot";
    ASSERT_GE(duelLines.size(), 2u);
    EXPECT_EQ(duelLines[0], "X << Crush ");
    EXPECT_EQ(duelLines[1], "X << Hit ");

    appendBulletEventLog = nullptr;
    bullets.clear();
    explosionParticles.clear();
    delete physicsWorld;
    physicsWorld = nullptr;
    clearChipTable();
    clearModelVariables();
    baseFrameRate = savedRate;
}

}  // namespace
