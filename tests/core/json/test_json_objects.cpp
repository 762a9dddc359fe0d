// Objects of many keys: the reader, the CBOR reader and the merge give exactly what
// Json::operator[] gives, member by member.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/infra/json/objects.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "json_test_util.hpp"

using infra::merge_json;
using infra::read_cbor;
using infra::read_json;

namespace {

// Keys with repeats scattered among them, some the same text spelt with an escape.
struct Members {
    std::vector<std::pair<std::string, std::string>> spelt;  // (key as written, value)
    Json expected = Json::object();                          // filled by operator[]
};

Members members(std::size_t n, unsigned seed) {
    Members m;
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t id = i > 3 && rng() % 4 == 0 ? rng() % i : i;  // a quarter repeat an earlier key
        const std::string key = "k" + std::to_string(id);
        // "k12" may come as "\u006b12": the same key once read.
        const std::string written = rng() % 5 == 0 ? "\\u006b" + key.substr(1) : key;
        m.spelt.emplace_back(written, std::to_string(i));
        m.expected[key] = static_cast<int>(i);
    }
    return m;
}

std::string text_of(const Members& m) {
    std::string out = "{";
    for (const auto& [k, v] : m.spelt) out += (out.size() > 1 ? ", \"" : "\"") + k + "\": " + v;
    return out + "}";
}

}  // namespace

TEST(JsonObjects, ReadKeysInFirstPlaceWithTheLastValueAtEverySize) {
    // One member, a few, and many.
    for (const std::size_t n : {1u, 2u, 15u, 16u, 17u, 40u, 5000u}) {
        SCOPED_TRACE(n);
        const Members m = members(n, static_cast<unsigned>(n));
        const Json v = read_json(text_of(m));
        EXPECT_TRUE(json_test::bit_equal(v, m.expected));
        // Nested the same way one level down.
        const Json nested = read_json("{\"outer\": " + text_of(m) + ", \"outer\": " + text_of(m) + "}");
        EXPECT_TRUE(json_test::bit_equal(nested, Json{{"outer", m.expected}}));
    }
    // The empty key is a key like any other.
    EXPECT_EQ(read_json(R"({"": 1, "a": 2, "": 3})"), (Json{{"", 3}, {"a", 2}}));
}

TEST(JsonObjects, CborReadsAsTheLibraryReadsIt) {
    const Json doc = {{"n", Json::array({1, -2, 3.5, nullptr, true, "t"})},
                      {"big", read_json(text_of(members(3000, 7)))},
                      {"bin", Json::binary({1, 2, 3}, 9)}};
    const std::vector<std::uint8_t> good = Json::to_cbor(doc);
    // A map of three entries whose first key comes again: 0xa3 "a" 1 "b" 2 "a" 3.
    const std::vector<std::uint8_t> repeated = {0xa3, 0x61, 'a', 0x01, 0x61, 'b', 0x02, 0x61, 'a', 0x03};
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // A map and an array claiming 2^64 - 1 entries, and a trailing byte.
    const std::vector<std::uint8_t> huge_map = {0xbb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const std::vector<std::uint8_t> huge_array = {0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const std::vector<std::uint8_t> trailing = [&] {
        auto t = good;
        t.push_back(0x00);
        return t;
    }();
    for (const auto* bytes : {&good, &repeated, &truncated, &huge_map, &huge_array, &trailing}) {
        const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        std::string want, got;
        Json expected, read;
        try {
            expected = Json::from_cbor(*bytes);
        } catch (const Json::exception& e) {
            want = e.what();
        }
        try {
            read = read_cbor(view);
        } catch (const Json::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, want);
        EXPECT_TRUE(json_test::bit_equal(read, expected)) << infra::write_json(read, 0).substr(0, 200);
    }
    EXPECT_EQ(read_cbor(std::string_view(reinterpret_cast<const char*>(repeated.data()), repeated.size())),
              (Json{{"a", 3}, {"b", 2}}));
}

TEST(JsonObjects, MergeWritesOverAsOperatorIndexDoes) {
    const Json small = {{"b", 1}, {"a", 2}};
    const Json large = read_json(text_of(members(2000, 3)));
    const Json overlapping = read_json(text_of(members(3000, 4)));  // shares its first keys with `large`
    struct Case {
        const char* what;
        Json into, from;
    };
    const std::vector<Case> cases = {
        {"new keys at the end", small, {{"c", 3}, {"a", 9}}},
        {"into null", nullptr, small},
        {"into null from nothing", nullptr, Json::object()},
        {"from a list", small, Json::array({1, 2})},
        {"many into many", large, overlapping},
        {"many into few", small, large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json expected = c.into;
        if (c.from.is_object())
            for (auto it = c.from.begin(); it != c.from.end(); ++it) expected[it.key()] = it.value();
        Json merged = c.into;
        merge_json(merged, c.from);
        EXPECT_TRUE(json_test::bit_equal(merged, expected));
    }
    Json self = large;
    merge_json(self, self);
    EXPECT_EQ(self, large);

    Json text = "not a map";
    std::string want;
    try {
        (void)text["b"];
    } catch (const Json::type_error& e) {
        want = e.what();
    }
    try {
        merge_json(text, small);
        ADD_FAILURE() << "merged into a text";
    } catch (const Json::type_error& e) {
        EXPECT_EQ(e.what(), want);
    }
}
