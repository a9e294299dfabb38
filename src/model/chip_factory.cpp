/*
 * Builds each model chip from a row of a constant recipe table. createChip finds the row for the
 * type, has the physics world add a body of that shape and size, and writes the pointer to
 * chipTable at chipTableCount. It then sets the chip's mesh, density, shadow flag and surface
 * values, but leaves the count for the caller to advance. applyChipOption runs later on a made
 * chip and may reshape wheels and cowls.
 */
#include "model/chip_factory.h"

#include "model/model_hooks.h"
#include "physics/chip.h"
#include "physics/world.h"

Chip* chipTable[chipTableCapacity];
int chipTableCount = 0;

namespace {

// One row per type the factory makes. densityFactor multiplies the default
// density of 1000; a COWL's density is set to 0 instead (it weighs nothing
// and the physics skips it). Coefficient 3 keeps the chip's default 0.
struct ChipRecipe {
    int type;
    int shape;
    float sx, sy, sz;
    int meshKind;
    float densityFactor;
    bool massless;
    float restitution, grip, friction, fluidFactor;
    int noShadow;
};

constexpr ChipRecipe recipes[] = {
    {ChipType::core, ChipShape::panel, 0.6f, 0.1f, 0.6f, 0, 0.7f, false, 0.2f, 0.3f, 0.2f, 1.0f, 0},
    {ChipType::chip, ChipShape::panel, 0.6f, 0.1f, 0.6f, 1, 0.7f, false, 0.2f, 0.3f, 0.2f, 1.0f, 0},
    {ChipType::rudder, ChipShape::panel, 0.6f, 0.1f, 0.6f, 4, 0.7f, false, 0.2f, 0.3f, 0.2f, 1.0f, 0},
    {ChipType::trim, ChipShape::panel, 0.6f, 0.1f, 0.6f, 5, 0.7f, false, 0.2f, 0.3f, 0.2f, 1.0f, 0},
    {ChipType::weight, ChipShape::panel, 0.6f, 0.1f, 0.6f, 21, 2.8f, false, 0.1f, 2.2f, 1.0f, 1.0f, 0},
    {ChipType::cowl, ChipShape::panel, 0.6f, 0.1f, 0.6f, cowlMeshKind, 0.0f, true, 0.2f, 0.0f, 0.0f, 0.0f, 0},
    {ChipType::frame, ChipShape::panel, 0.6f, 0.05f, 0.6f, 7, 0.7f, false, 0.1f, 0.8f, 0.6f, 0.0f, 1},
    {ChipType::rudderF, ChipShape::panel, 0.6f, 0.05f, 0.6f, 16, 0.7f, false, 0.1f, 0.8f, 0.6f, 0.0f, 1},
    {ChipType::trimF, ChipShape::panel, 0.6f, 0.05f, 0.6f, 17, 0.7f, false, 0.1f, 0.8f, 0.6f, 0.0f, 1},
    {ChipType::wheelHolder, ChipShape::disc, 0.3f, 0.6f, 0.3f, 6, 1.0f, false, 0.2f, 0.3f, 0.2f, 0.0f, 0},
    {ChipType::wheel, ChipShape::disc, 0.6f, 0.1f, 0.6f, 2, 1.3f, false, 0.01f, 1.5f, 0.9f, 0.05f, 0},
    {ChipType::rlw, ChipShape::disc, 0.6f, 0.1f, 0.6f, 3, 1.3f, false, 0.01f, 1.5f, 0.9f, 0.05f, 0},
    {ChipType::jet, ChipShape::disc, 0.6f, 0.1f, 0.6f, 10, 1.3f, false, 0.2f, 0.3f, 0.1f, 0.0f, 0},
    {ChipType::arm, ChipShape::panel, 0.6f, 0.1f, 0.6f, 30, 1.4f, false, 0.2f, 0.8f, 0.6f, 0.7f, 0},
};

// Searches the rows in order and returns the first match; any type without a row gets null.
const ChipRecipe* findRecipe(int type) {
    for (const ChipRecipe& recipe : recipes) {
        if (recipe.type == type) return &recipe;
    }
    return nullptr;
}

// A disc re-made by an OPTION tests every point of its new rim.
void useAllCollisionPoints(Chip* chip) {
    chip->contactPoints = chip->collisionPoints;
    chip->builtContactPoints = chip->collisionPoints;
}

}  // namespace

