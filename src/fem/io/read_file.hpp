#pragma once
// The engine's files as bytes: a model or solution file is read only when it is a regular
// file, opened without waiting, so a pipe, a device or a folder named like one answers at
// once with what it is instead of blocking or sizing a buffer from it.
#include <filesystem>
#include <string>

namespace fem::io {

// The whole of the file at `path`. Throws std::runtime_error starting with `verb` and the
// path ("cannot read /w/x.ans: it is a folder, not a file").
std::string read_regular_file(const std::filesystem::path& path, const char* verb);

}  // namespace fem::io
