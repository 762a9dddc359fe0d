/*
 * Exercises the JSON text reader from bytes to values and from bad bytes to error positions.
 * Accepted input is checked for the kind of each number, for decoded strings and for repeated
 * keys. The same document is then fed in several Unicode encodings, which must all yield one value
 * when detection is asked for. Refused input goes through a helper that catches the parse error
 * and hands it back, so that its line and column can be compared with a table. Nesting is tried on
 * both sides of what the reader allows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/infra/json/reader.hpp"
#include "json_test_util.hpp"

using infra::JsonEncoding;
using infra::JsonParseError;
using infra::read_json;
using namespace std::string_literals;

namespace {

// Encodes code points as UTF-16 or UTF-32 code units of the given byte order.
std::string encode(const std::u32string& text, int unit, bool big_endian) {
    // Code points above U+FFFF need two UTF-16 units. For U+1F600 the remainder is 0xF600: its
    // upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00. UTF-32 takes each code
    // point as one unit.
    std::string out;
    for (char32_t c : text) {
        std::u32string units;
        if (unit == 2 && c > 0xFFFF) {
            units = {static_cast<char32_t>(0xD800 + ((c - 0x10000) >> 10)),
                     static_cast<char32_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        } else {
            units = {c};
        }
        for (char32_t u : units)
            for (int k = 0; k < unit; ++k) {
                // Picks which byte of the unit is written at place k. For two-byte units,
                // big-endian shifts by 8 and then 0, and little-endian by 0 and then 8.
                const int shift = 8 * (big_endian ? unit - 1 - k : k);
                out += static_cast<char>((u >> shift) & 0xFF);
            }
    }
    return out;
}

// Returns a copy of the error so that callers can ask for its position after the catch block has
// ended.
JsonParseError parse_error(const std::string& bytes, JsonEncoding enc = JsonEncoding::Utf8) {
    try {
        read_json(bytes, enc);
    } catch (const JsonParseError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for " << bytes;
    return JsonParseError("none", 0, 0);
}

}  // namespace

TEST(ReadJson, NumberKindsAreKept) {
    const Json v = read_json(R"([7650, 7650.0, 1e5, -0.0, -0, 18446744073709551615, -9223372036854775808,
        18446744073709551616, NaN, Infinity, -Infinity, 0.1, 2.2250738585072014e-308, 1e400])");
    // is_number_integer is also true for unsigned numbers, so the second test is what shows that
    // 7650 is held as signed. Only integers too big for a signed 64-bit value, such as element 5,
    // become unsigned.
    EXPECT_TRUE(v[0].is_number_integer() && !v[0].is_number_unsigned());
    EXPECT_EQ(v[0].get<std::int64_t>(), 7650);
    EXPECT_TRUE(v[1].is_number_float());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_EQ(v[2].get<double>(), 1e5);
    // -0.0 == 0.0 holds, so an equality check would miss a lost sign; signbit sees it. The next
    // element, -0 without a fraction, is an integer.
    EXPECT_TRUE(v[3].is_number_float() && std::signbit(v[3].get<double>()));
    EXPECT_TRUE(v[4].is_number_integer());
    EXPECT_TRUE(v[5].is_number_unsigned());
    EXPECT_EQ(v[5].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(v[6].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    // 18446744073709551616 is 2^64, one more than the largest unsigned 64-bit value, so it falls
    // back to a real. Likewise 1e400, past the range of a double, reads as infinity and not as an
    // error.
    EXPECT_TRUE(v[7].is_number_float());
    EXPECT_EQ(v[7].get<double>(), 18446744073709551616.0);
    EXPECT_TRUE(v[8].is_number_float() && std::isnan(v[8].get<double>()));
    EXPECT_EQ(v[9].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(v[10].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(v[11].get<double>(), 0.1);
    EXPECT_EQ(v[12].get<double>(), 2.2250738585072014e-308);
    EXPECT_EQ(v[13].get<double>(), std::numeric_limits<double>::infinity());
}

TEST(ReadJson, RepeatedKeyKeepsFirstPlaceTakesLastValue) {
    const Json v = read_json(R"({"a": 1, "b": 2, "a": 3})");
    // The third member overwrites the first one's value instead of adding an entry, so two remain.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v.begin().key(), "a");
    EXPECT_EQ(v["a"], 3);
    EXPECT_EQ(read_json(R"({"a":1,"a":2})"), (Json{{"a", 2}}));
}

TEST(ReadJson, StringsAndEscapes) {
    // The raw literal stops before the DEL character because \x7f would stay as four plain
    // characters in it. The ordinary literal that follows supplies the real byte, the closing
    // quote and the bracket.
    const Json v = read_json(R"(["\u00e9\ud83d\ude00", "a\/b\"\\\b\f\n\r\t", "\u0000x", "raw é 😀 )"
                             "\x7f\"]");
    EXPECT_EQ(v[0], "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(v[1], "a/b\"\\\b\f\n\r\t");
    // The string holds a zero byte and an x. The s suffix keeps both; a plain C string would end
    // at the zero.
    EXPECT_EQ(v[2].get<std::string>(), "\0x"s);
    EXPECT_EQ(v[3], "raw \xc3\xa9 \xf0\x9f\x98\x80 \x7f");
}

TEST(ReadJson, EncodingsDetected) {
    // The text mixes ASCII, two-byte characters and one beyond U+FFFF, so surrogate pairs are
    // tested in the UTF-16 forms. It starts with ASCII characters, whose zero bytes can reveal the
    // unit size and byte order where there is no mark.
    const std::u32string text = U"{\"name\": \"\u00dcn\u00ef \U0001F600\", \"n\": [1, 2.5, NaN]}";
    const Json expected = read_json("{\"name\": \"\xc3\x9cn\xc3\xaf \xf0\x9f\x98\x80\", \"n\": [1, 2.5, NaN]}");
    const std::string forms[] = {
        "\xff\xfe"s + encode(text, 2, false),          // UTF-16LE with BOM
        encode(text, 2, true),                         // UTF-16BE without BOM
        "\xfe\xff"s + encode(text, 2, true),           // UTF-16BE with BOM
        encode(text, 2, false),                        // UTF-16LE without BOM
        "\xff\xfe\0\0"s + encode(text, 4, false),      // UTF-32LE with BOM
        encode(text, 4, true),                         // UTF-32BE without BOM
        "\xef\xbb\xbf"s + "{\"name\": \"\xc3\x9cn\xc3\xaf \xf0\x9f\x98\x80\", \"n\": [1, 2.5, NaN]}",  // UTF-8 with BOM
    };
    for (const auto& bytes : forms) EXPECT_TRUE(json_test::bit_equal(read_json(bytes, JsonEncoding::Detect), expected));
    // Short documents: two bytes of UTF-16 and plain UTF-8.
    EXPECT_EQ(read_json("7\0"s, JsonEncoding::Detect), 7);
    // The literal is split because "\07" would be read as one octal escape, the byte 7, instead of
    // a zero byte followed by the digit.
    EXPECT_EQ(read_json("\0" "7"s, JsonEncoding::Detect), 7);
    EXPECT_EQ(read_json("7", JsonEncoding::Detect), 7);
}

TEST(ReadJson, Utf8ModeRefusesByteOrderMark) {
    const auto e = parse_error("\xef\xbb\xbf{}");
    EXPECT_EQ(e.line(), 1u);
    EXPECT_EQ(read_json("\xef\xbb\xbf{}", JsonEncoding::Detect), Json::object());
}

TEST(ReadJson, RefusalsNameLineAndColumn) {
    struct Case {
        std::string bytes;
        std::size_t line, column;
    };
    // Columns count characters, not bytes: in ["é", x] the x is column 7 although é takes two
    // bytes. A bad escape is reported at its backslash and an unterminated string at its opening
    // quote. For [01] the position is the 1, since the 0 is already a whole number.
    const Case cases[] = {
        {"[nan]", 1, 2},
        {"{\"a\":1} x", 1, 9},
        {"[\"a\x01\"]", 1, 4},
        {"[\"\xff\"]", 1, 3},
        {"\xff", 1, 1},
        {"[\"\\ud800\"]", 1, 3},
        {"[\"\\ud800\\u0041\"]", 1, 3},
        {"[\"\\udc00\"]", 1, 3},
        {"", 1, 1},
        {"   \n ", 2, 2},
        {"{\n  \"a\": 1,\n}", 3, 1},
        {"[1,]", 1, 4},
        {"[01]", 1, 3},
        {"[1.]", 1, 4},
        {"[+1]", 1, 2},
        {"[.5]", 1, 2},
        {"[1e]", 1, 4},
        {"[infinity]", 1, 2},
        {"[\"\\x\"]", 1, 3},
        {"[\"abc", 1, 2},
        {"{'a': 1}", 1, 2},
        {"[\"\xc3\xa9\", x]", 1, 7},
        {"[\"\xc0\xaf\"]", 1, 3},
        {"[\"\xed\xa0\x80\"]", 1, 3},
        {"{\"a\" 1}", 1, 6},
        {"[1 2]", 1, 4},
    };
    for (const auto& c : cases) {
        const auto e = parse_error(c.bytes);
        EXPECT_EQ(e.line(), c.line) << c.bytes << ": " << e.what();
        EXPECT_EQ(e.column(), c.column) << c.bytes << ": " << e.what();
        const std::string what = e.what();
        EXPECT_NE(what.find("line " + std::to_string(c.line) + " column " + std::to_string(c.column)),
                  std::string::npos)
            << what;
    }
}

TEST(ReadJson, DetectModeRefusesBrokenUnicode) {
    // A lone high surrogate in UTF-16, an odd byte count, a UTF-32 value beyond U+10FFFF.
    EXPECT_THROW(read_json("\xff\xfe[\0\"\0\x00\xd8\"\0]\0"s, JsonEncoding::Detect), JsonParseError);
    // Three bytes follow the mark, which cannot be split into two-byte units.
    EXPECT_THROW(read_json("\xff\xfe[\0]"s, JsonEncoding::Detect), JsonParseError);
    // The first four bytes are the UTF-32 little-endian mark and the next four give 0x110000, the
    // first value past the Unicode range.
    EXPECT_THROW(read_json("\xff\xfe\0\0\0\0\x11\0"s, JsonEncoding::Detect), JsonParseError);
    // The stray x is the first character after the line break, so the position is counted in
    // decoded characters, and neither the mark nor the zero bytes add to it.
    const auto e = parse_error("\xff\xfe{\0\n\0x\0"s, JsonEncoding::Detect);
    EXPECT_EQ(e.line(), 2u);
    EXPECT_EQ(e.column(), 1u);
}

TEST(ReadJson, DeepNestingIsAnErrorNotACrash) {
    // The unbalanced depth is not the fault here: the brackets match, so only the limit on nesting
    // can cause this error.
    EXPECT_THROW(read_json(std::string(100000, '[') + std::string(100000, ']')), JsonParseError);
    EXPECT_NO_THROW(read_json(std::string(500, '[') + std::string(500, ']')));
}
