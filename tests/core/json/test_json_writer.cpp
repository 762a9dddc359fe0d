/*
 * Checks the JSON writer by comparing its output with stored files and by reading it back. One
 * record built in code gathers the awkward cases: key order, integers beside equal reals,
 * non-finite numbers, escapes and empty containers. Writing it must give the stored bytes at each
 * indent, and reading those bytes must give the record again. Smaller tests cover single values,
 * content that has no JSON form, and extreme numbers that have to survive a round trip bit for
 * bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "json_test_util.hpp"
#include "support/checkout_paths.hpp"

using infra::write_json;
using json_test::bit_equal;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string golden(int indent) {
    // A file that cannot be opened comes back as an empty string, not as an error, which is why
    // the byte comparison first asserts that the text is not empty.
    return json_test::slurp(checkout::test_data_dir().string() + "/json/record_indent" + std::to_string(indent) + ".json");
}

Json record() {
    Json r = Json::object();
    // The order of assignment matters: "z" comes before "a" so that a writer or container that
    // sorted its keys would not match the stored text.
    r["z"] = "first key";
    r["a"] = "second key";
    r["int_zero"] = 0;
    r["real_zero"] = 0.0;
    r["int"] = 7650;
    r["real"] = 7650.0;
    r["reals"] = Json::array({0.1, 1e-05, 0.0001, 0.00025, 1e15, 1e16, -0.0});
    r["non_finite"] = Json::array({kNaN, kInf, -kInf});
    // `t` refers to a member inside `r`, and adding a key to `r` may move its members. Every use
    // of `t` therefore comes before the next key is added; `inner` below follows the same rule.
    Json& t = r["texts"];
    t["e_acute"] = "\xc3\xa9";
    t["emoji"] = "\xf0\x9f\x98\x80";
    t["slash"] = "a/b";
    t["tab"] = "a\tb";
    t["u0001"] = "\x01";
    t["del"] = "\x7f";
    t["escapes"] = "\"\\\b\f\n\r";
    t["k\xc3\xa9y"] = "";
    r["empty_object"] = Json::object();
    r["empty_list"] = Json::array();
    Json& inner = r["nested"]["inner"];
    inner["pairs"] = Json::array({Json::array({0.0, 0.0}), Json::array({1.2, 1000})});
    inner["none"] = nullptr;
    inner["yes"] = true;
    inner["no"] = false;
    inner["deep"] = Json::array({Json::object(), Json::array()});
    // These cover the ends of the integer and real ranges, including 2^64 - 1, which fits only the
    // unsigned kind.
    r["numbers"] = Json::array({1, 2.5, -3, std::numeric_limits<std::uint64_t>::max(),
                                std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()});
    return r;
}

}  // namespace

TEST(WriteJson, GoldenRecordByteExact) {
    for (int indent : {2, 4}) {
        const std::string expected = golden(indent);
        ASSERT_FALSE(expected.empty());
        // The writer adds no final line break, so a stored file that gained one, say from an
        // editor, is reported here directly.
        ASSERT_NE(expected.back(), '\n');
        EXPECT_EQ(write_json(record(), indent), expected) << "indent " << indent;
    }
}

TEST(WriteJson, GoldenReadsBackAndRewritesIdentically) {
    for (int indent : {2, 4}) {
        const std::string bytes = golden(indent);
        const Json parsed = infra::read_json(bytes);
        // bit_equal is needed because the record holds NaN, which ordinary equality never matches,
        // and -0.0, which it cannot tell from 0.0.
        EXPECT_TRUE(bit_equal(parsed, record())) << "indent " << indent;
        EXPECT_EQ(write_json(parsed, indent), bytes) << "indent " << indent;
    }
}

TEST(WriteJson, ScalarsAtTopLevelAndEmptyContainers) {
    EXPECT_EQ(write_json(Json(1e15), 2), "1000000000000000.0");
    EXPECT_EQ(write_json(Json(kNaN), 2), "NaN");
    EXPECT_EQ(write_json(Json(-kInf), 4), "-Infinity");
    // The three bytes are the UTF-8 form of U+20AC, and the output is its six-character ASCII
    // escape.
    EXPECT_EQ(write_json(Json("\xe2\x82\xac"), 2), "\"\\u20ac\"");
    EXPECT_EQ(write_json(Json::object(), 2), "{}");
    EXPECT_EQ(write_json(Json::array(), 4), "[]");
    // Indent 0 still breaks lines but puts no spaces before them; it does not mean a compact form.
    EXPECT_EQ(write_json(Json::parse(R"({"a": [1]})"), 0), "{\n\"a\": [\n1\n]\n}");
}

TEST(WriteJson, RefusesWhatJsonCannotHold) {
    EXPECT_THROW(write_json(Json("bad \xff byte"), 2), std::invalid_argument);
    // The key holds a surrogate, U+D800, encoded as three bytes. UTF-8 does not allow that, and
    // the check must cover keys as well as values.
    EXPECT_THROW(write_json(Json{{"k\xed\xa0\x80", 1}}, 2), std::invalid_argument);
    EXPECT_THROW(write_json(Json::binary({1, 2}), 2), std::invalid_argument);
}

TEST(WriteJson, ReadOfWriteIsBitIdentical) {
    Json v = Json::array();
    const double reals[] = {kNaN, kInf, -kInf, -0.0, 0.0, 5e-324, 2.2250738585072014e-308,
                            1.7976931348623157e308, 1.0 / 3.0, 123456.789e-30, 9.999999999999999e15, 1e16, 1e-4,
                            9.99999999999999e-5};
    for (double x : reals) v.push_back(x);
    v.push_back(std::numeric_limits<std::int64_t>::min());
    v.push_back(std::numeric_limits<std::uint64_t>::max());
    // The text runs from control characters to U+FFFF and U+10FFFF, the last code point, which
    // takes a surrogate pair when written as escapes.
    v.push_back(Json{{"s", "\x01\x1f \x7f\xc2\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf"}, {"e", Json::object()}});
    for (int indent : {2, 4}) EXPECT_TRUE(bit_equal(infra::read_json(write_json(v, indent)), v));
}
