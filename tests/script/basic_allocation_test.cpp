// A run allocates nothing: every buffer is static or on the stack. Global
// operator new is replaced here to count the allocations made while a
// script runs.

#include <atomic>
#include <cstdlib>
#include <new>

#include "basic_sample_script.h"
#include "basic_test_world.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// Out of line, so the compiler does not pair the frees below with the
// allocations of inlined standard-library code.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void* take(std::size_t size) noexcept {
    if (counting.load()) allocations.fetch_add(1);
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// Every plain form of new and delete is replaced together, so each pair
// matches (the aligned forms stay the library's, as a pair).
void* operator new(std::size_t size) {
    if (void* p = take(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = take(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

TEST_F(BasicTest, RunsAllocateNothing) {
    // The counter sees an allocation when there is one.
    counting = true;
    delete new int(1);
    counting = false;
    ASSERT_EQ(allocations.load(), 1);
    const std::string scripts[] = {
        basicSampleScript(),
        "A = " + std::string(1000, '(') ,
        "LABEL L GOTO L",
        "V = 1000 PRINT 0, $ 4276801, 1/0 GOTO NOWHERE",
    };
    for (const std::string& script : scripts) {
        std::snprintf(modelScriptText, modelScriptCapacity, "%s", script.c_str());
        runBasicScript();  // a first run may set up what lasts (the C locale)
        allocations = 0;
        counting = true;
        runBasicScript();
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << script.substr(0, 40);
    }
}

TEST_F(BasicTest, SampleScriptRunsClean) {
    EXPECT_EQ(run(basicSampleScript()), 0) << modelConsole.errorText;
    EXPECT_DOUBLE_EQ(*symbol("N"), 50);
    EXPECT_EQ(std::string(modelConsole.outputLines[24]).rfind("end ", 0), 0u);
}

}  // namespace
