// Readers of the project data, the library loader with its cache, and the steel loss
// coefficients of the analytical induction-motor parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "core/analytic/im/inputs.hpp"
#include "im_fixture.hpp"

using namespace analytic::mec_im;
using namespace im_param_test;

namespace {

// Each key holds one shape of stored value: padded text, decimal comma, list, null, special floats
// and the various spellings of no. The key " no" itself begins with a space.
const Json kText = Json::parse(R"({"a":" 2.5 ","e":"","b":"   ","w":"abc","c":"2,5","l":[1],"n":"nan","i":"inf",
  "f":"12.9","m":"-3.7","x":"1e3","big":"1e19","F":"False","NO":"NO","z":"0","null":null,"zero":0,"arr":[],
  " no":" no","zz":"0.0","off":"off","five":5,"t3":3})");

}  // namespace

TEST(MecImReaders, NumbersCountsAndFlags) {
    EXPECT_EQ(_fget(kText, "a", 7.0), 2.5);
    // Text that is not wholly a number gives the default, a decimal comma included, and so does a
    // list.
    for (const char* k : {"e", "b", "w", "c", "l", "absent"}) EXPECT_EQ(_fget(kText, k, 7.0), 7.0) << k;
    EXPECT_EQ(_fget(kText, "t3", 0.0), 3.0);
    // NaN and infinity are read as numbers, not replaced by the default, so callers of _fget can
    // receive them.
    EXPECT_TRUE(std::isnan(_fget(kText, "n", 1.0)));
    EXPECT_EQ(_fget(kText, "i", 1.0), INFINITY);

    // Counts are read as floating point and cut towards zero: 12.9 gives 12, −3.7 gives −3, and
    // "1e3" is a valid 1000.
    EXPECT_EQ(_iget(kText, "f", 0), 12);
    EXPECT_EQ(_iget(kText, "m", 0), -3);
    EXPECT_EQ(_iget(kText, "x", 0), 1000);
    // NaN falls back to the default here, while infinity throws.
    EXPECT_EQ(_iget(kText, "n", 9), 9);
    EXPECT_EQ(_iget(kText, "e", 9), 9);
    EXPECT_THROW(_iget(kText, "i", 0), std::overflow_error);
    // 1e19 is finite but beyond a signed 64-bit integer, whose limit is about 9.22e18.
    EXPECT_THROW(_iget(kText, "big", 0), std::overflow_error);

    // False comes from the words false and no in any letter case, the text "0", and empty or zero
    // values.
    for (const char* k : {"F", "NO", "z", "e", "null", "zero", "arr"}) EXPECT_FALSE(_bget(kText, k)) << k;
    // The text is not trimmed and not read as a number, so " no" and "0.0" count as true, as does
    // "off". An absent key is true unless the caller passes another default.
    for (const char* k : {" no", "zz", "off", "five", "absent"}) EXPECT_TRUE(_bget(kText, k)) << k;
    EXPECT_FALSE(_bget(kText, "absent", Json(false)));
}

TEST_F(MecImLib, LibraryLoadsOnceAndStaysCached) {
    lib_.library(mec_test::lib({}, Json::array({{{"name", "S"}, {"kh", 1}}})));
    const auto first = stdout_lines([] { _load_material_lib(); });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], "[MEC_IM] material_lib.json loaded from: " + (lib_.path() / "material_lib.json").string());
    // Keeps the shared pointer alive so that the later load can be compared with it by address.
    const auto held = quiet([] { return _load_material_lib(); });
    // With the file gone, a second load can succeed only from the cache; the empty output and the
    // equal pointer confirm it.
    std::filesystem::remove(lib_.path() / "material_lib.json");
    std::shared_ptr<const Json> again;
    EXPECT_TRUE(stdout_lines([&] { again = _load_material_lib(); }).empty());
    EXPECT_EQ(again.get(), held.get());
    // The name is trimmed before the lookup, and the cached library answers it.
    EXPECT_EQ(_find_mat(Json(" S "), "steel")->at("kh"), 1);
}

