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
#include <utility>
#include <vector>

#include <zip.h>

#include "core/project/qvl_io.hpp"
#include "large_seeds.hpp"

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

// The members as a ZIP archive, each stored or deflated.
std::string archive(const std::vector<std::pair<std::string, std::string>>& members, bool deflate) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
    for (const auto& [name, bytes] : members) {
        const zip_int64_t i = zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    }
    zip_close(z);
    std::string result;
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    result.resize(static_cast<std::size_t>(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, result.data(), result.size());
    zip_source_close(out);
    zip_source_free(out);
    return result;
}

// A project of a motor's keys, its results and its model files, the model n nodes long.
std::vector<std::pair<std::string, std::string>> project(int n) {
    std::string data = "{\n    \"Mot_Family\": \"PMSM\",\n    \"NumSlots\": \"36\"";
    for (int k = 0; k < 200; ++k) data += ",\n    \"Field " + std::to_string(k) + "\": \"" + std::to_string(k * 7) + "\"";
    data += "\n}\n";
    std::string results = "{\"back_emf\": {\"phase_a\": [";
    for (int i = 0; i < n / 4; ++i) results += (i ? ", " : "") + std::to_string(i % 400 - 200) + ".5";
    results += "]}}\n";
    std::string model = "quorvel-fem 1\n[nodes] " + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) model += "node " + std::to_string(i % 300) + " " + std::to_string(i / 300) + ".25 1\n";
    return {{"project_data.json", data}, {"pmsm_simulation_results.json", results}, {"temp_wdg.FEM", model},
            {"temp_Bemf.ans", std::string(static_cast<std::size_t>(n) * 4, '\x5a')}};
}

}  // namespace

// A project archive of about a megabyte, its members stored, and one deflated from about
// four megabytes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] {
        return fuzz_seeds::Seeds{
            {"large_stored.qvl", fuzz_seeds::largest(100000, [](int n) { return archive(project(n), false); })},
            {"large_deflated.qvl", archive(project(130000), true)},
        };
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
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
