// After keepFreedHeapMemory, a freed block of a frame's size stays in the
// heap for the next frame instead of going back to the system.
//
// The settings hold for the rest of the process that makes them (the C
// library cannot be put back as it was: setting a threshold also ends its
// own adjusting of them), so the check runs in a child process of its own
// and the test program's heap stays as it found it.

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/shell/heap_settings.h"

namespace {

// Exits 0 when every check holds, else names the first that failed on
// stderr and exits 1.
[[noreturn]] void checkFreedFrameBlockStays() {
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    };
    if (!keepFreedHeapMemory()) fail("the C library refused a setting");
    constexpr size_t frameBlock = 4u * 1024u * 1024u;  // far above the library's own 128 KiB threshold
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(frameBlock);
    if (!block) fail("no memory");
    std::memset(block, 1, frameBlock);
    const struct mallinfo2 held = mallinfo2();
    if (held.hblkhd != before.hblkhd) fail("mapped on its own, not taken from the heap");
    std::free(block);
    // The heap may have held a free block of this size already: then it did
    // not grow for this one, and need not have. What matters is that the
    // free gives nothing back to the system.
    const struct mallinfo2 after = mallinfo2();
    if (after.arena < held.arena) fail("the heap gave the memory back");
    if (after.hblkhd != held.hblkhd) fail("mapped memory changed at the free");
    if (after.fordblks < frameBlock) fail("the freed block is not free in the heap");
    // The next frame's block is that memory again.
    void* next = std::malloc(frameBlock);
    if (!next) fail("no memory");
    const struct mallinfo2 again = mallinfo2();
    std::free(next);
    if (again.arena > after.arena) fail("the next frame's block did not come from the kept memory");
    if (again.hblkhd != after.hblkhd) fail("the next frame's block was mapped on its own");
    std::_Exit(0);
}

TEST(HeapSettings, AFreedFrameSizedBlockStaysInTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps its own heap";
#endif
    // A fresh child, not a fork of this process with its threads.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkFreedFrameBlockStays(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
