// The air and water forces on one body for one substep.
//
// Everything here is one impulse at the chip's centre (kept in fluidForce for
// the renderer) plus a damping of the angular momentum. The arithmetic keeps
// the order of its terms and its float constants, with the one double
// constant of the jet-ball volume: models and recorded runs were made against
// exactly these bits, and reordering a product changes the last bit of a
// momentum, after which a run slowly drifts apart.
//
// Not every term carries dt: the deep-water pull and the angular damping in
// water act per substep as they stand. That is the behaviour models were
// built against, so it stays.

#include "physics/fluid_forces.h"

#include <cmath>
#include <cstring>

#include "common/game_random.h"
#include "common/number_convert.h"
#include "physics/chip.h"
#include "physics/particles.h"
#include "physics/world.h"

bool (*readAirResistanceRule)() = nullptr;

namespace {

// The world's air at sea level, in kg per cubic metre.
constexpr float airDensity = 1.225f;
// Mass of a cubic metre of water as buoyancy sees it: a little over 1000, so
// that chips of the default density float.
constexpr float waterFactor = 1100.0f;
// Scale of the lift of a chip skimming down towards the water.
constexpr float skimFactor = 1837.5f;
// Above this height the air thins, by this fraction per metre.
constexpr float thinningHeight = 300.0f;
constexpr float thinningRate = 0.0001f;
// Below the surface by this much, a model is squeezed towards its centre.
constexpr float deepWaterDepth = 100.0f;
// The largest radius term of a jet burning as a ball (a POWER of about 7.5e13
// gives it): a ball 3 km across, far beyond any jet a model flies, whose
// buoyancy and drag are still ordinary floats.
constexpr float maxJetBallRadius = 1.0e4f;

// The wind of still air, to the bit.
constexpr Vec3 stillWind(0.0f, 0.0f, 0.0f);

bool airResistanceOn() { return readAirResistanceRule == nullptr || readAirResistanceRule(); }

// One splash particle thrown up from the chip at the surface; its life takes
// one draw before the pool takes its own for the size.
void spawnSplash(const Vec3& position, const Vec3& v) {
    const float life = 0.99f + 0.0002f * static_cast<float>(gameRand() % 100);
    splashParticles.spawn(position, Vec3(v.x * 0.01f, std::fabs(v.y) * 0.016666668f + 0.02f, v.z * 0.01f),
                          Vec3(0.0f, -0.005f, 0.0f), 0.08f, life, 0.04f, Vec3(1.0f, 1.0f, 1.0f));
}

}  // namespace

void Chip::applyFluidForces() {
    const float dt = world->substepTime;
    const Vec3 gravity = world->gravity;

    // A jet that burns as a ball (OPTION 1 or 2) meets the air as a ball that
    // swells with its power.
    float f = surfaceCoefficients[4];
    int bodyShape = shape;
    float sx = size.x;
    float sz = size.z;
    float V = volume;
    if (type == ChipType::jet && (option == 1.0f || option == 2.0f)) {
        f = 0.1f;
        bodyShape = ChipShape::ball;
        float r = 0.2f * std::cbrt(std::fabs(power * static_cast<float>(substepSetting) / 6.0f));
        if (r < 0.5f) r = 0.5f;
        // POWER is an ordinary model value that may reach FLT_MAX: the product
        // above then overflows, and a ball of infinite size has an infinite
        // buoyancy and a drag of 0 times infinity at rest. The ball stops
        // growing at a size whose forces stay finite.
        if (!(r <= maxJetBallRadius)) r = maxJetBallRadius;
        const float d = 0.3f * r;
        sx = d;
        sz = d;
        const float half = 0.5f * d;
        V = static_cast<float>(half * half * half * 4.0f * 1.0471975511965976);
    }

    fluidForce = Vec3();
    if (!airResistanceOn() || meshKind == cowlMeshKind) return;

    // The plate's normal, turned to face the motion through still water
    // (n1) and through the moving air (n2); c1, c2 the cosines between them.
    const Vec3 N = transformPoint(Vec3(0.0f, 1.0f, 0.0f), orientation);
    const Vec3 v = velocity;
    const Vec3 vr = v - windVelocity;
    // Without wind (every component +0), vr is v to the bit (x - (+0) is x
    // for every x), and so is everything worked out from it: those values
    // are taken over from v's instead of worked out again.
    const bool stillAir = std::memcmp(&windVelocity, &stillWind, sizeof stillWind) == 0;
    const float s = v.length();
    const float sr = stillAir ? s : vr.length();
    const Vec3 vHat = v.normalizedOrHuge();
    const Vec3 vrHat = stillAir ? vHat : vr.normalizedOrHuge();
    Vec3 n1 = dot(N, v) < 0.0f ? -N : N;
    Vec3 n2 = stillAir ? n1 : (dot(N, vr) < 0.0f ? -N : N);
    float c1;
    float c2;
    if (bodyShape == ChipShape::ball) {
        const float k = ((s * 0.027777778f + 5.0f) / sx) * 0.033333335f;
        c1 = k;
        c2 = k;
        n1 = v.normalized();
        n2 = stillAir ? n1 : vr.normalized();
    } else {
        c1 = dot(n1, vHat);
        c2 = stillAir ? c1 : dot(n2, vrHat);
    }

    const float y = position.y;
    if (withinSplashBand(y)) {
        const int q = gameRand() % 200 + 2;
        if (q < toInt(s)) spawnSplash(position, v);
    }

    if (y <= waterLevel) {
        // Under water the chip's own velocity counts: the wind stays above.
        if (y <= waterLevel - deepWaterDepth && root->modelChipCount > 2)
            fluidForce += (position - root->modelCentreOfMass) * (y - waterLevel + deepWaterDepth) * mass * 0.01f;
        fluidForce += (-gravity * mass - (waterFactor * V - mass) * gravity) * dt;
        fluidForce += -vHat * (s * s) * airDensity * dt;
        fluidForce += -n1 * f * (s * s) * c1 * sx * sz * airDensity * dt * 0.5f * 30.0f * 30.0f;
        angularMomentum -= angularMomentum * 0.01f;
    } else {
        const float h = y - waterLevel;
        float tau = 1.0f;
        if (y > thinningHeight) {
            tau = 1.0f - (y - thinningHeight) * thinningRate;
            if (tau < 0.0f) tau = 0.0f;
        }
        const float tau2 = tau * tau;
        if (v.y < 0.0f && h <= 1.0f)
            fluidForce.y += std::fabs(n2.y) * (1.0f - h * h) * dt * tau2 * (v.y * v.y) * c2 * sz * sx * f * skimFactor;
        if (c2 > 0.0f) c2 = std::pow(c2, 1.5f);
        fluidForce += -n2 * f * (sr * sr) * c2 * sx * sz * airDensity * dt * 0.5f * 30.0f * tau2;
        if (s < 1.0f) fluidForce += (-2.0f * f * tau2 * mass * dt * sr) * vrHat;
        angularMomentum -= angularMomentum * 0.5f * f * dt * tau2;
    }

    addImpulseAt(fluidForce, position);
}
