// The CBOR reader on messages nobody here wrote: nesting past the JSON reader's depth and
// chunked strings inside chunked strings are refused without a deep recursion, huge claimed
// lengths cost nothing, and everything else reads (or fails) exactly as the library reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/infra/json/reader.hpp"
#include "json_test_util.hpp"

// Bytes handed out by operator new while `g_counting` is set: the work a read allocates.
namespace {
// Both are atomic because the replaced operator new serves every thread of the test program, not
// just the one that reads. Relaxed order is enough for a plain sum.
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_allocated{0};
}  // namespace

// This replaces the allocation function for the whole program. Containers are counted without any
// hook in the reader, since the standard allocator ends up here. Sizes are only added, never taken
// off on delete, so the figure is the total handed out and not the peak.
void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocated.fetch_add(n, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
    // asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using infra::kMaxJsonDepth;
using infra::read_cbor;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes `unit` n times and then `tail`. For example, repeat({0x81}, 2, {0x00}) gives 81 81 00: a
// list of one holding a list of one holding the integer 0.
Bytes repeat(std::initializer_list<std::uint8_t> unit, std::size_t n, Bytes tail = {}) {
    Bytes out;
    out.reserve(unit.size() * n + tail.size());
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), unit);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The view borrows the vector's bytes, so the vector must outlive each use of it.
std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The error read_cbor gives, "" when it reads; the bytes it allocated on the way.
struct Outcome {
    std::string error;
    std::size_t allocated = 0;
    Json value;
};

// Counting is on only around the call to read_cbor and the copying of an error's text, so building
// the input costs nothing in the figure. The counter is shared, so reads must not overlap. An
// exception of another type is not caught and would leave counting on.
Outcome read(const Bytes& b) {
    Outcome out;
    g_allocated = 0;
    g_counting = true;
    try {
        // If read_cbor throws, this assignment never happens and `value` stays null. The
        // comparison with the library further down relies on that.
        out.value = read_cbor(view(b));
    } catch (const Json::exception& e) {
        out.error = e.what();
    }
    g_counting = false;
    out.allocated = g_allocated;
    return out;
}

}  // namespace

