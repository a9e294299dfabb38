#include "model/model_copy.h"

#include <new>

#include "physics/chip.h"
#include "physics/world.h"

namespace {

// The checks every copy makes before it changes anything: a world, a count
// the arrays hold, no null source entry, a copy back only of what was
// saved, and a target entry for every chip.
bool readyToCopy(Chip** target, Chip* const* source, int count, Chip* const* savedArray, int savedCount) {
    if (target == nullptr || source == nullptr || count < 0) return false;
    if (source == savedArray && count != savedCount) return false;
    for (int i = 0; i < count; ++i) {
        if (source[i] == nullptr) return false;
    }
    for (int i = 0; i < count; ++i) {
        if (target[i] != nullptr) continue;
        target[i] = new (std::nothrow) Chip(ChipShape::panel, 0, 0.0f, 0.0f, 0.0f);
        if (target[i] == nullptr) return false;
    }
    return true;
}

// The target chip that stands where the source array holds the given chip:
// found by the chip's index, and only when the source array really holds it
// there.
Chip* counterpart(const Chip* chip, Chip** target, Chip* const* source, int count) {
    if (chip == nullptr) return nullptr;
    const int k = chip->index;
    if (k < 0 || k >= count || source[k] != chip) return nullptr;
    return target[k];
}

}  // namespace

void copyChip(Chip* target, const Chip* source) {
    if (target == nullptr || source == nullptr || target == source) return;
    *target = *source;
}

bool snapshotChips(Chip** target, Chip* const* source) {
    if (physicsWorld == nullptr) return false;
    PhysicsWorld& world = *physicsWorld;
    const int count = world.objectCount;
    if (count > maxWorldObjects) return false;
    if (!readyToCopy(target, source, count, world.savedObjects, world.savedObjectCount)) return false;
    for (int i = 0; i < count; ++i) {
        copyChip(target[i], source[i]);
        target[i]->root = target[i];
    }
    if (target == world.savedObjects) world.savedObjectCount = count;
    return true;
}

bool copyModel(Chip** target, Chip* const* source) {
    if (physicsWorld == nullptr) return false;
    PhysicsWorld& world = *physicsWorld;
    const int count = world.chipCount;
    if (count > maxWorldChips) return false;
    if (!readyToCopy(target, source, count, world.savedChips, world.savedChipCount)) return false;

    for (int i = 0; i < count; ++i) {
        copyChip(target[i], source[i]);
        target[i]->root = target[i];
    }
    for (int i = 0; i < count; ++i) {
        Chip& from = *source[i];
        Chip& to = *target[i];
        from.contactCount = 0;
        from.modelContactCount = 0;
        to.contactCount = 0;
        to.modelContactCount = 0;
        // The copied contacts are dead (count 0) but would still name the
        // source's bodies.
        for (Contact& contact : to.contacts) contact.other = nullptr;

        to.root = from.root == nullptr ? nullptr : counterpart(from.root, target, source, count);
        if (from.root != nullptr && to.root == nullptr) to.root = &to;  // a root outside the array: its own
        to.parent = counterpart(from.parent, target, source, count);
        for (int k = 0; k < maxChipLinks; ++k) {
            to.links[k].child = counterpart(from.links[k].child, target, source, count);
            to.links[k].lostChild = counterpart(from.links[k].lostChild, target, source, count);
        }
        to.ownLink = nullptr;
        if (from.parent != nullptr && from.ownLink != nullptr && to.parent != nullptr) {
            const int slot = from.ownLink->slot;
            if (slot >= 0 && slot < maxChipLinks) to.ownLink = &to.parent->links[slot];
        }
    }
    if (target == world.savedChips) world.savedChipCount = count;
    return true;
}
