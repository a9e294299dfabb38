#pragma once
// How the C library's heap keeps memory the program frees. The software
// renderer takes several megabytes for every frame it draws and frees them
// when the frame is done; with the library's defaults that memory goes back
// to the system at once (the top of the heap is trimmed, large blocks are
// unmapped) and the next frame faults every page of it in again. The game
// keeps it instead: blocks up to heapMappedBlockThreshold come from the heap,
// and the heap's top is given back only beyond heapTrimThreshold.
//
// Called once, first thing at start-up (and by the benchmarks that measure
// the game's drawing, so that they measure it as the game runs).

#include <cstddef>

inline constexpr size_t heapMappedBlockThreshold = 16u * 1024u * 1024u;
inline constexpr size_t heapTrimThreshold = 64u * 1024u * 1024u;

// false when the C library refused a setting (the defaults then stay).
bool keepFreedHeapMemory();
