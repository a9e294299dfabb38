// The 512-chip mat of bench_physics_step, side by side with the same bodies
// in ODE (the Open Dynamics Engine, a general rigid-body library), as a
// yardstick for the speed of our step. ODE is linked into this benchmark
// only, never into the game, its libraries or its tests; CMake builds the
// benchmark only when it finds ODE (Debian: libode-dev; QV_ODE_REFERENCE=OFF
// leaves it out).
//
// The mat is built and put down on the generated land as bench_physics_step
// does. Then one ODE body per chip takes that chip's mass, inertia tensor
// (about its centre, in its body frame), position and orientation as our
// world worked them out; one ODE hinge per link sits at the link's anchor and
// axis (a driven hinge also holds its built angle, by a stop at both ends; a
// free hinge, the wheel's axle, turns freely); a panel is a box of its size,
// a disc a cylinder about its body y. The land's triangles are an ODE
// trimesh. Only chips against the land collide (our step never collides a
// model's chips with each other): the chips' hash space is collided with the
// land geom alone, at most 4 or 8 contacts per chip (the benchmark's
// argument), soft contacts with pyramid friction, mu the larger of the chip's
// grip and friction, bounce its restitution.
//
// Where the two do not model the same thing:
// - Debian's ODE is the double-precision build, slower than a float build of
//   it would be: the ratio favours us there.
// - A driven hinge is a rigid stop at its angle in ODE; ours is a soft
//   spring (with a damper) toward its angle.
// - ODE's bounce is the chip's restitution alone; ours multiplies it by the
//   land's.
// - The bench is for the mat, whose chips all have mass: a chip of no mass
//   (a cowl) would make a massless ODE body, so the run stops with an error
//   where it finds one.
//
// One frame in ODE is what one frame is for us: 10 substeps of (1/30)/10 s,
// each a collision pass and one dWorldQuickStep of 8 iterations, the contact
// joints emptied after. Both sides settle for 60 frames as the mat bench does,
// then blocks of 60 frames of ours and of ODE's alternate, three of each;
// each side keeps its fastest block.
//
// Counters: our_ms and ode_ms (mean frame) and ratio (ours over ODE's);
// ode_collide_ms and ode_solve_ms, ODE's frame split into its collision
// passes and its quick-steps (timed apart, after the blocks and after
// ode_in_place is counted); ode_contacts,
// ODE's contacts per substep, and our_contacts, our chips' contacts in the
// last substep of a frame; and the sanity of the ODE mat: ode_resting (bodies
// settled over the land, still), fell_through and exploded (which must be 0:
// the run is an error otherwise), ode_in_place (bodies that stayed within
// 0.5 m of their settled place while timed), and the mean height over the
// land of both mats' chips.
//
// On one core, the machine otherwise quiet:
//   taskset -c 3 build/release/bench_physics_reference

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "../tests/physics/generated_land.h"
#include "../tests/physics/generated_models.h"
#include "common/game_random.h"
#include "physics/chip.h"
#include "physics/fluid_forces.h"
#include "physics/land_mesh.h"
#include "physics/world.h"

namespace {

constexpr int settleFrames = 60;
constexpr int blockFrames = 60;
constexpr int blocks = 3;
constexpr float gravityY = -9.807f;

double secondsOf(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Our rotation rows are the body axes in world coordinates; ODE's matrix maps
// body to world with column vectors, so it is the transpose.
void toOdeRotation(const Mat4& rows, dMatrix3 r) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i * 4 + j] = rows.m[j * 4 + i];
        r[i * 4 + 3] = 0;
    }
}

Vec3 bodyToWorld(const Vec3& v, const Mat4& rows) {
    return Vec3(v.x * rows.m[0] + v.y * rows.m[4] + v.z * rows.m[8],
                v.x * rows.m[1] + v.y * rows.m[5] + v.z * rows.m[9],
                v.x * rows.m[2] + v.y * rows.m[6] + v.z * rows.m[10]);
}

struct OdeMat {
    dWorldID world = nullptr;
    dSpaceID chipSpace = nullptr;
    dJointGroupID contactGroup = nullptr;
    dTriMeshDataID landData = nullptr;
    dGeomID land = nullptr;
    std::vector<dBodyID> bodies;  // one per chip, in chip order
    std::vector<float> mu;        // per chip
    std::vector<float> bounce;    // per chip
    LandMeshData landMesh;        // ODE's trimesh reads these arrays in place
    int maxContacts = 6;
    long long contacts = 0;       // made since the count was last cleared

