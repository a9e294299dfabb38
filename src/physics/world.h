#pragma once
// The one simulation world and the settings it runs with.
//
// PhysicsWorld owns every body of the simulation: the chips of the loaded
// model (at most 512), the free ball objects (at most 20), a saved copy of
// each for log playback and restarts, the land's collision mesh and the
// fixed body that stands for the land in every land contact. Bodies never
// move once created, because variable bindings, links and scripts keep raw
// pointers into them; the tables here hold those pointers, in creation order.
//
// The model's chips live in one block of 512 chip records that the world
// takes once, when it is made, and keeps for its whole life: `chips`[i] is
// always record i of that block, `addChip` builds a chip afresh in the next
// record and `removeAllChips` only gives the records back to be built again.
// A reload thus writes over the memory the previous model used instead of
// freeing and allocating each chip, which would cost a page fault per page of
// every chip. Objects, the land body and the saved copies are allocated one
// at a time as before (the saved copies by whoever makes them, freed here).
//
// One world exists for the whole run, reached through `physicsWorld`. It is
// advanced once per frame by `step` (world_step.cpp), which visits the chips
// in the shuffled order `chipOrder` and splits the frame into substeps. The
// link operations declared at the end are the links' own (links.cpp,
// link_solver.cpp); they live on the world because breaking a link changes
// the world's trees.

#include <cstdint>

#include "physics/math3d.h"

struct Chip;
struct ChipLink;
class LandCollisionMesh;
struct LandMeshData;
struct PackedLinkPasses;

inline constexpr int maxWorldChips = 512;
inline constexpr int maxWorldObjects = 20;

// Settings of the simulation. The first three never change at run time.
extern const int substepSetting;        // substeps per frame (10)
extern const int linkIterationSetting;  // link-solver passes per substep (8)
extern const float waterLevel;          // height of the water surface (-0.45)
extern int baseFrameRate;               // simulated frames per second: 30, or 15 at the slow frame interval
extern Vec3 windVelocity;               // set by scenarios, read by the air forces
extern int linkBreakGrace;              // frames during which links may not break (90 after a start)

// The frame counter lives with the model's variables, above the physics; the
// step reads it only for the bullet gate, through this hook, which the model
// side sets at start-up. While it is null the gate stays closed (the counter
// reads as 0).
extern int (*readTickCounter)();

struct PhysicsWorld {
    float frameTime;            // seconds per frame, 1/baseFrameRate
    int substeps;               // substeps per frame
    float substepTime;          // frameTime / substeps; holds other values only inside the link passes of a step
    Vec3 gravity;               // (0, -9.807, 0), or zero while the gravity rule is off
    uint8_t linkOrderToggle;    // flips every substep: which way round a chip's link slots are solved
    uint8_t paused;             // scenario pause: the step does nothing
    uint8_t stopped;            // network pause: the step does nothing
    uint8_t scenarioInNetwork;  // scenarios stay active in a network session
    int landCheckFrame;         // 0 .. fps-1; at 0 or below the wide land broadphase runs
    float breakFactor;          // a link breaks at (parent + child density) * breakFactor
    uint8_t linkBreaking;       // links may break under load or separation
    int chipCount;                          // chips in use in `chips`
    Chip* chips[maxWorldChips];             // the model's chips in creation order
    Chip* savedChips[maxWorldChips];        // saved copy of each chip (made by the model copies), or null
    int armChipCount;                       // ARM chips of the model; bullets test chips only while non-zero
    int chipOrder[maxWorldChips];           // a permutation of 0..511: the order the step visits chips in
    int objectCount;                        // objects in use in `objects`
    Chip* objects[maxWorldObjects];         // free ball objects in creation order
    Chip* savedObjects[maxWorldObjects];    // their saved copies, or null
    // How many chips and objects the last copy into savedChips and
    // savedObjects took (the model code makes those copies). A copy back is
    // refused while the live counts differ: a chip or ball added since would
    // read a missing or stale saved copy. Removing the chips or the objects
    // forgets their copies (the count returns to 0).
    int savedChipCount = 0;
    int savedObjectCount = 0;
    LandCollisionMesh* land;    // collision form of the loaded land; null until one is loaded
    Chip* landBody;             // the land as a fixed body: the other body of every land contact
    Chip* chipStorage;          // maxWorldChips chip records, taken at construction; null if that failed
    // The link passes and integrations of a substep run on packed copies of
    // the chips, in lanes (link_waves.h), taken with the world and kept.
    // With packLinkStage clear, or without the packed copies (the world could
    // not have them), they run on the chip records one link and one chip at a
    // time, as every other caller of the solvers does; the results are the same.
    uint8_t packLinkStage = 1;
    PackedLinkPasses* packedLinkPasses;
    // Counts the changes of the trees made by attaching, cutting and pose
    // resets; the packed stage keeps its plans of the trees while it stands.
    uint32_t treeChanges = 0;

