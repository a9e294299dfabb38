#pragma once
// The chip: the one solid body of the simulation. A model is a tree of chips
// (its root is the core chip; each chip carries up to 12 child links); the
// free ball objects and the fixed body that stands for the land are chips too.
//
// The record is one fixed block with every array inline (contacts, point
// sets, link slots): a chip never allocates, and it never moves once the world
// has created it, because variable bindings, links and contacts keep raw
// pointers into chips. It is plain data, so a saved copy is a plain copy.
// The fields keep the order the rest of the program knows them in; the
// behaviour of the step's stages (detection, response, fluid forces,
// integration, links) lives in those stages' own files.

#include <cstdint>

#include "physics/math3d.h"

struct Chip;
struct PhysicsWorld;

// Body shapes, the value of Chip::shape.
namespace ChipShape {
inline constexpr int land = -1;  // the fixed land body: no mass properties, no points
inline constexpr int panel = 0;  // flat box whose collision points lie in its middle plane
inline constexpr int disc = 1;   // cylinder of radius sx/2 and thickness sy about body y
inline constexpr int ball = 3;   // ellipsoid with semi-axes sx/2, sy/2, sz/2
}  // namespace ChipShape

// Chip type codes, the value of Chip::type. They come from the model file's
// chip keywords, travel in network records and are what scripts read back.
namespace ChipType {
inline constexpr int core = 0;
inline constexpr int chip = 1;
inline constexpr int rudder = 2;
inline constexpr int wheelHolder = 3;  // the hidden chip between a wheel and its parent
inline constexpr int wheel = 4;
inline constexpr int rlw = 5;
inline constexpr int trim = 6;
inline constexpr int jet = 7;
inline constexpr int weight = 8;
inline constexpr int cowl = 9;
inline constexpr int arm = 10;
inline constexpr int ball = 31;  // a free ball object
inline constexpr int frame = 33;
inline constexpr int rudderF = 34;
inline constexpr int trimF = 35;
}  // namespace ChipType

// How a link holds its child, the value of ChipLink::kind.
namespace ChipLinkKind {
inline constexpr int point = 0;        // ball joint
inline constexpr int freeHinge = 1;    // turns freely about its axis, against a brake
inline constexpr int drivenHinge = 2;  // spring and damper towards a target angle
inline constexpr int welded = 3;       // carried rigidly at a fixed angle
}  // namespace ChipLinkKind

// The mesh kind of a COWL: drawn, but skipped by every physics stage.
inline constexpr int cowlMeshKind = 23;

inline constexpr int maxChipPoints = 64;
inline constexpr int maxChipContacts = 50;
inline constexpr int maxChipLinks = 12;
inline constexpr int chipNameLength = 64;

// A set of body-frame points. Assigning one set to another copies the count
// with the points, which is how the builders and the pose reset swap them.
struct ChipPointSet {
    int count = 0;
    Vec3 points[maxChipPoints];
};

// One contact of a chip in the current substep; the list is rebuilt every
// substep. Detection fills the geometry, the response records its impulses.
struct Contact {
    int pointIndex = 0;        // index into contactPoints, or -1 (disc rim, ball surface, mirrored entry)
    Vec3 point;                // world position of the contact
    Vec3 normal;               // unit, from the other body towards this one
    float depth = 0;           // penetration, <= 0
    float frictionFactor = 0;  // the land face's friction factor (land contacts)
    float gripFactor = 0;      // the land face's grip factor (land contacts)
    float wheelDrag = 0;       // the land face's wheel drag (disc-rim and ball land contacts)
    Chip* other = nullptr;     // the other body; the world's land body for land contacts
    Vec3 frictionImpulse;      // recorded by the response, for display
    Vec3 normalImpulse;        // recorded by the response, for display
};

// What the driven-hinge solver works out from a link's own settings alone
// (trigonometry, a turn, the gains' divisions), kept with the settings it was
// worked out for. The solver compares those bit for bit with the link's (and
// the frame rate) on every solve and works the values out afresh when any
// differs, so the cache never changes a result: scripts and variables may
// set the angle, spring and damper at will.
struct DrivenHingeTarget {
    uint8_t known = 0;       // 0 until the first solve
    Vec3 axis;               // the link's axis and angle the values below are for
    float angle = 0;
    Vec3 reference;          // a body vector across the axis
    Vec3 targetReference;    // where the child's reference lies at the target angle, child's frame
    uint8_t gainsKnown = 0;  // 0 until the first solve
    float spring = 0;        // the link's spring and damper and the frame rate the gains are for
    float damper = 0;
    int frameRate = 0;
    float springGain = 0;    // drivenHingeGains(spring, damper).spring
    float damperGain = 0;    // drivenHingeGains(spring, damper).damper
};

