#pragma once
// Worker mode of the program's one executable. main() asks first of all:
//
//     if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
//
// A worker sets up nothing of the application (no application object, logging,
// banner or display); it serves the pool that started it and ends.

#include <chrono>

namespace pool {

inline constexpr const char* kWorkerFlag = "--pool-worker";
// A worker writes {"kind": "beat", "work": <CPU time of its main thread in ns>} this often,
// busy or idle, from its first hello on.
inline constexpr std::chrono::milliseconds kBeatInterval{250};

// True when argv[1] is the worker flag.
bool is_pool_worker(int argc, char** argv);

// Serves tasks over descriptor 3 until the pool closes the channel; returns the exit
// status: 0 after end of file, 1 when the given parent is not the real one (the
// parent died before the worker got going), 2 when started without its channel or
// parent pid, 3 when the channel breaks down.
int run_pool_worker(int argc, char** argv);

}  // namespace pool
