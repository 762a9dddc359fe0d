#pragma once
// A model file as written: its change time and size, so that a page can tell whether the
// file it built is still the one on disk or something has rewritten it since.
#include <cstdint>
#include <optional>
#include <string>

namespace infra {

struct ModelFile {
    std::int64_t written;
    std::uint64_t size;
    bool operator==(const ModelFile&) const = default;
};

// The stamp of the file at `path`, none when it cannot be read.
std::optional<ModelFile> model_file_stamp(const std::string& path);

}  // namespace infra
