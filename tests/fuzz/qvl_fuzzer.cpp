// Opens random bytes as a .qvl project archive into a scratch folder. Whatever the archive
// holds, the open either fails with an error or succeeds, and nothing is ever written
// outside the destination folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/project/qvl_io.hpp"

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root, archive, dest;
    Scratch() {
        root = fs::temp_directory_path() / ("qvl_fuzz_qvl_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        archive = root / "in.qvl";
        dest = root / "dest";
        // The archive reader reports progress on stdout; the fuzzer's own output is on stderr.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
    }
};

const Scratch& scratch() {
    static const Scratch s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 262144) return 0;
    const Scratch& s = scratch();
    fs::remove_all(s.dest);
    fs::create_directories(s.dest);
    std::ofstream(s.archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                       static_cast<std::streamsize>(size));
    try {
        qvl_io::read_qvl(s.archive, s.dest);
    } catch (const std::runtime_error&) {
    } catch (const fs::filesystem_error&) {
    }
    // Only the archive and the destination folder may be in the scratch folder.
    for (const auto& e : fs::directory_iterator(s.root))
        if (e.path() != s.archive && e.path() != s.dest) __builtin_trap();
    for (const auto& e : fs::recursive_directory_iterator(s.dest))
        if (e.path().parent_path() != s.dest || e.is_directory() || e.is_symlink()) __builtin_trap();
    return 0;
}