    ~OdeMat() {
        if (contactGroup) dJointGroupDestroy(contactGroup);
        if (land) dGeomDestroy(land);
        if (landData) dGeomTriMeshDataDestroy(landData);
        if (chipSpace) dSpaceDestroy(chipSpace);  // destroys the chips' geoms with it
        if (world) dWorldDestroy(world);          // and the bodies and joints
    }
};

void nearLand(void* data, dGeomID a, dGeomID b) {
    OdeMat& ode = *static_cast<OdeMat*>(data);
    dGeomID chip = a == ode.land ? b : a;
    dBodyID body = dGeomGetBody(chip);
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(dGeomGetData(chip)));
    dContact contact[8];
    const int n = dCollide(chip, ode.land, std::min(ode.maxContacts, 8), &contact[0].geom, sizeof(dContact));
    ode.contacts += n;
    for (int k = 0; k < n; ++k) {
        dSurfaceParameters& s = contact[k].surface;
        s.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM | dContactBounce;
        s.mu = ode.mu[static_cast<size_t>(i)];
        s.bounce = ode.bounce[static_cast<size_t>(i)];
        s.bounce_vel = 0.1;
        s.soft_erp = 0.2;
        s.soft_cfm = 1e-4;
        dJointID j = dJointCreateContact(ode.world, ode.contactGroup, &contact[k]);
        dJointAttach(j, body, nullptr);
    }
}

// The ODE copy of the chips of `world` as they stand (put down, not yet stepped).
std::unique_ptr<OdeMat> odeMatOf(const PhysicsWorld& world, int maxContacts) {
    auto ode = std::make_unique<OdeMat>();
    ode->maxContacts = maxContacts;
    ode->world = dWorldCreate();
    dWorldSetGravity(ode->world, 0, gravityY, 0);
    dWorldSetQuickStepNumIterations(ode->world, linkIterationSetting);
    dWorldSetContactSurfaceLayer(ode->world, 0.001);
    ode->chipSpace = dHashSpaceCreate(nullptr);
    ode->contactGroup = dJointGroupCreate(0);

    ode->landMesh = generated_land::makeLand();
    const LandMeshData& m = ode->landMesh;
    static_assert(sizeof(Vec3) == 3 * sizeof(float) && sizeof(dTriIndex) == sizeof(uint32_t));
    ode->landData = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(ode->landData, m.positions.data(), sizeof(Vec3), static_cast<int>(m.positions.size()),
                                m.triangles.data(), static_cast<int>(3 * m.triangles.size()), sizeof(LandTriangle));
    ode->land = dCreateTriMesh(nullptr, ode->landData, nullptr, nullptr, nullptr);

    for (int i = 0; i < world.chipCount; ++i) {
        const Chip& c = *world.chips[i];
        dBodyID b = dBodyCreate(ode->world);
        dMass mass;
        const float* in = c.bodyInertia.m;
        dMassSetParameters(&mass, c.mass, 0, 0, 0, in[0], in[4], in[8], in[1], in[2], in[5]);
        dBodySetMass(b, &mass);
        dBodySetPosition(b, c.position.x, c.position.y, c.position.z);
        dMatrix3 r;
        toOdeRotation(c.orientation, r);
        dBodySetRotation(b, r);
        dBodySetLinearVel(b, c.velocity.x, c.velocity.y, c.velocity.z);
        dBodySetAngularVel(b, c.angularVelocity.x, c.angularVelocity.y, c.angularVelocity.z);
        ode->bodies.push_back(b);
        ode->mu.push_back(std::max(c.surfaceCoefficients[1], c.surfaceCoefficients[2]));
        ode->bounce.push_back(c.surfaceCoefficients[0]);

        if (c.meshKind == cowlMeshKind || c.ghost) continue;
        dGeomID g = nullptr;
        dMatrix3 shapeTurn;  // the shape's own turn in the body frame
        toOdeRotation(c.initialRotation, shapeTurn);
        if (c.shape == ChipShape::panel) {
            g = dCreateBox(ode->chipSpace, c.size.x, c.size.y, c.size.z);
        } else if (c.shape == ChipShape::disc) {
            // ODE's cylinder lies along its z; ours along the shape's y.
            g = dCreateCylinder(ode->chipSpace, 0.5 * c.size.x, c.size.y);
            dMatrix3 zToY = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0};
            dMatrix3 turn;
            dMultiply0_333(turn, shapeTurn, zToY);
            for (int k = 0; k < 3; ++k) turn[k * 4 + 3] = 0;
            std::copy(turn, turn + 12, shapeTurn);
        } else {
            continue;
        }
        dGeomSetBody(g, b);
        dGeomSetOffsetRotation(g, shapeTurn);
        dGeomSetData(g, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }

    for (int i = 0; i < world.chipCount; ++i) {
        const Chip& parent = *world.chips[i];
        for (int s = 0; s < parent.linkCount; ++s) {
            const ChipLink& link = parent.links[s];
            if (!link.child) continue;
            dBodyID pb = ode->bodies[static_cast<size_t>(i)];
            dBodyID cb = ode->bodies[static_cast<size_t>(link.child->index)];
            const Vec3 anchor = transformPoint(link.anchorInParent, parent.worldMatrix);
            const Vec3 axis = bodyToWorld(link.axis, parent.orientation);
            dJointID j = nullptr;
            if (link.kind == ChipLinkKind::point) {
                j = dJointCreateBall(ode->world, nullptr);
                dJointAttach(j, pb, cb);
                dJointSetBallAnchor(j, anchor.x, anchor.y, anchor.z);
            } else if (link.kind == ChipLinkKind::welded) {
                j = dJointCreateFixed(ode->world, nullptr);
                dJointAttach(j, pb, cb);
                dJointSetFixed(j);
            } else {
                j = dJointCreateHinge(ode->world, nullptr);
                dJointAttach(j, pb, cb);
                dJointSetHingeAnchor(j, anchor.x, anchor.y, anchor.z);
                dJointSetHingeAxis(j, axis.x, axis.y, axis.z);
                // The model stands in its built pose, so a driven hinge's
                // target is ODE's angle 0; a stop at both ends holds it there.
                if (link.kind == ChipLinkKind::drivenHinge) {
                    dJointSetHingeParam(j, dParamLoStop, 0);
                    dJointSetHingeParam(j, dParamHiStop, 0);
                }
            }
        }
    }
    return ode;
}

