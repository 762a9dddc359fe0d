/*
 * Reads size and change time through calls that report failure in an error code, so a missing file
 * gives an empty result instead of an exception.
 */
#include "core/infra/model_file_stamp.hpp"

#include <filesystem>
#include <system_error>

namespace infra {

std::optional<ModelFile> model_file_stamp(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return ModelFile{static_cast<std::int64_t>(time.time_since_epoch().count()), static_cast<std::uint64_t>(size)};
}

}  // namespace infra
