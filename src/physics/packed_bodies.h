#pragma once
// The link passes' and integrations' own copy of the chips' motion.
//
// A chip record is some 8 kB: its contact list, point sets and link slots
// come first, and what a link pass reads of it is spread over several cache
// lines among them. For the eight link passes and integrations of a substep
// the step therefore copies each chip's motion into a PackedBody (the same
// index as in the world's chip list), works on those, and copies the result
// back before the next stage reads the chips (PackedLinkPasses, link_waves.h).
//
// A PackedBody keeps every vector as a row of four floats, so that four
// bodies' rows turn into four lanes of each component with one transpose
// (lanes.h). Only the values copied in are meaningful; the spare fourth
// floats hold the few scalars the solvers need beside the vectors. The
// preparations of joints and hinges (motion_math.h) are kept in rows of four
// too, between the two parts of a pass.

#include "physics/motion_math.h"

struct Chip;

struct alignas(16) PackedBody {
    float position[4];         // w: inverse mass
    float velocity[4];         // w: mass
    float angularVelocity[4];  // w: the speed above which the integration clips
    float momentum[4];         // w: inverse mass again, for the passes' second part
    float angularMomentum[4];  // w: the smoothed load of the link that holds the chip
    float frameImpulse[4];
    float frameAngularImpulse[4];
    float orientation[16];          // the whole Mat4
    float worldInverseInertia[12];  // three rows of three, each padded to four
    float worldInertia[12];
    float bodyInverseInertia[12];
    float quat[4];
    float previousVelocity[4];
    float previousAngularVelocity[4];
};

// JointPrep as rows: lever in the parent and qxx, lever in the child and
// qxy, storedHalf and qxz, pull and qyy, then qyz and qzz.
struct alignas(16) PackedJointPrep {
    float rows[5][4];
};
// HingePrep as a row: the axis (or the weights) and the impulse.
struct alignas(16) PackedHingePrep {
    float row[4];
};

// A body at rest at the origin, unturned, of unit mass and inertia: what the
// unused lanes of a partly filled group read.
PackedBody stillPackedBody();

// Chip to PackedBody: everything the passes read.
void packChip(const Chip& chip, PackedBody& body);
// PackedBody to chip, with what the passes may have changed: the momenta and
// frame sums always; what an integration derives where the chip was
// integrated; and where a weld placed it, what Chip::updateDerivedState
// derives after a weld (a COWL's position, velocity and orientation with it).
void unpackChip(const PackedBody& body, bool integrated, bool welded, Chip& chip);

// The float form of the solvers and the integrator on one packed body: what
// a pass's first part reads, what its second part reads, or all of it.
MotionBody<float> poseMotionOf(const PackedBody& body);
MotionBody<float> momentumMotionOf(const PackedBody& body);
MotionBody<float> motionOf(const PackedBody& body);
// Back: the momenta, frame sums and link load (what a link solve changes),
// or all an integration changes.
void storeLinkMotion(const MotionBody<float>& motion, PackedBody& body);
void storeIntegratedMotion(const MotionBody<float>& motion, PackedBody& body);
JointPrep<float> jointPrepOf(const PackedJointPrep& prep);
void storeJointPrep(const JointPrep<float>& prep, PackedJointPrep& out);
HingePrep<float> hingePrepOf(const PackedHingePrep& prep);
void storeHingePrep(const HingePrep<float>& prep, PackedHingePrep& out);

#if defined(QV_SSE_LANES)
// The same for four bodies (or preparations) in lanes: lane i is item i, and
// stores write all four (the unused lanes of a partly filled group load the
// still body and store into one kept for the purpose). The pose form loads
// the mass and world inertia only when asked (a driven hinge needs them);
// the momentum form the inverse inertia, which the pose form loads too.
void loadPoseMotion(PackedBody* const bodies[laneCount], bool withInertia, MotionBody<Lanes>& motion);
void loadMomentumMotion(PackedBody* const bodies[laneCount], bool withInverseInertia, MotionBody<Lanes>& motion);
void storeLinkMotion(const MotionBody<Lanes>& motion, PackedBody* const bodies[laneCount]);
// The integration's load leaves the world inertia to loadWorldInertia (it
// is read only where a turn is held); its store writes the momenta only
// where a limit changed them, and the previous velocities only when asked
// (only the stage's last integration leaves them for the chips).
void loadIntegrationMotion(PackedBody* const bodies[laneCount], MotionBody<Lanes>& motion);
void loadWorldInertia(PackedBody* const bodies[laneCount], MotionBody<Lanes>& motion);
void storeIntegratedMotion(const MotionBody<Lanes>& motion, PackedBody* const bodies[laneCount], bool momenta,
                           bool previousVelocities);
JointPrep<Lanes> loadJointPreps(const PackedJointPrep* const preps[laneCount]);
void storeJointPreps(const JointPrep<Lanes>& prep, PackedJointPrep out[laneCount]);
HingePrep<Lanes> loadHingePreps(const PackedHingePrep* const preps[laneCount]);
void storeHingePreps(const HingePrep<Lanes>& prep, PackedHingePrep out[laneCount]);
#endif

// A chip's own motion for the solvers' and the integrator's entry points
// that work on chips (link_solver.cpp, Chip::integrate), and back.
MotionBody<float> motionOf(const Chip& chip);
void storeLinkMotion(const MotionBody<float>& motion, Chip& chip);
void storeIntegratedMotion(const MotionBody<float>& motion, Chip& chip);
