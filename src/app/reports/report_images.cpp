#include "app/reports/report_images.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string _femm_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = path.empty() ? fs::current_path(ec) : fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}
