// The tasks of one parallel call, filed per worker: each worker takes its
// own tasks first, in their order, then helps with the others' lists. A
// task index is claimed by one atomic step on its list, so every task runs
// exactly once whoever takes it. A caller that gives a task to the worker
// that ran the same work last time keeps that work's data in the caches
// of that worker's core.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tb {

struct alignas(64) TaskList {
    std::vector<int32_t> tasks;
    std::atomic<int32_t> next{0};
};

struct TaskLists {
    std::vector<std::unique_ptr<TaskList>> lists;  // one per worker taking part
    int32_t workers = 0;
};

// Files tasks 0..count-1 for `workers` workers: task i goes to worker
// owner[i] modulo workers, or, without owners, every task to one list that
// all workers take from. Called before the call is published.
inline void FileTasks(TaskLists& t, int32_t count, int32_t workers, const int32_t* owner) {
    while (static_cast<int32_t>(t.lists.size()) < workers) t.lists.push_back(std::make_unique<TaskList>());
    t.workers = workers;
    for (int32_t w = 0; w < workers; ++w) {
        t.lists[w]->tasks.clear();
        t.lists[w]->next.store(0, std::memory_order_relaxed);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t w = owner ? static_cast<int32_t>(static_cast<uint32_t>(owner[i]) % static_cast<uint32_t>(workers)) : 0;
        t.lists[w]->tasks.push_back(i);
    }
}

// Runs run(task) for the tasks worker `worker` claims: its own list first,
// then the lists after it in turn.
template <class Run>
void WorkOnTasks(TaskLists& t, int32_t worker, Run run) {
    for (int32_t k = 0; k < t.workers; ++k) {
        TaskList& list = *t.lists[(worker + k) % t.workers];
        const int32_t size = static_cast<int32_t>(list.tasks.size());
        for (int32_t i = list.next.fetch_add(1); i < size; i = list.next.fetch_add(1)) run(list.tasks[i]);
    }
}

}  // namespace tb