TEST_F(MecImLib, CandidateOrderAndFirstCallsFromManyThreads) {
    namespace fs = std::filesystem;
    fs::create_directories(lib_.path() / "femm_scripts" / "Simulation" / "material_lib.json");  // a folder: passed over
    fs::create_directories(lib_.path() / "GUI");
    // This file lies in the library folder itself, the last place searched, so the one in GUI must
    // win.
    lib_.library(mec_test::lib({}, Json::array({{{"name", "Beside"}}})));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before any thread reads it.
    std::ofstream(lib_.path() / "GUI" / "material_lib.json") << R"({"steel": [{"name": "InGui"}]})";
    std::vector<std::string> lines = stdout_lines([] {
        std::vector<std::thread> threads;
        // Eight threads race for the first load; a single printed line shows that just one of them
        // did the reading. They are joined inside the capture, so no output can arrive after it
        // ends.
        for (int i = 0; i < 8; ++i) threads.emplace_back([] { _load_material_lib(); });
        for (auto& t : threads) t.join();
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[MEC_IM] material_lib.json loaded from: " + (lib_.path() / "GUI" / "material_lib.json").string());
    EXPECT_NE(_find_mat("InGui", "steel"), nullptr);
    EXPECT_EQ(_find_mat("Beside", "steel"), nullptr);
}

TEST_F(MecImLib, NoLibraryGivesTheM19Fallback) {
    EXPECT_EQ(_find_mat("", "steel"), nullptr);  // reads nothing, so no error either
    SteelCoeffs c{};
    const auto lines = stdout_lines([&] { c = _get_steel_coreloss_coeffs_im(Json::object(), "StatorSteel", "Stator"); });
    const std::string p = lib_.path().string();
    // The not-found message spans four lines, one for each place searched, in search order; the
    // fallback notice makes the fifth.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[MEC_IM CoreLoss Stator] Could not read material_lib: [MEC_IM] material_lib.json not found. Searched:");
    EXPECT_EQ(lines[1], "  " + p + "/femm_scripts/Simulation/material_lib.json");
    EXPECT_EQ(lines[2], "  " + p + "/GUI/material_lib.json");
    EXPECT_EQ(lines[3], "  " + p + "/material_lib.json");
    EXPECT_EQ(lines[4], "[MEC_IM CoreLoss Stator] No kh/kc/n for '' \u2014 using M-19 fallback.");
    EXPECT_EQ(c.kh, 0.0275);
    EXPECT_EQ(c.kc, 0.000183);
    EXPECT_EQ(c.n, 1.83);
    EXPECT_EQ(c.density, 7650.0);
    EXPECT_EQ(c.lam_fill_factor, 0.97);
    // A failed load is retried once a file exists.
    lib_.library(mec_test::lib());
    // The failure above must not have been cached, or this load would throw again.
    EXPECT_NO_THROW(quiet([] { return _load_material_lib(); }));
}

TEST_F(MecImLib, SteelRecords) {
    // A kh of 0 is a valid coefficient, whereas a density or fill factor of 0 takes the default.
    // The first "Late" has a null kh and is passed over for the second of that name. "Word" has a
    // kh that cannot be converted.
    const Json steels = Json::array({
        {{"name", "Zero"}, {"kh", 0}, {"kc", 1e-4}, {"n", 2.0}, {"density", 0}, {"lam_fill_factor", "0"}},
        {{"name", "Late"}, {"kh", nullptr}, {"kc", 1e-4}, {"n", 2}},
        {{"name", "Late"}, {"kh", 0.03}, {"kc", 2e-4}, {"n", 1.9}, {"density", 7800}},
        {{"name", "Word"}, {"kh", "abc"}, {"kc", 1e-4}, {"n", 2}},
    });
    lib_.library(mec_test::lib({}, steels));
    // Loaded beforehand so that the loader's own line does not appear in the output compared
    // below.
    quiet([] { return _load_material_lib(); });
    struct Case {
        const char* name;
        SteelCoeffs want;
        std::vector<std::string> lines;
    } cases[] = {
        {"Zero", {0.0, 1e-4, 2.0, 7650.0, 0.97}, {"[MEC_IM CoreLoss Stator] 'Zero': kh=0, kc=0.0001, n=2.0"}},
        {"Late", {0.03, 2e-4, 1.9, 7800.0, 0.97}, {"[MEC_IM CoreLoss Stator] 'Late': kh=0.03, kc=0.0002, n=1.9"}},
        {"Word",
         kM19,
         {"[MEC_IM CoreLoss Stator] 'Word': kh=abc, kc=0.0001, n=2",
          "[MEC_IM CoreLoss Stator] Could not read material_lib: could not convert text to a number: 'abc'",
          "[MEC_IM CoreLoss Stator] No kh/kc/n for 'Word' \u2014 using M-19 fallback."}},
    };
    // The record is printed as stored before its values are converted, so "Word" shows kh=abc
    // first, then the error, then the fallback to all five M-19 values. It also explains n=2.0 in
    // one line and n=2 in another.
    for (const Case& c : cases) {
        SteelCoeffs got{};
        const auto lines = stdout_lines(
            [&] { got = _get_steel_coreloss_coeffs_im(Json{{"StatorSteel", c.name}}, "StatorSteel", "Stator"); });
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(got.kh, c.want.kh) << c.name;
        EXPECT_EQ(got.kc, c.want.kc) << c.name;
        EXPECT_EQ(got.n, c.want.n) << c.name;
        EXPECT_EQ(got.density, c.want.density) << c.name;
        EXPECT_EQ(got.lam_fill_factor, c.want.lam_fill_factor) << c.name;
    }
}
