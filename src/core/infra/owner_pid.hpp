#pragma once
// Scratch files and folders named after the process that made them ("qvl_pool_<pid>_...",
// ".<name>.<pid>.XXXXXX.qvl_tmp"): the pid read back from a name, and whether its process
// is gone, so that what a killed program left can be told from what a live one uses.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace infra {

// The pid written in `name` from position `at`, which the character `end` must follow.
std::optional<pid_t> pid_in_name(std::string_view name, std::size_t at, char end);

// No process of that pid exists any more (a zombie still counts as existing). False for
// this process and for a pid that cannot be asked about.
bool process_gone(pid_t pid);

}  // namespace infra