void odeFrame(OdeMat& ode) {
    const double dt = 1.0 / 30.0 / substepSetting;
    for (int s = 0; s < substepSetting; ++s) {
        dSpaceCollide2(ode.land, reinterpret_cast<dGeomID>(ode.chipSpace), &ode, &nearLand);
        dWorldQuickStep(ode.world, dt);
        dJointGroupEmpty(ode.contactGroup);
    }
}

// A frame as odeFrame, the time of its collision passes (with the contact
// joints they make) added to `collide` and of its quick-steps to `solve`.
void odeFrameSplit(OdeMat& ode, double& collide, double& solve) {
    const double dt = 1.0 / 30.0 / substepSetting;
    for (int s = 0; s < substepSetting; ++s) {
        const auto start = std::chrono::steady_clock::now();
        dSpaceCollide2(ode.land, reinterpret_cast<dGeomID>(ode.chipSpace), &ode, &nearLand);
        const auto collided = std::chrono::steady_clock::now();
        dWorldQuickStep(ode.world, dt);
        dJointGroupEmpty(ode.contactGroup);
        const auto stepped = std::chrono::steady_clock::now();
        collide += secondsOf(collided - start);
        solve += secondsOf(stepped - collided);
    }
}

double timeBlock(void (*frame)(void*), void* what) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < blockFrames; ++f) frame(what);
    return secondsOf(std::chrono::steady_clock::now() - start) / blockFrames;
}

void ourFrame(void* w) {
    PhysicsWorld& world = *static_cast<PhysicsWorld*>(w);
    world.step(false);
    benchmark::DoNotOptimize(world.chips[0]->position);
}

void odeFrameOf(void* o) {
    OdeMat& ode = *static_cast<OdeMat*>(o);
    odeFrame(ode);
    benchmark::DoNotOptimize(dBodyGetPosition(ode.bodies[0])[1]);
}

