#include "script/lua_api_add_chip.h"

#include <cstring>

#include "model/chip_factory.h"
#include "physics/chip.h"
#include "physics/world.h"
#include "script/lua_api_args.h"

namespace {

// A side as the model reader builds a chip written with that side: the
// direction code, the parent's side bit, both anchors, the hinge axis along
// the side, the outward axis and the six contact points a panel keeps.
struct Side {
    int dir;
    int sideBit;
    Vec3 anchorInParent;
    Vec3 anchorInChild;
    Vec3 sideAxis;
    Vec3 outward;
    int keptPoints[6];
};

const Side north{ChipDir::north, 1, {0, 0, -0.3f}, {0, 0, 0.3f}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 2, 5, 6, 8}};
const Side east{ChipDir::east, 2, {-0.3f, 0, 0}, {0.3f, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 1, 3, 6, 7, 8}};
const Side west{ChipDir::west, 4, {0.3f, 0, 0}, {-0.3f, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 3, 1, 4, 5, 8}};
const Side south{ChipDir::south, 8, {0, 0, 0.3f}, {0, 0, -0.3f}, {1, 0, 0}, {0, 0, -1}, {3, 2, 0, 4, 7, 8}};

const Side& sideOf(const char* text) {
    if (text && std::strcmp(text, "N") == 0) return north;
    if (text && std::strcmp(text, "E") == 0) return east;
    if (text && std::strcmp(text, "W") == 0) return west;
    return south;
}

enum class Hinge { side, vertical, outward, welded, wheel };

struct AddedType {
    const char* name;
    int type;  // the chip's type; the wheel's for a WHEEL or RLW
    Hinge hinge;
};

const AddedType addedTypes[] = {
    {"CHIP", ChipType::chip, Hinge::side},          {"FRAME", ChipType::frame, Hinge::side},
    {"WEIGHT", ChipType::weight, Hinge::side},      {"COWL", ChipType::cowl, Hinge::welded},
    {"RUDDER", ChipType::rudder, Hinge::vertical},  {"RUDDERF", ChipType::rudderF, Hinge::vertical},
    {"TRIM", ChipType::trim, Hinge::outward},       {"TRIMF", ChipType::trimF, Hinge::outward},
    {"JET", ChipType::jet, Hinge::side},            {"ARM", ChipType::arm, Hinge::side},
    {"WHEEL", ChipType::wheel, Hinge::wheel},       {"RLW", ChipType::rlw, Hinge::wheel},
};

const AddedType* addedTypeOf(const char* text) {
    if (!text) return nullptr;
    for (const AddedType& t : addedTypes) {
        if (std::strcmp(text, t.name) == 0) return &t;
    }
    return nullptr;
}

bool isPanel(int type) {
    return type == ChipType::chip || type == ChipType::frame || type == ChipType::weight || type == ChipType::cowl;
}

// A panel tests the six points away from the edge it hangs by; every other
// chip tests all of its points.
void fillContactPoints(Chip& chip, const Side& side) {
    if (isPanel(chip.type)) {
        ChipPointSet kept;
        for (int k = 0; k < 6; ++k) kept.points[k] = chip.collisionPoints.points[side.keptPoints[k]];
        kept.count = 6;
        chip.contactPoints = kept;
    } else {
        chip.contactPoints = chip.collisionPoints;
    }
    chip.builtContactPoints = chip.contactPoints;
}

// Makes the next chip of the table; the caller has checked the room.
Chip* makeChip(int type, const Side& side) {
    Chip* chip = createChip(type, side.dir);
    if (!chip) return nullptr;
    fillContactPoints(*chip, side);
    ++chipTableCount;
    return chip;
}

// The whole model back into its built pose, so a new chip stands in place
// at once.
void reposeModel(PhysicsWorld& world) {
    if (Chip* core = chipTable[0]) world.resetTreePose(core, core);
}

}  // namespace

int addChipByScript(int parentIndex, const char* typeText, const char* sideText, float angle) {
    if (!physicsWorld || parentIndex < 0 || parentIndex >= chipTableCount || parentIndex >= chipTableCapacity) {
        return -1;
    }
    Chip* parent = chipTable[parentIndex];
    if (!parent) return -1;
    PhysicsWorld& world = *physicsWorld;
    const AddedType* added = addedTypeOf(typeText);
    if (!added) {
        // A type that names no chip adds nothing, yet the model still goes
        // back into its built pose, as after any addition.
        reposeModel(world);
        return chipTableCount - 1;
    }
    // What the model reader refuses: under a COWL only another COWL (a
    // weightless shell carries nothing that has mass).
    if (parent->type == ChipType::cowl && added->type != ChipType::cowl) return -1;
    if (parent->linkCount >= maxChipLinks) return -1;
    const int needed = added->hinge == Hinge::wheel ? 2 : 1;
    if (chipTableCount + needed > chipTableCapacity || physicsWorld->chipCount + needed > maxWorldChips) return -1;

    const Side& side = sideOf(sideText);
    if (added->hinge == Hinge::wheel) {
        Chip* holder = makeChip(ChipType::wheelHolder, side);
        if (!holder) return -1;
        world.attachDrivenHinge(parent, side.anchorInParent, holder, side.anchorInChild, side.sideAxis, angle, 1.0f,
                                0.5f);
        Chip* wheel = makeChip(added->type, side);
        if (wheel) {
            parent->occupiedSides |= side.sideBit;
            const Vec3 centre(0.0f, 0.0f, 0.0f);
            world.attachFreeHinge(holder, centre, wheel, centre, Vec3(0.0f, 1.0f, 0.0f), 0.0f);
        }
    } else {
        Chip* chip = makeChip(added->type, side);
        if (!chip) return -1;
        parent->occupiedSides |= side.sideBit;
        if (added->hinge == Hinge::welded) {
            world.attachWelded(parent, side.anchorInParent, chip, side.anchorInChild, side.sideAxis, angle);
        } else {
            const Vec3 axis = added->hinge == Hinge::vertical  ? Vec3(0.0f, 1.0f, 0.0f)
                              : added->hinge == Hinge::outward ? side.outward
                                                               : side.sideAxis;
            world.attachDrivenHinge(parent, side.anchorInParent, chip, side.anchorInChild, axis, angle, 1.0f, 0.5f);
        }
    }
    reposeModel(world);
    return chipTableCount - 1;
}

int luaAddChip(lua_State* L) {
    const int parent = indexArg(L, 1);
    const char* type = lua_tostring(L, 2);
    const char* side = lua_tostring(L, 3);
    const float angle = static_cast<float>(numberArg(L, 4));
    return pushResult(L, addChipByScript(parent, type, side, angle));
}
