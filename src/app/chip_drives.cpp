// The chip drives, the guns and the two sounds.
//
// The arithmetic keeps the recorded behaviour of the drives: substepSetting
// / 6 as the frame's force scale (so a drive's impulse per frame does not
// depend on the substep count), the double constants of the guns and the
// exhaust in double, and every random draw in the order a replay expects.

#include "app/chip_drives.h"

#include <cmath>
#include <cstdint>

#include "common/game_random.h"
#include "common/number_convert.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

namespace {

// Mesh kinds that draw a wheel: a WHEEL turns against the body it hangs on,
// an RLW does not.
constexpr int wheelMeshKind = 2;
constexpr int rlwMeshKind = 3;

// More than five seconds after the reset, at either frame rate. The counter
// may be set from a script to any int, so the product is formed in 64 bits.
bool gunsMayFire(int tickCounter) { return static_cast<int64_t>(tickCounter) * 30 / baseFrameRate > 150; }

// A body axis in world axes.
Vec3 worldAxis(const Chip& chip, const Vec3& bodyAxis) { return transformPoint(bodyAxis, chip.orientation); }

// A cut-off body's power runs down: by 5 % a frame after _BYE (state 1), at
// once after a break or a shot (state 2). A split (state 0) keeps its power.
void runDownCutOffPower(Chip& chip, const Chip* core) {
    const Chip* root = chip.root;
    if (root == core || root->detachState < 1) return;
    chip.power = chip.detachedPower;
    if (root->detachState == 1)
        chip.detachedPower = static_cast<float>(chip.detachedPower * 0.95);
    else
        chip.detachedPower = 0.0f;
    if (std::fabs(chip.detachedPower) < 1.0f) chip.detachedPower = 0.0f;
}

float driveWheel(Chip& chip, float f) {
    const float w = chip.angularVelocity.length();
    const float m = static_cast<float>(chip.power * f / (1.0 + 0.01 * w));
    chip.addLocalTorque(Vec3(0.0f, m, 0.0f));
    if (chip.meshKind == wheelMeshKind && chip.parent)
        chip.parent->addTorque(worldAxis(chip, Vec3(0.0f, -1.0f, 0.0f)) * m);
    return std::fabs(m);
}

Vec3 gunDirection(int dir) {
    switch (dir) {
        case 1: return {1.0f, 0.0f, 0.0f};
        case 2: return {0.0f, 0.0f, -1.0f};
        case 3: return {-1.0f, 0.0f, 0.0f};
        default: return {0.0f, 0.0f, 1.0f};
    }
}

float fireGun(Chip& chip, float f, const ChipDriveInputs& in) {
    const Vec3 d = worldAxis(chip, gunDirection(chip.dir));
    const float charge = chip.armMaxCharge;
    chip.addForceAt(-d * charge * f, chip.position);
    const float loudness = std::fabs(f * charge);
    chip.armCharge = static_cast<float>(-150000 / baseFrameRate);

    double size = std::sqrt(std::fabs(charge * 0.000008));
    if (size > 2.5) size = 2.5;
    const float s = static_cast<float>(size);

    const Vec3 motion = d * 20.0f * 30.0f / static_cast<float>(baseFrameRate) +
                        chip.velocity * in.substepTime * static_cast<float>(substepSetting);
    const Vec3 u = Vec3::normalized(motion);
    float range = unlimitedShotRange;
    float hit = 0.0f;
    if (in.aimAtLand && in.aimAtLand(chip.position, u, hit)) range = hit;
    bullets.add(&chip, chip.position, motion, charge, static_cast<float>(0.3 * s), range, chip.position + u * range,
                -1);
    return loudness;
}

// Exhaust of one jet. Its life is drawn once for the chip; the particles of
// a frame are spread back along the chip's motion of one frame.
void emitExhaust(const Chip& chip) {
    const int n = exhaustParticleCount(chip.power);
    if (n <= 0) return;
    const float p = chip.power;
    const Vec3 down = worldAxis(chip, Vec3(0.0f, -1.0f, 0.0f));
    const Vec3 a(static_cast<float>(p * down.x * 0.00002), static_cast<float>(p * down.y * 0.00002),
                 static_cast<float>(p * down.z * 0.00002));

    const int effect = chip.effect == 1.0f ? 1 : chip.effect == 2.0f ? 2 : chip.effect == 3.0f ? 3
                                               : chip.effect == 4.0f ? 4 : 0;
    double life = 1.0;
    float decay = 0.0f;
    float growth = 0.08f;
    switch (effect) {
        case 1:
            life = 0.5 + 0.0002 * (gameRand() % 100);
            if (life > 2.0) life = 2.0;
            decay = 0.02f;
            break;
        case 2:
            life = 0.7 + 0.0002 * (gameRand() % 1000);
            if (life > 1.0) life = 1.0;
            decay = 0.003f;
            break;
        case 3:
            life = 1.0 + 0.0002 * (gameRand() % 100);
            if (life > 2.0) life = 2.0;
            decay = 0.005f;
            break;
        case 4:
            life = 1.0;
            decay = 0.0f;
            growth = 0.01f;
            break;
        default: return;
    }
    const float L = static_cast<float>(life);
    const Vec3 spread = chip.velocity * 0.033333335f - a;
    const Vec3 white(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        Vec3 position = chip.position + spread * static_cast<float>(i) / static_cast<float>(n);
        Vec3 velocity = a;
        if (effect == 2) {
            position += a * 2.0f;
            // Three draws, z first.
            const float jz = static_cast<float>((gameRand() % 100 - 50) * 0.0005);
            const float jy = static_cast<float>((gameRand() % 100 - 50) * 0.0005);
            const float jx = static_cast<float>((gameRand() % 100 - 50) * 0.0005);
            velocity += Vec3(jx, jy, jz);
        }
        explosionParticles.spawn(position, velocity, Vec3(), growth, L, decay, white);
    }
}

float driveJet(Chip& chip, float f, bool jetRule) {
    const float p = chip.power;
    float loudness = 0.0f;
    if (chip.option == 1.0f) {
        // Straight up in world axes, whatever the chip's attitude.
        if (jetRule) {
            chip.addForceAt(Vec3(0.0f, p * f, 0.0f), chip.position);
            loudness = std::fabs(f * p);
        }
        return loudness;
    }
    if (chip.option == 2.0f) {
        // Pushed elsewhere (by the air forces); here it only makes noise.
        if (jetRule) loudness = std::fabs(f * p);
        return loudness;
    }
    if (jetRule) {
        chip.addForceAt(worldAxis(chip, Vec3(0.0f, 1.0f, 0.0f)) * (p * f), chip.position);
        loudness = std::fabs(f * p);
    }
    // The smoke shows even with the rule off.
    emitExhaust(chip);
    return loudness;
}

void sendMidi(const SoundOutput& out, uint32_t message) { out.send(message); }

bool soundOn(const SoundOutput& out) { return out.send != nullptr && out.soundEnabled == 1; }

}  // namespace

