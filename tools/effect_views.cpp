// Draws two test scenes of the effects in the game's own frame, offscreen,
// and writes each picture as a PPM file for looking at:
//   effect_views <repository folder> <output folder>
//   plane.ppm  the plane of "Data/" over the water, both jets burning, with
//              its shadows on the water and on the lake bottom;
//   plane_side.ppm  the same from the side;
//   tank.ppm   the tank of "Data/" on the land, its gun flashing, bullets
//              flying off with their trails, dust, smoke and impacts.
// Each picture is exactly one frame of the game (GameApp::drawFrame): the
// frame draws the land, the models with their shadows, the water, the jet
// flames and muzzle flashes, the effect particles and bullets and the sky, so
// the tool shows the effects as the player sees them and draws nothing of its
// own. The tool only sets the scene: the models, the drives, the camera and
// the particles.

#include <cstdio>
#include <string>

#include "app/game_app.h"
#include "model/model_reader.h"
#include "model/model_variables.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"
#include "platform/shell/error_box.h"
#include "back_buffer_picture.h"
#include "platform/settings/memory_settings_store.h"
#include "common/millisecond_clock.h"
#include "render/camera_state.h"

namespace {

bool loadModelAt(const std::string& path, const Vec3& at) {
    if (loadModelFile(path.c_str(), true) != 0 || loadModelFile(path.c_str(), false) != 0) return false;
    PhysicsWorld& world = *physicsWorld;
    Chip* core = world.chips[0];
    core->position = at;
    core->orientation = Mat4::identity();
    world.resetTreePose(core, core);
    core->computeModelAggregates();
    world.step(false);  // the frame's land lists
    return true;
}

// The jets' power and the gun's shot, set on the chips before the frame
// draws them (no model of these scenes has a script that would set them back).
float jetPower = 0.0f;
bool gunFiring = false;

// A chip's power bound to a variable of the model (the plane's THRUST) is
// written from that variable as the frame runs: the variable is set, as the
// player's key would set it, or the frame puts the old power back before the
// flames are drawn.
void setBoundVariable(float* target, float value) {
    for (ModelVariable& variable : variableTable) {
        for (float* bound : variable.targets) {
            if (bound == target) variable.value = value;
        }
    }
}

void setDrives(PhysicsWorld& world) {
    for (int i = 0; i < world.chipCount; ++i) {
        Chip& chip = *world.chips[i];
        if (chip.type == ChipType::jet) {
            chip.power = jetPower;
            setBoundVariable(&chip.power, jetPower);
        }
        if (chip.type == ChipType::arm && gunFiring) {
            chip.power = 1.0f;
            chip.armCharge = 0.0f;  // the frame of its shot
        }
    }
}

// One frame of the game, as it shows it.
void drawScene(GameApp& app) {
    setDrives(*physicsWorld);
    app.drawFrame();
}

void placeCamera(const Vec3& eye, const Vec3& at) {
    cameraState.viewType = -1;
    cameraState.scriptedView = ViewPose{eye, at, Vec3(0.0f, 1.0f, 0.0f)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: effect_views <repository folder> <output folder>\n");
        return 2;
    }
    const std::string repository = argv[1], output = argv[2];
    RecordingErrorBox errorBox;
    SystemClock clock;
    MemorySettingsStore settings;
    GameApp app(errorBox, clock, settings, (repository + "/quorvellans").c_str());
    if (app.launch() < 0) {
        std::fprintf(stderr, "the game did not start: %s\n", errorBox.lastText);
        return 1;
    }
    int failures = 0;

    // The plane over the lake, jets at half thrust.
    if (loadModelAt(repository + "/Data/Plane.txt", Vec3(88.0f, 2.0f, -180.0f))) {
        PhysicsWorld& world = *physicsWorld;
        jetPower = 3000.0f;
        const Vec3 centre = world.chips[0]->modelMeanPosition;
        placeCamera(centre + Vec3(-6.0f, 4.0f, -7.0f), centre + Vec3(0.0f, -1.0f, 0.0f));
        drawScene(app);
        if (!writePicture(*app.device, output + "/plane.ppm")) ++failures;
        // From the side, where the flames stretch across the picture.
        placeCamera(centre + Vec3(7.0f, 1.0f, 0.0f), centre);
        drawScene(app);
        if (!writePicture(*app.device, output + "/plane_side.ppm")) ++failures;
    } else {
        std::fprintf(stderr, "the plane did not load\n");
        ++failures;
    }

    // The tank firing on the land.
    if (loadModelAt(repository + "/Data/Tank.txt", Vec3(0.0f, 1.5f, 0.0f))) {
        PhysicsWorld& world = *physicsWorld;
        for (int i = 0; i < 40; ++i) world.step(false);
        Chip* gun = nullptr;
        for (int i = 0; i < world.chipCount; ++i)
            if (world.chips[i]->type == ChipType::arm) gun = world.chips[i];
        const Vec3 centre = world.chips[0]->modelMeanPosition;
        if (gun) {
            jetPower = 0.0f;
            gunFiring = true;
            // Along the barrel: the chip's z turned by its direction code.
            const Mat4 turn = Mat4::rotatedY(Mat4(), static_cast<float>(gun->dir) * 1.5707964f);
            const Vec3 ahead = transformVector(transformVector(Vec3(0.0f, 0.0f, 1.0f), turn), gun->orientation);
            for (int k = 0; k < 4; ++k) {
                Bullet* b = bullets.add(gun, gun->position + ahead * (3.0f + 4.0f * k), ahead * 4.0f, 250000.0f,
                                        0.25f, 300.0f, gun->position + ahead * 100.0f, -1);
                b->energy = 1100.0f - 100.0f * k;
            }
            for (int k = 0; k < 8; ++k) {
                explosionParticles.spawnImpact(k % 2 ? 2 : 1, gun->position + ahead * 20.0f + Vec3(0.3f * k, 0.2f * k, 0.0f),
                                               Vec3(), Vec3(), 0.6f, 0.8f, 0.02f, Vec3(1.0f, 0.6f, 0.2f), -1);
                explosionParticles.spawn(centre - ahead * 2.0f + Vec3(0.0f, 0.8f + 0.3f * k, 0.0f), Vec3(), Vec3(),
                                         0.05f, 0.9f, 0.02f, Vec3(0.5f, 0.5f, 0.5f));
                dustParticles.spawn(centre - ahead * (1.5f + 0.4f * k) + Vec3(0.0f, 0.2f, 0.0f), Vec3(), Vec3(), 0.05f,
                                    1.0f, 0.02f, Vec3(0.7f, 0.6f, 0.4f));
            }
        }
        Vec3 ahead(0.0f, 0.0f, 1.0f);
        if (gun) {
            const Mat4 turn = Mat4::rotatedY(Mat4(), static_cast<float>(gun->dir) * 1.5707964f);
            ahead = transformVector(transformVector(Vec3(0.0f, 0.0f, 1.0f), turn), gun->orientation);
        }
        // Behind and beside the tank, looking along the shots.
        const Vec3 side = cross(ahead, Vec3(0.0f, 1.0f, 0.0f)).normalized();
        placeCamera(centre - ahead * 5.0f + side * 4.0f + Vec3(0.0f, 3.0f, 0.0f), centre + ahead * 8.0f);
        drawScene(app);
        if (!writePicture(*app.device, output + "/tank.ppm")) ++failures;
    } else {
        std::fprintf(stderr, "the tank did not load\n");
        ++failures;
    }
    app.closeMainWindow();
    return failures == 0 ? 0 : 1;
}
