#pragma once
// Shared by the pool tests: the test-only task functions (registered in main, so the
// test binary re-run as a worker knows them too) and process helpers.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/pool/task_registry.hpp"

namespace pooltest {

extern int g_marker;  // 1 at start; tests change it in the parent only

void register_test_tasks();

// Runs in a child re-run of this binary: a pool of hour-long tasks writing into `dir`.
int run_orphan_child(const std::string& dir);

// A pool started while this is set in the environment gets workers of this binary that
// speak the protocol their own way: "flood" says hello, takes a task, writes beats in
// sends of 1 MiB for 8 s, then fails the task with "the flood ended".
inline constexpr const char* kFakeWorkerVariable = "QVL_TEST_FAKE_WORKER";
int run_fake_worker(const std::string& mode);

pool::TaskRef act();  // the "act" task: does what spec["do"] says

// Specs for act.
Json sleep_pid(int ms);
Json hang(const std::filesystem::path& dir);

// Pids of this process's children that have not been reaped, zombies included.
std::set<pid_t> live_children();
bool pid_gone(pid_t pid);  // kill(pid, 0) fails with ESRCH and /proc/<pid> is absent

// Polls `done` every 10 ms for at most `limit`; returns its last answer.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

std::filesystem::path fresh_dir(const std::string& name);

// Pids written by hang tasks into dir, and the task folders they made.
std::vector<pid_t> hang_pids(const std::filesystem::path& dir);
std::vector<std::string> hang_folders(const std::filesystem::path& dir);

}  // namespace pooltest