// The joint between a parent and one child: one of the parent's 12 slots.
// A slot keeps its number for life, and remembers the child it lost when the
// link was cut, so that a pose reset can put the child back.
struct ChipLink {
    int kind = ChipLinkKind::point;  // a ChipLinkKind value
    int slot = 0;                    // this slot's own number in the parent (0..11)
    Chip* child = nullptr;           // null while the slot is empty or its child is cut off
    Chip* lostChild = nullptr;       // the child that was cut off from this slot
    Vec3 anchorInParent;             // joint point in the parent's body frame
    Vec3 anchorInChild;              // the same point in the child's body frame
    Vec3 axis;                       // unit hinge axis, the same vector in both body frames
    float angle = 0;                 // degrees: driven target, weld angle, built pose
    float spring = 0;
    float damper = 0;
    float brake = 0;
    float breakLoad = 0;       // load at which the link breaks
    float lastSeparation = 0;  // anchor separation at the previous alignment
    DrivenHingeTarget target;  // the driven-hinge solver's own cache
};

struct Chip {
    // Identity and shape.
    int shape = 0;                    // a ChipShape value
    int crushed = 0;                  // 1 once bullets destroyed it; 0 after a reset
    int index = 0;                    // slot in the world's chip list (or object list)
    int type = 0;                     // a ChipType value
    Vec3 size;                        // sx, sy, sz in metres
    ChipPointSet collisionPoints;     // all points of the shape, body frame
    ChipPointSet contactPoints;       // the points contact detection tests
    // contactPoints as the model builder left them. A chip made outside the
    // model reader and chip factory must fill it, or its first pose reset
    // (which copies it back onto a chip with links) leaves no contact points.
    ChipPointSet builtContactPoints;
    Mat4 initialRotation;             // the shape's fixed turn inside the body frame

    // Contacts of the current substep.
    int contactCount = 0;
    Contact contacts[maxChipContacts];

    uint8_t fixed = 0;  // no gravity, fluid force or contact response; immovable to the other body
    int ghost = 0;      // takes part in no collision
    PhysicsWorld* world = nullptr;

    // Motion state. Velocities follow from the momenta at each integration.
    Vec3 position;  // the body origin, which is the centre of mass
    Vec3 previousPosition;
    Mat4 orientation;            // rotation only; its rows are the body axes in world coordinates
    Mat4 orientationTransposed;  // world to body
    Quat orientationQuat;
    Vec3 momentum;
    Vec3 angularMomentum;      // world axes
    Vec3 frameImpulse;         // linear impulses applied since the frame began
    Vec3 frameAngularImpulse;  // angular impulses applied since the frame began
    Vec3 velocity;
    Vec3 previousVelocity;
    Vec3 angularVelocity;  // world axes
    Vec3 previousAngularVelocity;

    // Material and mass.
    float surfaceCoefficients[5]{};  // restitution, grip, friction, unused, fluid factor
    float density = 0;               // kg/m^3
    float volume = 0;
    float mass = 0;
    float inverseMass = 0;
    Mat3 worldInertia;
    Mat3 bodyInertia;
    Mat3 worldInverseInertia;
    Mat3 bodyInverseInertia;
    Mat4 worldMatrix;  // orientation * T(position): the draw matrix
    float radius = 0;  // bounding radius about the body origin

    // Pushes, and the aggregates of the whole tree kept on its root.
    Vec3 contactPush;               // this substep's push-out from the contacts
    Vec3 modelPush;                 // root: per axis the largest contactPush of its chips
    float modelRadius = 0;          // root: largest chip distance from the root plus that chip's radius
    float modelMass = 0;            // root: total mass of the tree
    Vec3 modelMeanPosition;         // root: unweighted mean of the chip positions
    Vec3 modelCentreOfMass;         // root: mass-weighted centre
    int modelChipCount = 0;         // root: chips in the tree
    int modelCowlCount = 0;         // root: chips of the tree drawn as a COWL
    int modelContactCount = 0;      // root: detection calls that found contacts this substep
    float peakContactImpulse = 0;   // root: largest contact impulse this frame
    Vec3 fluidForce;                // air and water impulse of the latest substep

    // Damage, arms and links.
    int detachState = 0;  // how it was cut off: 0 split, 1 bye, 2 broken or shot off
    float energy = 0;     // hit points
    float armCharge = 0;
    float armMaxCharge = 0;
    float linkLoad = 0;           // smoothed load of the link that holds this chip
    Chip* root = nullptr;         // top chip of the tree (itself for a root)
    Chip* parent = nullptr;       // null for a root
    ChipLink* ownLink = nullptr;  // the parent's slot that holds this chip
    int linkCount = 0;            // slots in use; never goes down while the model lives
    ChipLink links[maxChipLinks];
    int occupiedSides = 0;  // sides that carry children: N 1, E 2, W 4, S 8

    // What the model file and the scripts set.
    char name[chipNameLength]{};
    float power = 0;
    float initialPower = 0;   // POWER as the file gave it; a pose reset restores it
    float detachedPower = 0;  // POWER frozen when the chip was cut off
    int hitCounts[4]{};       // this frame's hits: land, ball objects, chips, bullets
    int meshKind = 0;         // mesh slot that draws it; cowlMeshKind for a COWL
    int noShadow = 0;
    int dir = 0;
    int undirected = 0;  // 1 for a chip the model file gave no direction letter
    float option = 0;  // a whole number from the model file, compared as a float
    float color = 0;   // 0xRRGGBB as a number
    float effect = 0;
    float user2 = 0;
    float user1 = 0;

