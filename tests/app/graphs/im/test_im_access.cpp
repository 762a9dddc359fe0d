// What the induction-motor graphs read of a record, without a display.
#include <gtest/gtest.h>

#include <cmath>

#include "app/graphs/im/im_access.hpp"
#include "core/infra/json/reader.hpp"

using namespace graphs::im;

namespace {

// Checks the functions that take sections, number lists, single values and the synchronous speed
// out of a record, using small Json texts and no window. They share one rule: input that is
// missing or of the wrong kind gives an empty result, NaN or a default, so callers need not test
// the record's shape first.
Json parse(const char* text) { return infra::read_json(text, infra::JsonEncoding::Utf8); }

}  // namespace

TEST(ImAccess, SectionsUnderResultsOnly) {
    const Json three = parse(R"({"results": {"torque_slip_curve": {"slip": [0.1]}, "no_load": {"torque_Nm": 1},
                                             "equivalent_circuit": {"Rs_ohm": 1.5}}})");
    EXPECT_EQ(_get_im_fea_ts(three)["slip"].size(), 1u);
    EXPECT_EQ(_get_im_fea_nl(three)["torque_Nm"], 1);
    // The record has no locked-rotor section, and an absent section reads as empty.
    EXPECT_TRUE(_get_im_fea_lr(three).empty());
    EXPECT_EQ(_get_im_fea_ec(three)["Rs_ohm"], 1.5);
    // A single-phase record keeps its sweep at the top level; a PMSM record has no results.
    for (const char* other : {R"({"ts_curve": {"slip": [0.1]}, "results": {"torque_Nm": 3}})",
                              R"({"back_emf": {"angles_degrees": [0]}})", "[1, 2]", "{}", R"({"results": [1]})"}) {
        // Covers a record that is itself a list and one whose results are a list, where a lookup
        // by key would otherwise fail.
        const Json r = parse(other);
        EXPECT_TRUE(_get_im_fea_ts(r).empty()) << other;
        EXPECT_TRUE(_get_im_fea_ec(r).empty()) << other;
    }
}

TEST(ImAccess, ListsAndValues) {
    const Json m = parse(R"({"a": [1, null, "abc", "2", 3], "b": [], "c": [4, 5], "x": "7", "y": 2.5, "z": null})");
    const auto a = numbers(m, "a");
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0], 1);
    // Even the text "2" becomes NaN: list entries are not converted from text, but they keep their
    // place.
    EXPECT_TRUE(std::isnan(a[1]) && std::isnan(a[2]) && std::isnan(a[3]));
    EXPECT_TRUE(numbers(m, "missing").empty());
    EXPECT_TRUE(numbers(m, "y").empty());
    // The second name is used when the first list is empty as well as when it is absent.
    EXPECT_EQ(numbers_or(m, "b", "c"), (std::vector<double>{4, 5}));
    EXPECT_EQ(numbers_or(m, "missing", "c"), (std::vector<double>{4, 5}));
    EXPECT_EQ(number(m, "y"), 2.5);
    EXPECT_EQ(number(m, "x"), 0.0);
    // Null takes the caller's default, here 1.0.
    EXPECT_EQ(number(m, "z", 1.0), 1.0);
    std::vector<double> x{1, 2, 3}, y{4, 5};
    // Both lists are cut to the shorter length, so x loses its 3.
    pair_up(x, y);
    EXPECT_EQ(x, (std::vector<double>{1, 2}));
    // Of equal maxima the first index wins; an empty list gives kNone.
    EXPECT_EQ(argmax({1, 91.23, 5, 91.23}), 1u);
    EXPECT_EQ(argmax({}), kNone);
}

TEST(ImAccess, SynchronousSpeed) {
    struct Case {
        const char* record;
        const char* project;
        double rpm;
    };
    // Speed is 60 * f / pole pairs, with 50 Hz and four poles as defaults. Pairs are whole and at
    // least one: "5" gives 2 pairs and 1500 rpm, "1" and "0" give 3000. A numeric 0 takes the
    // default instead. A zero f_s passes on to supply_freq_Hz.
    const Case cases[] = {
        {"{}", R"({"NumPoles": "4"})", 1500},    {"{}", R"({"NumPoles": "6"})", 1000},
        {"{}", R"({"NumPoles": "5"})", 1500},    {"{}", R"({"NumPoles": "1"})", 3000},
        {"{}", R"({"NumPoles": "0"})", 3000},    {"{}", "{}", 1500},
        {"{}", R"({"NumPoles": ""})", 1500},     {"{}", R"({"NumPoles": 0})", 1500},
        {"{}", R"({"NumPoles": "4.0"})", 1500},  {"{}", R"({"NumPoles": "abc"})", 1500},
        {"{}", R"({"NumPoles": 6.7})", 1000},
        {R"({"precomputed": {"f_s": 60}})", R"({"NumPoles": "4"})", 1800},
        {R"({"precomputed": {"f_s": 0}, "supply_freq_Hz": 60})", R"({"NumPoles": 4})", 1800},
        {R"({"precomputed": {"f_s": "60"}})", R"({"NumPoles": 2})", 3600},
        {R"({"precomputed": {"f_s": "abc"}})", R"({"NumPoles": 2})", 3000},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(_fea_sync_speed(parse(c.record), parse(c.project)), c.rpm) << c.record << " " << c.project;
}