    PhysicsWorld(float frameTime, int substeps);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // A new frame time (the frame-rate menu); the substep time follows.
    void setFrameTime(float t);

    // A chip for the model, turned by its build angles in degrees, built in
    // the next record of the chip storage. Null when 512 chips exist or the
    // world has no chip storage; nothing changes then.
    Chip* addChip(int shape, uint8_t fixed, float sx, float sy, float sz, float ax, float ay, float az);

    // A free ball object at (0, 5, 0) with densityFactor times the usual
    // density. Null when 20 objects exist, when a size or the density factor
    // is not a finite number above 0, or when it cannot be allocated.
    Chip* addObject(int shape, uint8_t fixed, float sx, float sy, float sz, float densityFactor, float ax,
                    float ay, float az);

    // An empty land mesh of the given size and a fresh land body. The caller
    // has released and freed the previous mesh and fills this one itself.
    LandCollisionMesh* createLand(int vertexCount, int faceCount);

    // A land built whole from the loader's data. A land the mesh refuses
    // returns null and leaves the world's land and land body as they were;
    // an accepted one replaces (and frees) the previous mesh and land body.
    LandCollisionMesh* createLand(const LandMeshData& data);

    // Rebuilds a chip for a new shape, size and build angles (OPTION changes).
    void setChipShape(Chip* chip, int shape, uint8_t fixed, float sx, float sy, float sz, float ax, float ay,
                      float az);

    // Empties the chip table (the records stay with the world, to be built
    // again) and frees every saved copy; the visiting order of the emptied
    // slots returns to the identity.
    void removeAllChips();
    // Frees every object and its saved copy.
    void removeAllObjects();

    // One frame. With noChipFluidForces set the chips get no air or water
    // forces this frame (objects still do).
    void step(bool noChipFluidForces);

    // Links: attaching, cutting and poses (links.cpp).
    ChipLink* attachFreeHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                              const Vec3& axis, float brake);
    ChipLink* attachDrivenHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                                const Vec3& axis, float angle, float spring, float damper);
    ChipLink* attachWelded(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                           const Vec3& axis, float angle);
    void detachChip(Chip* chip);
    void resetTreePose(Chip* chip, Chip* root);

    // Link solvers and breaking (link_solver.cpp).
    void solveLinks(Chip* chip);
    float solvePointLink(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild);
    float solveFreeHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                         const Vec3& axis, float brake);
    float solveDrivenHinge(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                           const Vec3& axis, float angle, float spring, float damper);
    void solveWeldedLink(Chip* parent, const Vec3& anchorInParent, Chip* child, const Vec3& anchorInChild,
                         const Vec3& axis, float angle);
    void alignLinks(Chip* chip);
};

// The one world, created at start-up and deleted at the final clean-up.
extern PhysicsWorld* physicsWorld;

// The gate of the bullets-against-chips stage: a model without ARM chips is
// never hit, and one with them only once more than five seconds of its run
// have passed (more than 150 frames at 30 fps, 75 at 15).
bool bulletsMayHitChips(const PhysicsWorld& world);