    // A chip at rest at the origin, with the mass properties of its shape and
    // size at the default density. The creator then sets index, world, type
    // and the build rotation.
    Chip(int shape, uint8_t fixed, float sx, float sy, float sz);

    // Volume, mass, inertia and its inverse, radius and collision points from
    // shape, size and density.
    void computeMassProperties();
    // Rebuilds what follows from position and orientation; clears the contacts.
    void updateDerivedState();
    // The rest state: at the origin, unturned, still, full energy, no charge.
    void reset();

    // Impulse (world) applied at a world point.
    void addImpulseAt(const Vec3& impulse, const Vec3& point);
    // Impulse (world) applied with the lever from the centre of mass given.
    void addImpulseWithLever(const Vec3& impulse, const Vec3& lever);
    // Force (world) at a world point, acting for one substep of the world.
    void addForceAt(const Vec3& force, const Vec3& point);
    // Torque in world axes, acting for one substep.
    void addTorque(const Vec3& torque);
    // Torque in body axes, acting for one substep.
    void addLocalTorque(const Vec3& torque);
    // The symmetric matrix that maps an impulse at the lever to the change of
    // velocity of the body point there, whole or by its six distinct entries.
    Mat3 responseMatrix(const Vec3& lever) const;
    SymmetricMat3 responseTerms(const Vec3& lever) const;

    // Tree walks: this chip, then every child of its link slots in slot order.
    void addMassToRoot();
    void syncPreviousPositions();
    void zeroMotion();
    Vec3 sumPositions(int& count, int& cowlCount) const;
    Vec3 sumMassMoments(int& count) const;
    float treeRadius(float r) const;
    void rotateTree(Mat3 rotation, Vec3 pivot);
    void translateTree(Vec3 offset);

    // Tree bookkeeping (links.cpp).
    void computeModelAggregates();
    void setRootOfTree(Chip* newRoot);
    void setTreeOrientation(Mat3 target, Vec3 pivot);

    // The step's stages on one body.
    void detectCollisions(Chip* other);  // contact_detection.cpp
    void resolveContacts();              // contact_response.cpp
    void applyFluidForces();             // fluid_forces.cpp
    void integrate();                    // world_step.cpp
};

// These run for every contact, every gravity and fluid impulse and several
// times per link and link pass, so they are inline.

inline void Chip::addImpulseAt(const Vec3& impulse, const Vec3& point) {
    const Vec3 angular = Vec3::cross(point - position, impulse);
    momentum += impulse;
    angularMomentum += angular;
    frameImpulse += impulse;
    frameAngularImpulse += angular;
}

inline void Chip::addImpulseWithLever(const Vec3& impulse, const Vec3& lever) {
    const Vec3 angular = Vec3::cross(lever, impulse);
    momentum += impulse;
    angularMomentum += angular;
    frameImpulse += impulse;
    frameAngularImpulse += angular;
}

inline SymmetricMat3 Chip::responseTerms(const Vec3& lever) const {
    // K = (1/m) E - [r]x I^-1 [r]x. The inverse inertia is symmetric, so only
    // its upper triangle is read, and so is K: it is written mirrored.
    const float x = lever.x, y = lever.y, z = lever.z;
    const float* w = worldInverseInertia.m;
    const float a00 = w[0], a01 = w[1], a02 = w[2], a11 = w[4], a12 = w[5], a22 = w[8];

    // T = I^-1 [r]x, the columns of [r]x being (0, z, -y), (-z, 0, x),
    // (y, -x, 0); S below needs every entry of T but t00. Named scalars rather
    // than arrays keep them in registers.
    const float t01 = a02 * x - a00 * z;
    const float t02 = a00 * y - a01 * x;
    const float t10 = a11 * z - a12 * y;
    const float t11 = a12 * x - a01 * z;
    const float t12 = a01 * y - a11 * x;
    const float t20 = a12 * z - a22 * y;
    const float t21 = a22 * x - a02 * z;
    const float t22 = a02 * y - a12 * x;
    // S = [r]x T, only the upper triangle; rows of [r]x are (0, -z, y), (z, 0, -x), (-y, x, 0).
    const float s00 = y * t20 - z * t10;
    const float s01 = y * t21 - z * t11;
    const float s02 = y * t22 - z * t12;
    const float s11 = z * t01 - x * t21;
    const float s12 = z * t02 - x * t22;
    const float s22 = x * t12 - y * t02;

    const float im = inverseMass;
    SymmetricMat3 k;
    k.xx = im - s00;
    k.xy = -s01;
    k.xz = -s02;
    k.yy = im - s11;
    k.yz = -s12;
    k.zz = im - s22;
    return k;
}

inline Mat3 Chip::responseMatrix(const Vec3& lever) const { return responseTerms(lever).toMat3(); }

// The chip's heading in radians about the vertical: the turn about (0, 1, 0)
// that carries (0, 0, 1) into the chip's z axis with its vertical part
// removed, positive towards +x. A model reset at this heading faces the way
// the chip faces now; the scripts read it as the chip's y angle. 0 for a z
// axis that points straight up or down.
float chipHeading(const Chip& chip);
