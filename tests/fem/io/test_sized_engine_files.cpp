// Engine files by their size: solution files whose counts claim more than their sections
// hold, or whose mesh has no area, are refused before tables are sized from them; model
// and solution files ten and a hundred times larger read back the same; messages quote
// a huge token's start only.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fem/io/ans_file.hpp"
#include "fem/io/fem_file.hpp"
#include "fem/text/number_text.hpp"
#include "support/sanitized.hpp"
#include "support/sized_engine_files.hpp"

namespace {

std::string refusal(const std::string& bytes) {
    fem::post::Solution s;
    try {
        fem::io::decode_ans(bytes, s);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// A small harmonic solution with every section, a circuit and two regions.
fem::post::Solution small_harmonic() {
    fem::post::Solution s = sized_engine_files::solution(1);
    s.frequency = 50;
    s.ai.assign(s.nodes.size(), 0.5);
    for (auto* v : {&s.bxi, &s.byi, &s.hxi, &s.hyi, &s.muXi, &s.muYi}) v->assign(s.tris.size(), 0.25);
    s.outline.push_back({{{0, 0}, {1, 0}}});
    return s;
}

using test_support::kSanitized;

// What `run` returns, run in a child process that may map at most `extra` bytes more than
// it holds at the start ("bad_alloc" when it runs out); without the limit under the
// sanitizers, which reserve their shadow memory up front.
std::string within(std::size_t extra, const std::function<std::string()>& run) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (!kSanitized) {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extra;
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_AS, &r);
        }
        std::string out;
        try {
            out = run();
        } catch (const std::bad_alloc&) {
            out = "bad_alloc";
        }
        const ssize_t written = ::write(pipe_fds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? out : "child ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

// Each count is checked against what the rest of its section holds at the item's smallest
// size: one item more than fits is refused, in every counted section.
TEST(SolutionFileLimits, CountsBeyondWhatTheirSectionHoldsAreRefused) {
    const std::string good = fem::io::encode_ans(small_harmonic());
    ASSERT_EQ(refusal(good), "");
    const auto h = small_harmonic();
    const std::size_t nn = h.nodes.size(), ne = h.tris.size(), nr = h.regions.size();
    const struct {
        const char* tag;
        std::size_t at;      // where the count stands in the payload
        std::size_t bytes;   // the smallest item
    } counts[] = {
        {"NODE", 0, 16}, {"ELEM", 0, 16}, {"REGN", 0, 49}, {"POTL", 0, 8}, {"FELD", 0, 56}, {"CIRC", 0, 28},
        {"OUTL", 0, 32}, {"HARM", 0, 8}, {"HARM", 8 + 8 * nn, 48}, {"HARM", 16 + 8 * nn + 48 * ne, 25},
        {"HARM", 24 + 8 * nn + 48 * ne + 25 * nr, 24},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.at));
        auto all = sized_engine_files::sections_of(good);
        sized_engine_files::Section& s = sized_engine_files::section(all, c.tag);
        const std::size_t left = s.payload.size() - c.at - 8;
        sized_engine_files::set_count(s.payload, c.at, left / c.bytes + 1);
        EXPECT_EQ(refusal(sized_engine_files::file_of(all)), "damaged solution file");
    }
}

// A 16 MB region or circuit section claiming one item per byte (checksums valid) is refused
// before it is sized: within 64 MB more than the reader holds, where sizing it would take
// gigabytes.
TEST(SolutionFileLimits, AClaimOfOneItemPerByteIsRefusedWithinItsSize) {
    for (const char* tag : {"REGN", "CIRC"}) {
        SCOPED_TRACE(tag);
        const std::string bytes = sized_engine_files::claiming_one_item_per_byte(tag, 16u << 20);
        EXPECT_EQ(within(64u << 20, [&] { return refusal(bytes); }), "damaged solution file");
    }
}

// Elements that overlap one another (20,000 on the same corners, in a 1.4 MB file made so)
// are answered at a point within 64 MB: the point lookup lists each in a few cells only.
TEST(SolutionFileLimits, OverlappingElementsAreLocatedWithinTheirSize) {
    fem::post::Solution s;
    s.nodes = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    s.tris.assign(20000, {0, 1, 2});
    s.tris.push_back({1, 3, 2});
    s.elemRegion.assign(s.tris.size(), 0);
    s.regions.resize(1);
    s.a = {0, 1, 2, 3};
    for (auto* v : {&s.bx, &s.by, &s.hx, &s.hy, &s.muX, &s.muY, &s.energy}) v->assign(s.tris.size(), 1.0);
    s.bx.back() = 7.0;
    const std::string bytes = fem::io::encode_ans(s);
    const std::string answer = within(64u << 20, [&] {
        fem::post::Solution back;
        fem::io::decode_ans(bytes, back);
        back.smooth = false;
        const int low = back.locate(0.2, 0.2), high = back.locate(0.8, 0.9);
        return std::to_string(low) + " " + std::to_string(high) + " " +
               fem::text::shortest(back.pointValues(high, 0.8, 0.9)[1]);
    });
    EXPECT_EQ(answer, "0 20000 7");
}

// A mesh that gives no point values or integrals: an element with collinear corners, one
// with a corner repeated, one turned clockwise, a corner so far out that the area
// overflows, a unit that makes the area in m^2 overflow or vanish, a unit, depth or
// frequency the solver never writes.
TEST(SolutionFileLimits, MeshesWithoutAreaAndImpossibleUnitsAreRefused) {
    using Change = std::function<void(fem::post::Solution&)>;
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"collinear corners", [](auto& s) { s.nodes[s.tris[0][2]] = {0.5, 0.0}; }},
        {"a corner twice", [](auto& s) { s.tris[0][2] = s.tris[0][1]; }},
        {"clockwise", [](auto& s) { std::swap(s.tris[3][1], s.tris[3][2]); }},
        {"a corner at 1e300", [](auto& s) { s.nodes[s.tris[5][0]] = {1e300, 0.0}; }},
        {"a corner at -1e160", [](auto& s) { s.nodes[s.tris[5][0]] = {-1e160, -1e160}; }},
        {"unit 1e200", [](auto& s) { s.unitToMetre = 1e200; }},
        {"unit 1e-200", [](auto& s) { s.unitToMetre = 1e-200; }},
        {"unit 0", [](auto& s) { s.unitToMetre = 0; }},
        {"unit -1e-3", [](auto& s) { s.unitToMetre = -1e-3; }},
        {"depth 0", [](auto& s) { s.depth = 0; }},
        {"frequency -50", [](auto& s) { s.frequency = -50; }},
    };
    const std::string good = fem::io::encode_ans(sized_engine_files::solution(1));
    ASSERT_EQ(refusal(good), "");
    for (const auto& c : cases) {
        auto s = sized_engine_files::solution(1);
        c.change(s);
        EXPECT_EQ(refusal(fem::io::encode_ans(s)), "damaged solution file") << c.name;
    }
}