int exhaustParticleCount(float power) {
    const int n = toInt(std::trunc((std::fabs(power) + 7900.0) * 0.000125));
    if (n > maxExhaustParticles) return maxExhaustParticles;
    // A NaN power converts to INT_MIN: no particles.
    return n > 0 ? n : 0;
}

float driveChips(const ChipDriveInputs& in) {
    float loudness = 0.0f;
    if (!in.chips || in.chipCount <= 0) return loudness;
    const float f = static_cast<float>(substepSetting) / 6.0f;
    const Chip* core = in.chips[0];
    for (int i = 0; i < in.chipCount; ++i) {
        Chip* chip = in.chips[i];
        // A chip without a root belongs to no body: nothing drives it.
        if (!chip || !chip->root) continue;
        runDownCutOffPower(*chip, core);

        if (in.wheelTorqueRule && (chip->meshKind == wheelMeshKind || chip->meshKind == rlwMeshKind) &&
            chip->power != 0.0f) {
            loudness += driveWheel(*chip, f);
            continue;
        }
        if (chip->type == ChipType::arm) {
            if (chip->armMaxCharge > 0.0f && chip->armCharge >= chip->armMaxCharge &&
                chip->power >= chip->armMaxCharge && gunsMayFire(in.tickCounter))
                loudness += fireGun(*chip, f, in);
            continue;
        }
        if (chip->type == ChipType::jet) loudness += driveJet(*chip, f, in.jetRule);
    }
    return loudness;
}

void playEngineNote(ChipSoundState& state, const SoundOutput& out) {
    if (!soundOn(out)) return;
    if (state.engineLoudness > 0.1f) {
        if (state.engineNoteOn == 0) sendMidi(out, engineNoteStart);
        state.engineNoteOn = 1;
    } else {
        sendMidi(out, engineNoteStop);
        state.engineNoteOn = 0;
    }
}

void silenceEngineNote(ChipSoundState& state, const SoundOutput& out) {
    if (state.engineNoteOn == 0) return;
    if (soundOn(out)) sendMidi(out, engineNoteStop);
    state.engineNoteOn = 0;
}

void playHitSound(ChipSoundState& state, Chip* const* chips, int chipCount, const SoundOutput& out) {
    if (!soundOn(out)) return;
    state.hitSoundHold = state.hitSoundHold > 0 ? state.hitSoundHold - 1 : 0;
    if (!chips || chipCount <= 0 || !chips[0]) return;
    const Chip& core = *chips[0];
    if (core.modelContactCount <= 0 || state.hitSoundHold != 0) return;
    int v = toInt(core.peakContactImpulse * 0.33333334f + 0.5f);
    if (v > 127) v = 127;
    if (v <= 2) return;
    sendMidi(out, hitDrum | static_cast<uint32_t>(v) << 16);
    sendMidi(out, hitCymbal | static_cast<uint32_t>(2 * v / 5) << 16);
    state.hitSoundHold = 2;
}
