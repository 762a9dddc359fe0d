// The readers of outside input at three sizes ten times apart, 100 KB, 1 MB and 10 MB of
// the same kind of input (tests/support/scaling_inputs.hpp), and the files that stalled
// them before: the time of one read and the peak memory it took above what the process
// held, each read in a child process of its own. Counters: input_MB (the file's size),
// above_start_MiB, and items (keys, records or rows read).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "child_peak.hpp"
#include "core/export/xlsx/reader.hpp"
#include "core/infra/core_config.hpp"
#include "core/infra/json/reader.hpp"
#include "core/materials/library.hpp"
#include "core/project/qvl_io.hpp"
#include "support/scaling_inputs.hpp"

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() : path(fs::temp_directory_path() / ("qvl_bench_scaling_" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path / "open");
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One input on disk and the read of it; `read` says whether it ended as expected.
struct Input {
    fs::path file;
    std::size_t items = 0;
    std::function<bool()> read;
};

void measure(benchmark::State& state, const Input& input) {
    double peak = 0;
    for (auto _ : state) {
        const auto run = bench_support::run_in_child(input.read);
        state.SetIterationTime(run.seconds);
        if (!run.ok) state.SkipWithError("not read as expected");
        peak = std::max(peak, run.above_start_mib);
    }
    state.counters["input_MB"] = static_cast<double>(fs::file_size(input.file)) / 1e6;
    state.counters["above_start_MiB"] = peak;
    state.counters["items"] = static_cast<double>(input.items);
}

std::size_t size_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void BM_Project(benchmark::State& state) {
    Folder dir;
    const auto map = test_support::flat_map(size_of(state));
    {
        const Json data = infra::read_json(map.bytes);
        qvl_io::write_qvl(dir.path / "p.qvl", data, std::nullopt, dir.path);
    }
    measure(state, {dir.path / "p.qvl", map.items, [&] {
                        return qvl_io::read_qvl(dir.path / "p.qvl", dir.path / "open").project_data.size() == map.items;
                    }});
}

// Every size here is past the settings file's limit: the time and memory of the refusal.
// Sizes of 100 MB and more are sparse files, as a file of zeros the settings path may hold.
void BM_Settings(benchmark::State& state) {
    Folder dir;
    const fs::path file = dir.path / "settings.json";
    if (size_of(state) <= 10'000'000) {
        put(file, test_support::flat_map(size_of(state)).bytes);
    } else {
        put(file, "{\"cores\": 3}");
        fs::resize_file(file, size_of(state));
    }
    core_config::detail::override_settings_path(file.string());
    measure(state, {file, 0, [&] { return core_config::_read_all().empty(); }});
    core_config::detail::override_settings_path(std::nullopt);
}

void library(benchmark::State& state, const test_support::Scaled& lib) {
    Folder dir;
    put(dir.path / "material_lib.json", lib.bytes);
    materials::set_resource_folder(dir.path.string());
    measure(state, {dir.path / "material_lib.json", lib.items,
                    [&] { return materials::load_material_lib_checked().state == materials::LibraryState::Loaded; }});
    materials::set_resource_folder({});
}

void BM_Library(benchmark::State& state) { library(state, test_support::material_library(size_of(state))); }
void BM_LibraryOneWideRecord(benchmark::State& state) {
    library(state, test_support::wide_record_library(size_of(state)));
}

void BM_Results(benchmark::State& state) {
    Folder dir;
    const auto results = test_support::results_file(size_of(state));
    put(dir.path / "pmsm_simulation_results.json", results.bytes);
    // As the results pages read it: the whole file, then the parse.
    measure(state, {dir.path / "pmsm_simulation_results.json", results.items, [&] {
                        return infra::read_json(slurp(dir.path / "pmsm_simulation_results.json"))["curve"].size() ==
                               results.items;
                    }});
}

void BM_Workbook(benchmark::State& state) {
    Folder dir;
    std::size_t rows = 0;
    test_support::write_zip((dir.path / "book.xlsx").string(), test_support::workbook(size_of(state), rows));
    measure(state, {dir.path / "book.xlsx", rows,
                    [&] { return xlsx::read_active_sheet((dir.path / "book.xlsx").string()).size() == rows; }});
}

#define SIZES ->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
BENCHMARK(BM_Project) SIZES;
BENCHMARK(BM_Settings) SIZES->Arg(100'000'000)->Arg(1'000'000'000);
BENCHMARK(BM_Library) SIZES;
BENCHMARK(BM_LibraryOneWideRecord) SIZES;
BENCHMARK(BM_Results) SIZES;
BENCHMARK(BM_Workbook) SIZES;

// ---- the files that stalled the readers -------------------------------------------------

std::string keys_object(std::size_t n, const char* value) {
    std::string s = "{";
    for (std::size_t i = 0; i < n; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
    return s + "}";
}

void BM_JsonObjectOfKeys(benchmark::State& state) {
    Folder dir;
    const std::size_t n = size_of(state);
    put(dir.path / "keys.json", keys_object(n, "1"));
    measure(state, {dir.path / "keys.json", n, [&] { return infra::read_json(slurp(dir.path / "keys.json")).size() == n; }});
}
BENCHMARK(BM_JsonObjectOfKeys)
    ->Arg(20'000)
    ->Arg(80'000)
    ->Arg(300'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The object filling the reader did before, by operator[], in the same minutes.
void BM_FilledByOperatorIndex(benchmark::State& state) {
    const std::size_t n = size_of(state);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("k" + std::to_string(i));
    for (auto _ : state) {
        Json obj = Json::object();
        for (const auto& k : keys) obj[k] = 1;
        benchmark::DoNotOptimize(obj);
    }
    state.counters["items"] = static_cast<double>(n);
}
BENCHMARK(BM_FilledByOperatorIndex)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Project data of 300,000 keys in a small archive.
void BM_ProjectOf300kKeys(benchmark::State& state) {
    Folder dir;
    {
        const Json data = infra::read_json(keys_object(300'000, "\"\""));
        qvl_io::write_qvl(dir.path / "p.qvl", data, std::nullopt, dir.path);
    }
    measure(state, {dir.path / "p.qvl", 300'000,
                    [&] { return qvl_io::read_qvl(dir.path / "p.qvl", dir.path / "open").project_data.size() == 300'000; }});
}
BENCHMARK(BM_ProjectOf300kKeys)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 200,000 materials in 2 MB: named entries of one object, and records of a list.
void BM_LibraryOf200kMaterials(benchmark::State& state) {
    std::string text;
    if (state.range(0) == 0) {
        text = "{\"steel\": [], \"magnet\": [], \"winding\": [], \"named\": " + keys_object(200'000, "{}") + "}";
    } else {
        text = "{\"steel\": [";
        for (int i = 0; i < 200'000; ++i) text += (i ? ",{\"name\":\"s" : "{\"name\":\"s") + std::to_string(i) + "\"}";
        text += "], \"magnet\": [], \"winding\": []}";
    }
    test_support::Scaled lib{text, 200'000};
    state.SetLabel(state.range(0) == 0 ? "named entries" : "records");
    library(state, lib);
}
BENCHMARK(BM_LibraryOf200kMaterials)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One row of 500,000 attributes; one shared string of 63 MB.
void hostile_workbook(benchmark::State& state, const std::string& strings, const std::string& sheet,
                      const std::string& reason) {
    Folder dir;
    std::size_t rows = 0;
    auto parts = test_support::workbook(0, rows);
    test_support::part_named(parts, "xl/sharedStrings.xml").bytes = strings;
    test_support::part_named(parts, "xl/worksheets/sheet1.xml").bytes = sheet;
    test_support::write_zip((dir.path / "book.xlsx").string(), parts);
    parts.clear();
    measure(state, {dir.path / "book.xlsx", 1, [&] {
                        try {
                            xlsx::read_active_sheet((dir.path / "book.xlsx").string());
                        } catch (const xlsx::ReadError& e) {
                            return e.reason() == reason;
                        }
                        return false;
                    }});
}

const std::string kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

void BM_RowOf500kAttributes(benchmark::State& state) {
    std::string row = "<row";
    for (int i = 0; i < 500'000; ++i) row += " a" + std::to_string(i) + "=\"1\"";
    hostile_workbook(state, "<sst xmlns=\"" + kNs + "\"/>",
                     "<worksheet xmlns=\"" + kNs + "\"><sheetData>" + row + "/></sheetData></worksheet>",
                     "an element at line 1 has more than 128 attributes, the limit");
}
BENCHMARK(BM_RowOf500kAttributes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SharedStringOf63MB(benchmark::State& state) {
    hostile_workbook(state, "<sst xmlns=\"" + kNs + "\"><si><t>" + std::string(63'000'000, 'x') + "</t></si></sst>",
                     "<worksheet xmlns=\"" + kNs + "\"><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
                     "a run of text at line 1 passes the limit of 1,048,576 bytes");
}
BENCHMARK(BM_SharedStringOf63MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
