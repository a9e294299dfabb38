/*
 * Applies both heap thresholds through mallopt, which returns 1 on success, and reports whether
 * both took.
 */
#include "platform/shell/heap_settings.h"

#include <malloc.h>

bool keepFreedHeapMemory() {
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(heapMappedBlockThreshold)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(heapTrimThreshold)) == 1;
    return mapped && trimmed;
}
