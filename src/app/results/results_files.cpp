/*
 * Finds, reads and dates the results files for the page: a file is read whole into memory before
 * parsing, open and read failures are thrown, and an unreadable modification time is given back as
 * "?".
 */
#include "app/results/results_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/infra/json/reader.hpp"

namespace results {

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    // Folder "." and name "a.json" give "./a.json"; "out/" gives "out/a.json" with no second
    // slash.
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

Json read_results_json(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return infra::read_json(bytes, infra::JsonEncoding::Utf8);
}

std::string modified_text(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "?";
    std::tm local{};
    if (!::localtime_r(&st.st_mtime, &local)) return "?";
    char buf[32];
    // The text is 16 characters plus its terminator, well inside 32; strftime returns 0 when the
    // result does not fit.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    return n == 0 ? std::string("?") : std::string(buf, n);
}

}  // namespace results