Chip* createChip(int type, int dir) {
    const ChipRecipe* recipe = findRecipe(type);
    if (recipe == nullptr || physicsWorld == nullptr) return nullptr;
    // A negative or full count refuses the chip before the world is touched, so the store below
    // stays inside chipTable.
    if (chipTableCount < 0 || chipTableCount >= chipTableCapacity) return nullptr;

    Chip* chip = physicsWorld->addChip(recipe->shape, 0, recipe->sx, recipe->sy, recipe->sz, 0.0f, 0.0f, 0.0f);
    if (chip == nullptr) return nullptr;
    // The slot is filled but chipTableCount is not advanced, so two calls with no count in between
    // write the same slot.
    chipTable[chipTableCount] = chip;

    chip->meshKind = recipe->meshKind;
    chip->type = type;
    if (recipe->noShadow) chip->noShadow = 1;
    if (recipe->massless) {
        chip->density = 0.0f;
    } else {
        // For example, a WEIGHT row's 2.8 turns the default 1000 into 2800; a COWL skips this
        // branch and gets 0.
        chip->density *= recipe->densityFactor;
    }
    chip->reset();
    chip->surfaceCoefficients[0] = recipe->restitution;
    chip->surfaceCoefficients[1] = recipe->grip;
    chip->surfaceCoefficients[2] = recipe->friction;
    chip->surfaceCoefficients[4] = recipe->fluidFactor;

    if (type == ChipType::core) {
        chip->position = Vec3(0.0f, 5.0f, 0.0f);
        chip->orientation = Mat4(true);
        // The core always starts 5 units up, unturned and facing south, whatever dir the caller
        // passed.
        dir = 0;
    }
    if (type == ChipType::arm) {
        // The hook's counter is optional; the world's own arm count is raised in every case.
        if (modelHooks.localArmsCounter != nullptr) ++*modelHooks.localArmsCounter;
        ++physicsWorld->armChipCount;
    }
    chip->dir = dir;
    return chip;
}

void applyChipOption(Chip* chip, float value) {
    if (chip == nullptr) return;
    // The value is stored for every type, even for types this switch ignores.
    chip->option = value;
    switch (chip->type) {
    case ChipType::arm:
        chip->armMaxCharge = value;
        break;
    case ChipType::wheel:
    case ChipType::rlw: {
        float sx = 0.6f, sy = 0.1f, sz = 0.6f;
        // These are exact float tests: only 1 and 2 pick a larger, thinner disc, and any other
        // value rebuilds the default 0.6 by 0.1 size.
        if (value == 1.0f) {
            sx = 0.9f;
            sy = 0.044444446f;  // 0.4 / 9 as a float
            sz = 0.9f;
        } else if (value == 2.0f) {
            sx = 1.2f;
            sy = 0.025f;
            sz = 1.2f;
        }
        if (physicsWorld != nullptr) {
            physicsWorld->setChipShape(chip, ChipShape::disc, 0, sx, sy, sz, 0.0f, 0.0f, 0.0f);
        }
        // These values replace the recipe's 0.01, 1.5 and 0.9 for any option, 0 included, even
        // when no world reshaped the disc.
        chip->surfaceCoefficients[0] = 0.0f;
        chip->surfaceCoefficients[1] = 1.0f;
        chip->surfaceCoefficients[2] = 0.9f;
        // Runs after the reshape, so the contact lists take the new rim's collision points.
        useAllCollisionPoints(chip);
        break;
    }
    case ChipType::frame:
    case ChipType::rudderF:
    case ChipType::trimF:
        // This only sets the flag; an option other than 1 leaves an earlier ghost flag as it was.
        if (value == 1.0f) chip->ghost = 1;
        break;
    case ChipType::cowl:
        if (value == 1.0f) {
            chip->noShadow = 1;
        } else if (value == 2.0f && physicsWorld != nullptr) {
            physicsWorld->setChipShape(chip, ChipShape::disc, 0, 0.6f, 0.1f, 0.6f, 0.0f, 0.0f, 0.0f);
            useAllCollisionPoints(chip);
        }
        break;
    default:
        break;
    }
}

void clearChipTable() {
    // Every slot is nulled, not only those below the old count.
    for (Chip*& entry : chipTable) entry = nullptr;
    chipTableCount = 0;
}
