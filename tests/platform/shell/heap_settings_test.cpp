// After keepFreedHeapMemory, a freed block of a frame's size stays in the
// heap for the next frame instead of going back to the system.

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/shell/heap_settings.h"

namespace {

TEST(HeapSettings, AFreedFrameSizedBlockStaysInTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps its own heap";
#endif
    ASSERT_TRUE(keepFreedHeapMemory());
    constexpr size_t frameBlock = 4u * 1024u * 1024u;  // far above the library's own 128 KiB threshold
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(frameBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, frameBlock);
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblkhd, before.hblkhd) << "taken from the heap, not mapped on its own";
    std::free(block);
    // The heap may have held a free block of this size already (an earlier
    // test freed one): then it did not grow for this one, and need not have.
    // What matters is that the free gives nothing back to the system.
    const struct mallinfo2 after = mallinfo2();
    EXPECT_GE(after.arena, held.arena) << "the heap keeps the memory";
    EXPECT_EQ(after.hblkhd, held.hblkhd);
    EXPECT_GE(after.fordblks, frameBlock) << "free for the next frame";
    // The next frame's block is that memory again.
    void* next = std::malloc(frameBlock);
    ASSERT_NE(next, nullptr);
    const struct mallinfo2 again = mallinfo2();
    std::free(next);
    EXPECT_LE(again.arena, after.arena) << "the next frame's block came from the kept memory";
    EXPECT_EQ(again.hblkhd, after.hblkhd);
}

}  // namespace
