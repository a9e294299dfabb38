#pragma once
// Copies of the world's chips and balls: the start state of a log recording,
// kept in PhysicsWorld::savedChips and savedObjects, and put back when the
// log plays. A model copy re-points the tree into the array it lands in
// (root, parent, link children, the children that cuts left in their slots,
// the link that holds each chip), so that the copy is a model of its own; the
// balls have no links and are copied as they are.
//
// Both copies work over the world's counts (chipCount, objectCount). A copy
// into the saved arrays records the count it took; a copy out of them is
// refused while the live count differs, since a chip or ball added since
// (by a scenario) has no saved copy, or a stale one. No copy reads a null
// source entry. Chips a copy makes for empty target entries belong to the
// target array; the world frees them with its chips and objects.

struct Chip;

// Every field of the record, the pointers as they are.
void copyChip(Chip* target, const Chip* source);

// The free objects: for i below the world's objectCount, a copy of source[i]
// into target[i] (made when null) that is its own root. False, with nothing
// copied, when the copy is refused (see above) or a chip cannot be made.
bool snapshotChips(Chip** target, Chip* const* source);

// The model's chips: for i below the world's chipCount, a copy of source[i]
// into target[i] (made when null) whose tree pointers lead into target. The
// contact counts of source and target are cleared (the copies' contacts
// would point at the other array); the world pointer stays the source's.
// False, with nothing copied, when refused or a chip cannot be made.
bool copyModel(Chip** target, Chip* const* source);
