#include "core/infra/femm/paths.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace femm {

std::string _femm_path(const std::string& path) {
    namespace fs = std::filesystem;
    // The solver reads a backslash in a quoted text as an escape, and on this platform it
    // is no separator either: turn it into one before the parts are resolved.
    std::string given = path;
    std::replace(given.begin(), given.end(), '\\', '/');
    std::error_code ec;
    fs::path p = given.empty() ? fs::current_path(ec) : fs::absolute(fs::path(given), ec);
    if (ec) p = fs::path(given);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace femm
