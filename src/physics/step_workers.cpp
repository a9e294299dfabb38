#include "physics/step_workers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A few tens of microseconds of polling: the jobs of one step come a few
// microseconds apart, the next step a frame later, and a machine busy with
// other work wants its cores back soon.
constexpr int spinsBeforeSleep = 4000;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

uint32_t nextTaskOf(uint64_t ticket) { return static_cast<uint32_t>(ticket & 0xFFFFu); }
uint32_t taskCountOf(uint64_t ticket) { return static_cast<uint32_t>((ticket >> 16) & 0xFFFFu); }

// Takes one task of the job in `ticket` (refreshed as it goes) and runs it;
// false when that job has none left to take.
bool runOneTask(StepWorkers& pool, uint64_t& ticket) {
    for (;;) {
        const uint32_t next = nextTaskOf(ticket);
        if (next >= taskCountOf(ticket)) return false;
        if (pool.ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
            pool.task(pool.context, static_cast<int>(next));
            pool.tasksDone.fetch_add(1, std::memory_order_release);
            return true;
        }
    }
}

void workerLoop(StepWorkers* pool) {
    int spins = 0;
    for (;;) {
        if (pool->stopping.load(std::memory_order_acquire)) return;
        uint64_t ticket = pool->ticket.load(std::memory_order_acquire);
        if (runOneTask(*pool, ticket)) {
            spins = 0;
            continue;
        }
        if (++spins < spinsBeforeSleep) {
            relax();
            continue;
        }
        // Sleep until the ticket moves on. The stepping thread wakes the
        // pool only when it sees a sleeper, so the count goes up before the
        // last look at the ticket (both sequentially consistent, as its
        // publishing store and its look at the count are).
        pool->sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (pool->ticket.load(std::memory_order_seq_cst) == ticket && !pool->stopping.load())
            pool->ticket.wait(ticket, std::memory_order_acquire);
        pool->sleepers.fetch_sub(1, std::memory_order_relaxed);
        spins = 0;
    }
}

}  // namespace

int defaultStepWorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores <= 1) return 0;
    return cores - 1 > static_cast<unsigned>(maxStepWorkers) ? maxStepWorkers : static_cast<int>(cores - 1);
}

void startStepWorkers(StepWorkers& pool, int count) {
    if (pool.workerCount != 0) return;
    if (count > maxStepWorkers) count = maxStepWorkers;
    pool.stopping.store(false);
    for (int i = 0; i < count; ++i) {
        try {
            pool.threads[i] = std::thread(workerLoop, &pool);
        } catch (...) {
            // No thread to be had: the pool goes on with those it has.
            break;
        }
        pool.workerCount = i + 1;
    }
}

void runStepTasks(StepWorkers& pool, int taskCount, StepWorkers::Task task, void* context) {
    if (taskCount <= 0) return;
    if (pool.workerCount == 0 || taskCount == 1 || taskCount > maxStepTasks) {
        for (int i = 0; i < taskCount; ++i) task(context, i);
        return;
    }
    pool.task = task;
    pool.context = context;
    pool.tasksDone.store(0, std::memory_order_relaxed);
    const uint64_t generation = (pool.ticket.load(std::memory_order_relaxed) >> 32) + 1;
    pool.ticket.store(generation << 32 | static_cast<uint64_t>(taskCount) << 16, std::memory_order_seq_cst);
    if (pool.sleepers.load(std::memory_order_seq_cst) > 0) pool.ticket.notify_all();

    uint64_t ticket = pool.ticket.load(std::memory_order_acquire);
    while (runOneTask(pool, ticket)) {
    }
    while (pool.tasksDone.load(std::memory_order_acquire) < taskCount) relax();
}

void stopStepWorkers(StepWorkers& pool) {
    if (pool.workerCount == 0) return;
    pool.stopping.store(true, std::memory_order_seq_cst);
    // A new generation with no tasks: whoever sleeps on the old one wakes.
    const uint64_t generation = (pool.ticket.load(std::memory_order_relaxed) >> 32) + 1;
    pool.ticket.store(generation << 32, std::memory_order_seq_cst);
    pool.ticket.notify_all();
    for (int i = 0; i < pool.workerCount; ++i) pool.threads[i].join();
    pool.workerCount = 0;
}
