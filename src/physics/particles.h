#pragma once
// Effects and shots in fixed circular buffers.
//
// A ParticlePool holds the short-lived effect particles: dust thrown up by
// skidding contacts, water splashes, and the explosion pool that takes bullet
// impacts, smoke puffs, jet exhaust and the impacts other players report. The
// one BulletPool holds the shots of ARM chips and those received from other
// players. Each pool allocates its records once, when it is built, and a new
// entry always goes into the slot after the previous one, overwriting the
// oldest entry whether it is still alive or not: spawning never allocates and
// never fails. A slot is alive while its particle's `life` or its bullet's
// `energy` is above 0; dead slots stay where they are until overwritten.
//
// The `sendCounter` of both records marks entries made here and not yet sent
// to the other players: it starts at 1, counts the frames while it is
// positive, and the network sender sets it back to 0 once it has sent them.
//
// The pools belong to the window thread alone: the world step moves them,
// the renderer draws them, the guns and the network hand-off add to them, all
// on that thread. They carry no lock.

#include "physics/math3d.h"

struct Chip;

// One effect particle: 20 four-byte fields.
struct Particle {
    int sendCounter = 0;  // > 0: an impact made here that the network sender has not sent yet
    int kind = 0;         // 0 ordinary; 1 crush impact; 2 hit impact
    Vec3 position;
    Vec3 velocity;      // per frame
    Vec3 acceleration;  // added to the velocity every frame
    float size = 0;     // drawn size
    float growth = 0;   // added to size every frame
    float life = 0;     // the particle is alive while this is above 0
    float initialLife = 0;  // the life it was given before an impact's scaling: the impact's power for peers
    float decay = 0;        // taken off life every frame
    int ownerId = 0;        // impacts: the shooter's player id; 0 otherwise
    Vec3 colour;            // r, g, b in 0..1
};

// One shot. It flies along `velocity` each frame until it has flown its range
// or 1200 units, whichever comes first, or until it hits something.
struct Bullet {
    int sendCounter = 0;  // 1 when added here; counts frames while positive; 0 once sent or spent
    Vec3 position;
    Vec3 startPosition;  // where it was fired: what a peer starts its copy from; the pool never moves it
    Vec3 velocity;       // per frame
    float power = 0;     // the shot's power (the firing ARM chip's full charge)
    float energy = 0;    // 1200 when added, less the distance flown; alive while above 0; -1 once spent
    float splashSize = 0;  // scale of the shot's water splash and of its drawn trail
    Vec3 puffPoint;        // where the smoke puff goes when the range runs out (where the gun expects the land)
    float rangeLeft = 0;   // distance still to fly
    float range = 0;       // the full range it was fired with
    int ownerId = 0;       // the shooter's player id; -1 for the local player's own shots
    Chip* firingChip = nullptr;  // the ARM chip that fired it, never hit by its own shot; null for peers' shots
};

inline constexpr int dustParticleCapacity = 300;
inline constexpr int splashParticleCapacity = 300;
inline constexpr int explosionParticleCapacity = 2000;
inline constexpr int bulletCapacity = 500;

// The energy every new bullet starts with: the longest it can fly.
inline constexpr float bulletStartEnergy = 1200.0f;

struct ParticlePool {
    Particle* items;    // capacity records, owned by the pool, allocated once
    int writePosition;  // the slot the next particle goes to
    int capacity;

    // capacity records, every one dead and zeroed.
    explicit ParticlePool(int capacity);
    ~ParticlePool();
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    // Kills every particle and sends the next one to slot 0.
    void clear();

    // One frame for every live particle: the bounce off the water surface,
    // the move, the damping and acceleration, growth and decay, and the
    // frame count of unsent impacts.
    void update();

    // An ordinary particle whose size one random draw spreads from 0.4 - 2s
    // up to 0.4s above that; it grows by s per frame. Returns the slot
    // written.
    Particle* spawn(Vec3 position, Vec3 velocity, Vec3 acceleration, float s, float life, float decay,
                    Vec3 colour);

    // An impact of the given kind (1 crush, 2 hit) for the shooter ownerId.
    // Impacts live longer than they were told (twice for a crush, 1.6 times
    // for a hit) but keep the life they were given in initialLife; a crush or
    // hit is marked for sending. Returns the slot written.
    Particle* spawnImpact(int kind, Vec3 position, Vec3 velocity, Vec3 acceleration, float s, float life,
                          float decay, Vec3 colour, int ownerId);

private:
    Particle& nextSlot();
};

struct BulletPool {
    Bullet* items;      // capacity records, owned by the pool, allocated once
    int writePosition;  // the slot the next bullet goes to
    int capacity;

    // capacity records, every one dead and zeroed.
    explicit BulletPool(int capacity);
    ~BulletPool();
    BulletPool(const BulletPool&) = delete;
    BulletPool& operator=(const BulletPool&) = delete;

    // Kills every bullet and sends the next one to slot 0.
    void clear();

    // One frame for every slot: a bullet whose range ran out in the previous
    // frame dies now; a live one flies one step.
    void update();

    // A new shot with 1200 energy, marked for sending. firingChip is null for
    // shots received from other players. Returns the slot written.
    Bullet* add(Chip* firingChip, Vec3 position, Vec3 velocity, float power, float splashSize, float range,
                Vec3 puffPoint, int ownerId);
};

// The four pools of the game, built once for the whole run and emptied in
// place by every restart.
extern ParticlePool dustParticles;       // contact dust (300)
extern ParticlePool splashParticles;     // water splashes of chips and bullets (300)
extern ParticlePool explosionParticles;  // impacts, smoke puffs, jet exhaust (2000)
extern BulletPool bullets;               // shots (500)