// The same solution on a mesh ten and a hundred times finer (about 10 KB, 100 KB, 1 MB)
// reads back to what was written, and answers at a point with the element's own field.
TEST(SolutionFileLimits, SolutionsTenAndAHundredTimesLargerReadBackTheSame) {
    for (int scale : {1, 10, 100}) {
        SCOPED_TRACE(scale);
        const auto s = sized_engine_files::solution(scale);
        const std::string bytes = fem::io::encode_ans(s);
        fem::post::Solution back;
        fem::io::decode_ans(bytes, back);
        EXPECT_EQ(back.nodes.size(), s.nodes.size());
        EXPECT_EQ(back.tris, s.tris);
        EXPECT_EQ(back.bx, s.bx);
        EXPECT_EQ(back.regions.size(), s.regions.size());
        EXPECT_EQ(fem::io::encode_ans(back), bytes);
        back.smooth = false;
        const int e = back.locate(2.75, 1.25);  // lower triangle of cell (2, 1)
        ASSERT_GE(e, 0);
        EXPECT_EQ(back.pointValues(e, 2.75, 1.25)[1], s.bx[static_cast<std::size_t>(e)]);
    }
}

// A model of ten and a hundred times the nodes, segments, B-H points and labels (about
// 10 KB, 100 KB, 1 MB) reads to those counts and writes back to the text it was read from.
TEST(ModelFileLimits, ModelsTenAndAHundredTimesLargerReadBackTheSame) {
    for (int scale : {1, 10, 100}) {
        SCOPED_TRACE(scale);
        const std::string text = sized_engine_files::model_file(scale);
        std::size_t segments = 0;
        for (std::size_t at = text.find("\nsegment "); at != std::string::npos; at = text.find("\nsegment ", at + 1))
            ++segments;
        const auto doc = fem::io::read_fem(text);
        EXPECT_EQ(doc.nodes.size(), 160u * scale);
        ASSERT_EQ(doc.materials.size(), 1u);
        EXPECT_EQ(doc.materials[0].bh.size(), 160u * scale);
        EXPECT_EQ(doc.labels.size(), 16u * scale);
        EXPECT_EQ(doc.segments.size(), segments);
        EXPECT_EQ(fem::io::write_fem(doc), text);
    }
}

// Names are told apart by a lookup, not a search of all before them: 20,000 materials
// read, and a repeated one is still refused at its line. A bad number of a megabyte is
// quoted by its start.
TEST(ModelFileLimits, ManyNamesReadAndAHugeTokenIsQuotedByItsStart) {
    const std::string model = sized_engine_files::model_file(1);
    const std::string head = "[materials] 1\n";
    const std::size_t at = model.find(head);
    ASSERT_NE(at, std::string::npos);
    const auto with_materials = [&](int n, const std::string& last) {
        std::string materials = "[materials] " + std::to_string(n + 2) + "\n";
        for (int k = 0; k < n; ++k) materials += "material \"m" + std::to_string(k) + "\" 1 1 0 0 0 0 0 1 0 0 0 0 0 0\n";
        materials += "material \"" + last + "\" 1 1 0 0 0 0 0 1 0 0 0 0 0 0\n";
        std::string text = model;
        text.replace(at, head.size(), materials);
        return text;
    };
    EXPECT_EQ(fem::io::read_fem(with_materials(20000, "last")).materials.size(), 20002u);
    try {
        fem::io::read_fem(with_materials(20000, "m7"));
        ADD_FAILURE() << "a repeated name was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "model file line 20013: duplicate material \"m7\"");
    }

    std::string huge = model;
    const std::string number(1 << 20, '7');
    huge.replace(huge.find("depth 50"), 8, "depth 5x" + number);
    try {
        fem::io::read_fem(huge);
        ADD_FAILURE() << "a bad number was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "model file line 7: bad number '5x" + number.substr(0, 78) + "... (" +
                                             std::to_string(number.size() + 2) + " bytes)'");
    }
}