TEST(CborReader, RefusesNestingAndChunkedChunksInBoundedWork) {
    // 0x9b announces a list whose length follows in eight bytes, most significant first. 0x80 and
    // seven zeros make 2^63, and the final 0x00 is the single entry present.
    const Bytes h63 = {0x9b, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x00};  // a list claiming 2^63 entries
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;  // the start of the refusal's reason
    };
    // Each message goes far past the depth limit or puts one chunked string straight inside
    // another. Several are also cut short, so the expected reason shows that the refusal comes
    // before the end of input is noticed.
    const std::vector<Case> cases = {
        {"50,000 nested lists of one", repeat({0x81}, 50'000, {0x00}), "lists and maps nest deeper than 1000 levels"},
        {"1,000,000 open-ended lists", repeat({0x9f}, 1'000'000), "lists and maps nest deeper than 1000 levels"},
        {"200,000 open-ended lists, each closed",
         [] {
             Bytes b = repeat({0x9f}, 200'000);
             b.insert(b.end(), 200'000, 0xff);
             return b;
         }(),
         "lists and maps nest deeper than 1000 levels"},
        {"nested maps under one key", repeat({0xa1, 0x61, 'k'}, 100'000, {0xf6}),
         "lists and maps nest deeper than 1000 levels"},
        {"maps and lists by turns", repeat({0xbf, 0x60, 0x9f}, 50'000), "lists and maps nest deeper than 1000 levels"},
        {"lists of 2^50 entries", repeat({0x9b, 0, 0x04, 0, 0, 0, 0, 0, 0}, 5'000),
         "lists and maps nest deeper than 1000 levels"},
        {"200,000 chunked texts in one another", repeat({0x7f}, 200'000),
         "an indefinite-length string holds a chunk of indefinite length"},
        {"200,000 chunked byte strings", repeat({0x5f}, 200'000),
         "an indefinite-length string holds a chunk of indefinite length"},
        {"a key of chunked chunks", [] {
             // 0xa1 opens a map of one entry, so the run of 0x7f stands where the key belongs.
             // Keys must obey the same rule on chunks as values.
             Bytes b = {0xa1};
             b.insert(b.end(), 100'000, 0x7f);
             return b;
         }(),
         "an indefinite-length string holds a chunk of indefinite length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = read(c.bytes);
        // Only part of the text is matched, because the library's message also carries an error
        // number and a byte position that differ from case to case.
        EXPECT_NE(o.error.find(std::string("syntax error while parsing CBOR value: ") + c.error), std::string::npos)
            << o.error;
        // A fixed ceiling of 262,144 bytes applies even to the message of 1,000,000 opening bytes,
        // so the work cannot follow the length of the input.
        EXPECT_LT(o.allocated, 256u * 1024) << "bytes allocated";
    }

    // A huge claim in a 10-byte message is refused as the library refuses it, for nothing.
    const Outcome huge = read(h63);
    EXPECT_NE(huge.error.find("excessive array size"), std::string::npos) << huge.error;
    EXPECT_LT(huge.allocated, 4096u);
    // The length is 2^63 - 1 and one letter follows. Reserving the claimed size up front would
    // fail or break the 4096-byte ceiling below, so the reader has to find the end of input first.
    const Bytes huge_text = {0x7b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'a'};
    const Outcome text = read(huge_text);
    EXPECT_NE(text.error.find("unexpected end of input"), std::string::npos) << text.error;
    EXPECT_LT(text.allocated, 4096u);
}

TEST(CborReader, ReadsToTheDepthLimitAndNoFurther) {
    for (const bool maps : {false, true}) {
        SCOPED_TRACE(maps ? "maps" : "lists");
        // Gives `levels` containers around an empty one, so levels + 1 in all. That is why
        // kMaxJsonDepth - 1 is the deepest input that reads and kMaxJsonDepth is the first that is
        // refused.
        const auto nested = [&](int levels) {
            return maps ? repeat({0xa1, 0x61, 'k'}, static_cast<std::size_t>(levels), {0xa0})
                        : repeat({0x81}, static_cast<std::size_t>(levels), {0x80});
        };
        // The innermost empty one is a level of its own.
        const Outcome deepest = read(nested(kMaxJsonDepth - 1));
        // This has to be an ASSERT: after a failed read the value is null, and the walk below
        // would have no nesting to measure.
        ASSERT_EQ(deepest.error, "");
        EXPECT_TRUE(json_test::bit_equal(deepest.value, Json::from_cbor(nested(kMaxJsonDepth - 1))));
        const Json* inner = &deepest.value;
        int levels = 1;
        // Walks down one container at a time and stops at the empty innermost one. The count
        // starts at 1 for the outermost, so 999 steps down give 1000 levels.
        while (!inner->empty()) {
            inner = maps ? &(*inner)["k"] : &(*inner)[0];
            ++levels;
        }
        EXPECT_EQ(levels, kMaxJsonDepth);

        // The position is counted from 1 and names the opening byte of the container that goes too
        // deep. A list level takes one byte and a map level three (0xa1, 0x61, 'k'), so with a
        // limit of 1000 the refusals come at bytes 1001 and 3001.
        const Outcome past = read(nested(kMaxJsonDepth));
        EXPECT_NE(past.error.find("parse error at byte " +
                                  std::to_string((maps ? 3 : 1) * kMaxJsonDepth + 1) +
                                  ": syntax error while parsing CBOR value: lists and maps nest deeper"),
                  std::string::npos)
            << past.error;
    }
    // The JSON reader draws the line at the same depth.
    EXPECT_NO_THROW(infra::read_json(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
    // One bracket more than the limit is the smallest input that must fail, which pins the
    // boundary exactly.
    EXPECT_THROW(infra::read_json(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']')),
                 infra::JsonParseError);
}

TEST(CborReader, WellFormedAndBrokenMessagesReadAsTheLibraryReadsThem) {
    // Each shape the walk must step over as the library does, and faults it leaves to it.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"open-ended list", {0x9f, 0x01, 0x82, 0x02, 0x03, 0x9f, 0xff, 0xff}},
        {"open-ended map", {0xbf, 0x61, 'a', 0x01, 0x7f, 0x61, 'b', 0x61, 'c', 0xff, 0x9f, 0xff, 0xff}},
        {"chunked text and bytes", {0x82, 0x7f, 0x62, 'a', 'b', 0x60, 0x61, 'c', 0xff, 0x5f, 0x41, 0x07, 0xff}},
        {"list claiming 2^64 - 1 entries, closed by a break",
         {0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 0x02, 0xff}},
        {"map claiming 2^64 - 1 entries, closed by a break",
         {0xbb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x61, 'a', 0xf5, 0xff}},
        {"reals of three widths and the simple values",
         {0x86, 0xf9, 0x3c, 0x00, 0xfa, 0x7f, 0x80, 0, 0, 0xfb, 0x80, 0, 0, 0, 0, 0, 0, 0, 0xf4, 0xf5, 0xf6}},
        {"integers of every width", {0x85, 0x17, 0x18, 0xff, 0x39, 0x01, 0x00, 0x1a, 1, 2, 3, 4, 0x3b, 0, 0, 0, 0, 0, 0, 0, 9}},
        {"a tag", {0x81, 0xc1, 0x00}},
        {"undefined", {0x81, 0xf7}},
        {"a one-byte simple value", {0xf8, 0x20}},
        {"reserved lengths", {0x1c}},
        {"open-ended integer", {0x1f}},
        {"a break in a list of known length", {0x82, 0x01, 0xff}},
        {"a break where a map's value belongs", {0xbf, 0x61, 'a', 0xff}},
        {"a break at the top", {0xff}},
        {"a number as a key", {0xa1, 0x01, 0x02}},
        {"a byte string chunk in a chunked text", {0x7f, 0x41, 'a', 0xff}},
        {"a text longer than the message", {0x65, 'a', 'b'}},
        {"truncated length", {0x9a, 0x00, 0x01}},
        {"truncated real", {0xfb, 0x00, 0x01}},
        {"trailing byte", {0x80, 0x00}},
        {"nothing", {}},
        {"map of 2^63 entries", {0xbb, 0x80, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The library's own result is the reference: its value if it reads, its full error text if it
    // throws. No expectation is written by hand, so these cases follow the library's behaviour
    // rather than a reading of the format.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string want;
        Json expected;
        try {
            expected = Json::from_cbor(bytes);
        } catch (const Json::exception& e) {
            want = e.what();
        }
        const Outcome got = read(bytes);
        // The whole text is compared, including the byte position, so a fault must be found at the
        // same place as well as for the same reason. On failure both values are null and the next
        // check passes.
        EXPECT_EQ(got.error, want);
        EXPECT_TRUE(json_test::bit_equal(got.value, expected)) << got.value.dump();
    }
}

TEST(CborReader, WorkGrowsWithTheMessageAndNotWithItsNesting) {
    std::vector<std::size_t> wide;
    for (const std::size_t size : {10'000u, 100'000u, 1'000'000u}) {
        SCOPED_TRACE(size);
        // A list of small maps, as a worker's result points come.
        Json points = Json::array();
        // The division by 14 keeps the encoded message near `size` bytes. It gives 714, 7,142 and
        // 71,428 points, so each round has about ten times the entries of the one before.
        for (std::size_t i = 0; i < size / 14; ++i) points.push_back(Json{{"i", i}, {"v", 0.5}});
        const Bytes bytes = Json::to_cbor(points);
        const Outcome read_whole = read(bytes);
        ASSERT_EQ(read_whole.error, "");
        EXPECT_EQ(read_whole.value.size(), Json::from_cbor(bytes).size());
        wide.push_back(read_whole.allocated);

        // Nesting and chunking as deep as the message is long cost the same at every size.
        for (const Bytes& deep : {repeat({0x81}, size), repeat({0x9f}, size), repeat({0x7f}, size)}) {
            // None of these messages is complete, but each passes the depth or chunk limit long
            // before its end, so the ceiling is the same for 10,000 bytes as for 1,000,000.
            const Outcome refused = read(deep);
            EXPECT_NE(refused.error, "");
            EXPECT_LT(refused.allocated, 256u * 1024);
        }
    }
    for (std::size_t i = 1; i < wide.size(); ++i) {
        // Input grows tenfold per step, so linear work gives a ratio near 10. The range of 5 to 15
        // leaves room for container growth in jumps, while quadratic work, near 100, falls outside
        // it.
        EXPECT_GT(wide[i], 5 * wide[i - 1]);
        EXPECT_LT(wide[i], 15 * wide[i - 1]);
    }
}
