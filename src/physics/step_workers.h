#pragma once
// The threads that share the physics step's per-chip work: a small pool the
// world starts once, the first time a step has enough work for it, and keeps
// for its whole life.
//
// A job is a count of tasks and a function that runs task i; the stepping
// thread publishes it, takes tasks itself like every worker, and returns once
// all of them have run. Tasks of one job must touch disjoint data (different
// chips, different subtrees): which thread runs which task, and in what
// order, then changes no result. Nothing is allocated per job.
//
// Workers spin a little while between the jobs of one step, then sleep until
// the next job. A pool of no workers runs every job on the stepping thread,
// in task order.

#include <atomic>
#include <cstdint>
#include <thread>

inline constexpr int maxStepWorkers = 15;
inline constexpr int maxStepTasks = 0xFFFF;

struct StepWorkers {
    using Task = void (*)(void* context, int task);

    int workerCount = 0;  // threads besides the stepping thread
    std::thread threads[maxStepWorkers];

    // The job on offer: its generation (bits 32..63), its task count (bits
    // 16..31) and the next task to take (bits 0..15). A worker takes a task
    // by raising the last part, which it can only do for the job it read.
    std::atomic<uint64_t> ticket{0};
    std::atomic<int> tasksDone{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> stopping{false};
    // Written before the job's ticket, read after a task was taken; stable
    // until every task of the job has run.
    Task task = nullptr;
    void* context = nullptr;
};

// The number of workers a world uses: one fewer than the machine's cores,
// at most maxStepWorkers; none on one core.
int defaultStepWorkerCount();

// Starts `count` workers (clamped to 0 .. maxStepWorkers) on a pool that has
// none. A pool that could not start a thread keeps the ones it has.
void startStepWorkers(StepWorkers& pool, int count);

// Runs task(context, i) for i = 0 .. taskCount - 1 (at most maxStepTasks)
// across the pool and this thread; returns when every task has run.
void runStepTasks(StepWorkers& pool, int taskCount, StepWorkers::Task task, void* context);

// Ends and joins every worker; the pool then runs jobs on the caller alone.
void stopStepWorkers(StepWorkers& pool);