void BM_MatAgainstOde(benchmark::State& state) {
    static bool odeReady = false;
    if (!odeReady) {
        dInitODE2(0);
        dAllocateODEDataForThread(dAllocateMaskAll);
        odeReady = true;
    }
    const int maxContacts = static_cast<int>(state.range(0));

    auto ours = std::make_unique<PhysicsWorld>(1.0f / 30.0f, substepSetting);
    PhysicsWorld& world = *ours;
    physicsWorld = &world;
    world.createLand(generated_land::makeLand());
    generated_models::buildMat(world);
    generated_models::putDown(world, generated_land::plainX, generated_land::plainZ);
    readAirResistanceRule = nullptr;
    gameSrand(0);
    for (int i = 0; i < world.chipCount; ++i) {
        if (!(world.chips[i]->mass > 0.0f)) {
            state.SkipWithError("a chip without mass has no ODE body");
            physicsWorld = nullptr;
            return;
        }
    }
    std::unique_ptr<OdeMat> ode = odeMatOf(world, maxContacts);

    for (int f = 0; f < settleFrames; ++f) world.step(false);
    for (int f = 0; f < settleFrames; ++f) odeFrame(*ode);

    // The ODE mat must rest on the land as ours does.
    const size_t n = ode->bodies.size();
    std::vector<Vec3> settled(n);
    int resting = 0, fellThrough = 0, exploded = 0;
    double odeHeight = 0, ourHeight = 0;
    for (size_t i = 0; i < n; ++i) {
        const dReal* p = dBodyGetPosition(ode->bodies[i]);
        const dReal* v = dBodyGetLinearVel(ode->bodies[i]);
        settled[i] = Vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
        const float over = settled[i].y - generated_land::heightAt(settled[i].x, settled[i].z);
        const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        odeHeight += over;
        const Vec3 q = world.chips[i]->position;
        ourHeight += q.y - generated_land::heightAt(q.x, q.z);
        if (!std::isfinite(over) || !std::isfinite(speed) || speed > 5.0)
            ++exploded;
        else if (over < -0.1f)
            ++fellThrough;
        else if (over < 1.0f && speed < 0.5)
            ++resting;
    }
    if (exploded > 0 || fellThrough > 0) state.SkipWithError("the ODE mat did not settle on the land");

    double ourBest = 1e30, odeBest = 1e30;
    long long odeContacts = 0, ourContacts = 0;
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            physicsWorld = &world;
            ourBest = std::min(ourBest, timeBlock(&ourFrame, &world));
            ode->contacts = 0;
            odeBest = std::min(odeBest, timeBlock(&odeFrameOf, ode.get()));
            odeContacts += ode->contacts;
            for (int i = 0; i < world.chipCount; ++i) ourContacts += world.chips[i]->contactCount;
        }
    }

    // Counted before the split block below moves the bodies on.
    int inPlace = 0;
    for (size_t i = 0; i < n; ++i) {
        const dReal* p = dBodyGetPosition(ode->bodies[i]);
        const Vec3 d = Vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])) - settled[i];
        if (d.length() <= 0.5f) ++inPlace;
    }

    // Where ODE's time goes, in a block of its own outside the timing.
    double collide = 0, solve = 0;
    for (int f = 0; f < blockFrames; ++f) odeFrameSplit(*ode, collide, solve);

    state.counters["our_ms"] = ourBest * 1e3;
    state.counters["ode_ms"] = odeBest * 1e3;
    state.counters["ratio"] = ourBest / odeBest;
    state.counters["ode_collide_ms"] = collide * 1e3 / blockFrames;
    state.counters["ode_solve_ms"] = solve * 1e3 / blockFrames;
    state.counters["ode_contacts"] = static_cast<double>(odeContacts) / (blocks * blockFrames * substepSetting);
    state.counters["our_contacts"] = static_cast<double>(ourContacts) / blocks;
    state.counters["ode_bodies"] = static_cast<double>(n);
    state.counters["ode_resting"] = resting;
    state.counters["fell_through"] = fellThrough;
    state.counters["exploded"] = exploded;
    state.counters["ode_in_place"] = inPlace;
    state.counters["ode_height"] = odeHeight / static_cast<double>(n);
    state.counters["our_height"] = ourHeight / static_cast<double>(n);

    ode.reset();
    physicsWorld = nullptr;
}
// The argument is ODE's most contacts per chip and land.
BENCHMARK(BM_MatAgainstOde)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
