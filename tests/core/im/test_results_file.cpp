/*
 * Follows a results record to disk: the exact bytes, the path formed from the folder, the console
 * line, and what is left behind when writing fails. The writer reports failure as a warning
 * instead of throwing, so the tests capture the console to learn the outcome. The sample record is
 * built with the program's own form helpers, so a change to one of those forms also shows up as a
 * difference from the golden file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/im/record.hpp"
#include "core/im/results_file.hpp"
#include "im_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/checkout_paths.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::WorkFolder;

namespace {

// One of every section form, and the awkward values a record can hold.
Json small_record() {
    // The text mixes a two-byte and a four-byte UTF-8 character, which an escaping writer would
    // have to treat differently.
    Json m = new_master(Json{{"Mot_Family", "Induction Motor é 😀"}});
    complete_phase(m, "material_weights");
    m["material_weights"] = bare_error("weights: 'quoted' \"double\" \\ and a\ttab");
    // The pairs 1e-05 and 0.0001, and 1e16 and 1e15, probe where number formatting changes between
    // plain and exponent form. The values 1.0 and 28 keep a whole real apart from an integer.
    m["precomputed"] = Json{{"nan", std::nan("")},
                            {"inf", std::numeric_limits<double>::infinity()},
                            {"minus_inf", -std::numeric_limits<double>::infinity()},
                            {"small", 1e-05},
                            {"edge", 0.0001},
                            {"big", 1e16},
                            {"under", 1e15},
                            {"half", 2.5},
                            {"one", 1.0},
                            {"count", 28},
                            {"empty_map", Json::object()},
                            {"empty_list", Json::array()},
                            {"none", nullptr},
                            {"flag", true}};
    m["lm_saturation_map"] = aborted_form();
    m["rotor_params"] = rotor_section({{0.05, 2.5, std::nan(""), 1.0, 0.5, 2.0, 1.1, 0.008, std::nan(""), "FALLBACK"}},
                                      1.0, 0.008, "Stage 3 broke");
    m["results"] = error_form("no curve");
    return m;
}

}  // namespace

TEST(ImResultsFile, LayoutByteForByte) {
    WorkFolder wf;
    const std::string out = console_of([&] {
        DebugSwitch on("1");
        _write_results(small_record(), wf.dir().string());
    });
    EXPECT_EQ(out, "[SimulateIM] Results written to " + (wf.dir() / "im_simulation_results.json").string() + "\n");
    const std::string golden = test_support::file_bytes(checkout::test_data_dir() / "im" /
                                                        "results_golden.json");
    // An empty golden file would match an empty result, so that case is ruled out first.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(test_support::file_bytes(wf.dir() / "im_simulation_results.json"), golden);
}

TEST(ImResultsFile, FailedWritesKeepTheEarlierFile) {
    WorkFolder wf;
    const std::filesystem::path locked = wf.dir() / "locked";
    std::filesystem::create_directories(locked);
    im_test::write_file(locked / "im_simulation_results.json", "earlier");
    ::chmod(locked.c_str(), 0500);
    // Creating a file needs write permission on its folder, which mode 0500 takes away. Root
    // ignores that mode, so the test then provokes the failure with a folder that does not exist.
    if (::access((locked / "probe").c_str(), F_OK) == 0 || ::geteuid() == 0) {
        // Permissions do not bind here (running as root): a missing folder fails the same way.
        ::chmod(locked.c_str(), 0700);
        const std::string out = console_of([&] { _write_results(small_record(), (wf.dir() / "no" / "such").string()); });
        EXPECT_EQ(out, "[SimulateIM] WARNING: could not write results JSON: No such file or directory\n");
    } else {
        const std::string out = console_of([&] { _write_results(small_record(), locked.string()); });
        EXPECT_EQ(out, "[SimulateIM] WARNING: could not write results JSON: Permission denied\n");
    }
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(test_support::file_bytes(locked / "im_simulation_results.json"), "earlier");
    std::size_t files = 0;
    // Adds one for each regular file. Only the earlier result may be left, so a partly written
    // temporary file would raise the count to 2.
    for (const auto& e : std::filesystem::directory_iterator(locked)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file remains";

    // Text that is no UTF-8 cannot be written: the warning names the writer's reason.
    const std::string bad = console_of([&] { _write_results(Json{{"k", "\xff"}}, wf.dir().string()); });
    EXPECT_EQ(bad.rfind("[SimulateIM] WARNING: could not write results JSON: ", 0), 0u) << bad;
    EXPECT_FALSE(std::filesystem::exists(wf.dir() / "im_simulation_results.json"));

    // "" is the working folder.
    console_of([&] { _write_results(Json{{"a", 1}}, ""); });
    EXPECT_EQ(test_support::file_bytes(wf.dir() / "im_simulation_results.json"), "{\n  \"a\": 1\n}");
    // A trailing slash must not be doubled when the file name is appended.
    EXPECT_EQ(results_path("out/"), "out/im_simulation_results.json");
    EXPECT_EQ(results_path("out"), "out/im_simulation_results.json");
}
