/*
 * Checks how the results JSON is named, written and read back, and what is left on disk when
 * saving fails. Tests that touch the disk share a fixture that gives each of them an empty
 * temporary folder and removes it afterwards. They run the save inside a capture, so that the
 * printed lines can be compared along with the file's bytes. The debug variable is set for the
 * length of a test, because it decides whether a successful save prints anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/infra/json/reader.hpp"
#include "core/pmsm/results_file.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

namespace fs = std::filesystem;
using pmsmtest::captured;
using pmsmtest::ScopedEnv;

class ResultsFile : public ::testing::Test {
protected:
    ResultsFile() {
        // The process id keeps test processes running at the same time out of each other's
        // folders; clearing first drops what an earlier run with the same id may have left.
        dir_ = fs::path(testing::TempDir()) / ("qvl_results_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~ResultsFile() override { fs::remove_all(dir_); }
    std::string dir() const { return dir_.string(); }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // Directory iteration has no specified order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST(ResultsFilePath, JoinsTheFolderWithOneSlash) {
    EXPECT_EQ(pmsm::results_file_path("."), "./pmsm_simulation_results.json");
    EXPECT_EQ(pmsm::results_file_path(""), "pmsm_simulation_results.json");
    EXPECT_EQ(pmsm::results_file_path("out/"), "out/pmsm_simulation_results.json");
    EXPECT_EQ(pmsm::results_file_path("/a/b"), "/a/b/pmsm_simulation_results.json");
}

TEST_F(ResultsFile, WritesTheLayoutAndReadsBackWithNonFiniteValues) {
    Json master = Json::object();
    master["material_weights"] = Json{{"fill_factor", std::numeric_limits<double>::quiet_NaN()},
                                      {"name", "Stahl-\u00fc"},
                                      {"inf", -std::numeric_limits<double>::infinity()},
                                      {"n", 0}};
    master["back_emf"] = Json::object();
    master["list"] = Json::array({1.0, 1e-05});
    ScopedEnv quiet("VELDARO_DEBUG", std::nullopt);
    const std::string out = captured([&] { pmsm::save_all_results(master, dir()); });
    EXPECT_EQ(out, "");  // both lines are hidden without debug
    const std::string bytes = test_support::file_bytes(fs::path(dir()) / "pmsm_simulation_results.json");
    // The bytes pin the key order as inserted, ü as an ASCII escape, the empty object on one line
    // and no newline at the end.
    EXPECT_EQ(bytes,
              "{\n"
              "    \"material_weights\": {\n"
              "        \"fill_factor\": NaN,\n"
              "        \"name\": \"Stahl-\\u00fc\",\n"
              "        \"inf\": -Infinity,\n"
              "        \"n\": 0\n"
              "    },\n"
              "    \"back_emf\": {},\n"
              "    \"list\": [\n"
              "        1.0,\n"
              "        1e-05\n"
              "    ]\n"
              "}");
    const Json back = infra::read_json(bytes);
    // NaN is unequal even to itself, so this value needs isnan where the others compare directly.
    EXPECT_TRUE(std::isnan(back["material_weights"]["fill_factor"].get<double>()));
    EXPECT_EQ(back["material_weights"]["name"], "Stahl-\u00fc");
    EXPECT_EQ(back["list"], master["list"]);
}

TEST_F(ResultsFile, SavedLinesShowOnlyWithDebugAndInThatOrder) {
    ScopedEnv debug("VELDARO_DEBUG", "1");
    const std::string path = pmsm::results_file_path(dir() + "/");
    EXPECT_EQ(captured([&] { pmsm::save_all_results(Json::object(), dir() + "/"); }),
              "  Saved -> " + path + "\nResult file written successfully.\n");
}

TEST_F(ResultsFile, AFailedEncodingOrWriteLeavesTheEarlierFileAndPrintsNothing) {
    const fs::path file = fs::path(dir()) / "pmsm_simulation_results.json";
    { std::ofstream(file) << "earlier"; }
    // With debug on a successful save would print, so the empty output below does show that the
    // failure came before the messages.
    ScopedEnv debug("VELDARO_DEBUG", "1");
    Json binary = Json::object();
    // A binary value has no JSON text, so encoding throws; the old content survives only if the
    // file isn't truncated before encoding succeeds.
    binary["x"] = Json::binary({1, 2, 3});
    std::string out = captured([&] { EXPECT_THROW(pmsm::save_all_results(binary, dir()), std::invalid_argument); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(test_support::file_bytes(file), "earlier");
    // A single name in the listing also rules out a leftover partial or temporary file.
    EXPECT_EQ(listing(), std::vector<std::string>{"pmsm_simulation_results.json"});

    const std::string missing = dir() + "/no/such/folder";
    out = captured([&] {
        try {
            pmsm::save_all_results(Json::object(), missing);
            ADD_FAILURE() << "nothing raised";
        } catch (const std::runtime_error& e) {
            // The error has to name the full path that couldn't be written.
            EXPECT_NE(std::string(e.what()).find(missing + "/pmsm_simulation_results.json"), std::string::npos)
                << e.what();
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(listing(), std::vector<std::string>{"pmsm_simulation_results.json"});
}

}  // namespace
