#pragma once
// Small files built to exhaust a reader: each is written into a folder and refused by the
// reader it targets with a message naming the limit it meets. Shared by the hostile-file
// tests and their benchmark, which measures the time and memory of each refusal.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct HostileFile {
    std::string name;
    std::string reader;   // "xlsx", "dxf", "qvl" or "cbor" (a worker's frame)
    std::function<std::filesystem::path(const std::filesystem::path& dir)> write;
    std::string message;  // the start of the refusal's text
};

std::vector<HostileFile> hostile_files();

// Reads `file` with its reader (a .qvl into `dir`/"open", a frame through the pool's frame
// reader) and returns the refusal's text,
// or "" when the file was read.
std::string refusal_of(const HostileFile& file, const std::filesystem::path& path, const std::filesystem::path& dir);

}  // namespace test_support
