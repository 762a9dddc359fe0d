#include "core/infra/pool/scratch.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace pool {
namespace {

thread_local const std::string* t_root = nullptr;

std::string system_temp() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec || p.empty()) p = "/tmp";
    return fs::absolute(p, ec).string();
}

std::string make_temp_dir(const std::string& base, const std::string& name) {
    std::string templ = (fs::path(base) / (name + "XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder under " + base + ": " + std::strerror(errno));
    return std::string(buf.data());
}

}  // namespace

ScratchRoot::ScratchRoot()
    : path_(make_temp_dir(system_temp(), "qvl_pool_" + std::to_string(::getpid()) + "_")) {}

ScratchRoot::~ScratchRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TaskFolderScope::TaskFolderScope(const std::string& root) : previous_(t_root) { t_root = &root; }

TaskFolderScope::~TaskFolderScope() { t_root = previous_; }

std::string make_task_folder(const std::string& prefix) {
    return make_temp_dir(t_root != nullptr ? *t_root : system_temp(), prefix);
}

}  // namespace pool
