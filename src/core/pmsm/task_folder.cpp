/*
 * Ties a task's scratch folder and solver connection to one object's lifetime.
 */
#include "core/pmsm/task_folder.hpp"

#include <filesystem>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/pool/scratch.hpp"

namespace pmsm {

namespace fs = std::filesystem;

TaskFolder::TaskFolder(const std::string& prefix) : path_(pool::make_task_folder(prefix)) {}

TaskFolder::~TaskFolder() {
    // Closed before the removal, since Windows can refuse to delete files that are still open.
    close_connection_quietly();
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TaskFolder::copy_in(const std::string& src_dir, const std::string& name) const {
    const fs::path from = fs::path(src_dir) / name;
    std::error_code ec;
    // With an error code, a failed lookup also reads as false and throws here.
    if (!fs::is_regular_file(from, ec))
        throw std::runtime_error("cannot copy " + from.string() + ": no such file");
    fs::copy_file(from, fs::path(path_) / name, fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("cannot copy " + from.string() + ": " + ec.message());
}

// Swallowing everything matters: an exception leaving a noexcept function ends the process.
void close_connection_quietly() noexcept {
    try {
        if (femm::default_client().is_open()) femm::closefemm();
    } catch (...) {
    }
}

}  // namespace pmsm
