#pragma once
// The link stage's eight-lane form (AVX), which link_waves.cpp runs where the
// processor has AVX: two whole groups of a wave side by side, and the chips'
// integration eight at a time. Its unit is the only one built for AVX; call
// it only when lanes8::available() says so. The links of a wave share no
// chip and an integration moves each chip on its own, so eight lanes give
// every link and chip the bits four lanes (or one at a time) give it.

#include "physics/link_waves.h"

namespace lanes8 {

// Whether this build has the eight-lane form, the processor runs it and it
// is allowed.
bool available();
// Allowed (as from the start) or not: without it the stage runs four lanes
// wide on any processor, which lets one program compare the two forms.
void allow(bool allowed);

// Two groups solved whole, each with its batch, of one wave and kind: link i
// of the first in lane i, of the second in lane 4 + i. Stores the bodies
// and gives each link's scaled load and its child's smoothed load; the
// caller breaks the overloaded links, the first group's first.
void solveWholePair(PackedLinkPasses& s, const LinkLaneGroup& first, const LinkBatch& firstBatch,
                    const LinkLaneGroup& second, const LinkBatch& secondBatch, int minusFirstBits, float loadScale,
                    float dt, float load[8], float linkLoad[8]);

// Chip::integrate for `count` (1 to 8) packed bodies, by index.
void integrateChips(PackedLinkPasses& s, const int* order, int count, float dt, bool lastPass);

}  // namespace lanes8
