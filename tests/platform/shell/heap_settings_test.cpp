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
    const struct mallinfo2 after = mallinfo2();
    EXPECT_GE(after.arena, before.arena + frameBlock) << "the heap keeps the memory";
    EXPECT_GE(after.fordblks, frameBlock) << "free for the next frame";
}

}  // namespace
