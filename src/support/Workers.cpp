/*
 * Sizes and runs a fan-out of threads: WorkersFor turns a job size into a thread count, and
 * RunWorkers calls one callback per worker index, with the calling thread taking index 0.
 */
#include "support/Workers.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace support {

int WorkersFor(std::int64_t units, std::int64_t unitsPerWorker, int most) {
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t wanted = unitsPerWorker > 0 ? units / unitsPerWorker : cores;
    return static_cast<int>(
        std::clamp<std::int64_t>(std::min(cores, wanted), 1, std::max(most, 1)));
}

void RunWorkers(int workers, const std::function<void(int worker)> &work) {
    workers = std::max(workers, 1);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(workers));
    // Each worker writes only its own slot of errors, so no lock is needed, and no exception
    // leaves a thread function, where it would end the process.
    auto guarded = [&](int w) {
        try {
            work(w);
        } catch (...) {
            errors[static_cast<std::size_t>(w)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(guarded, w);
    guarded(0);
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace support
