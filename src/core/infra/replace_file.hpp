#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace infra {

// Replaces the file at `path` with `bytes` atomically: a sibling temporary file is
// written, flushed, given the target's permission bits and renamed over the target.
// A symbolic link keeps pointing where it did: its target is replaced. On failure
// the temporary file is removed, the target is untouched and false is returned.
bool replace_file(const std::string& path, std::string_view bytes);
// The same, leaving the errno of the step that failed in *error (when given).
bool replace_file(const std::string& path, std::string_view bytes, int* error);

// The same for content that a library writes to a file by name: `write` is handed the
// path of a new, empty sibling temporary file and fills it (it may replace that file).
// Returns 0 once the target is replaced, else the errno of the failed step; an exception
// from `write` propagates. Either way a failure leaves no temporary file behind.
int replace_file_by(const std::string& path, const std::function<void(const std::string& temp)>& write);
// The file that replacing `path` writes: `path`, or the end of the chain of symbolic
// links that starts there.
std::string replacement_target(const std::string& path);

// The permission bits for a file about to replace `path`: those of the file there now
// (following links), or 0666 less the process's umask for a new one.
unsigned replacement_mode(const std::string& path);

}  // namespace infra
