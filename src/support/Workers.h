// Work shared among the cores: how many workers a job is worth, and running them.
#pragma once

#include <cstdint>
#include <functional>

namespace support {

// One worker per `unitsPerWorker` units of work, no more than the cores nor `most`, at
// least one: a small job is done before a second thread would have started.
int WorkersFor(std::int64_t units, std::int64_t unitsPerWorker, int most);

// Calls work(0) on this thread and work(1) .. work(workers - 1) on threads of their own,
// and returns when all have ended; then the first exception a worker threw is thrown.
void RunWorkers(int workers, const std::function<void(int worker)> &work);

} // namespace support
