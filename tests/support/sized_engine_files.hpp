#pragma once
// Engine files of one kind at any size, for the readers' scaling tests and benchmark: a
// model file of more nodes and segments and a solution of a finer mesh, each about
// `scale` times 10 KB; and the sections of a solution file, to be changed and put together
// again with valid checksums.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fem/io/ans_file.hpp"
#include "fem/post/solution.hpp"
#include "fem/text/number_text.hpp"

namespace sized_engine_files {

// A model file of `scale` times 160 nodes on a square grid, joined by segments in rows,
// with a material of as many B-H points and as many block labels.
inline std::string model_file(int scale) {
    const auto num = [](double v) { return fem::text::shortest(v); };
    const int n = 160 * scale;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::string s = "quorvel-fem 1\n[problem]\nfrequency 0\nunits \"millimeters\"\ntype \"planar\"\n"
                    "precision 1e-08\ndepth 50\nminangle 30\nacsolver 0\nsmartmesh 1\nprevious 0 \"\"\n";
    s += "[materials] 1\nmaterial \"M19\" 1 1 0 0 1.9 0.35 0 0.98 0 0 0 0 0 " + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
        s += "bh " + num(1.0 + k * 1e-4) + " " + num(100.0 + 3.0 * k) + "\n";
    s += "[boundaries] 0\n[circuits] 1\ncircuit \"A\" 1 0 1\n[nodes] " + std::to_string(n) + "\n";
    for (int k = 0; k < n; ++k)
        s += "node " + num(0.5 * (k % side)) + " " + num(0.5 * (k / side)) + " 1\n";
    int segments = 0;
    std::string seg;
    for (int k = 0; k + 1 < n; ++k)
        if ((k + 1) % side != 0) {
            seg += "segment " + std::to_string(k) + " " + std::to_string(k + 1) + " 1 0 \"\"\n";
            ++segments;
        }
    s += "[segments] " + std::to_string(segments) + "\n" + seg + "[arcs] 0\n[labels] " + std::to_string(n / 10) + "\n";
    for (int k = 0; k < n / 10; ++k)
        s += "label " + num(0.5 * (k % side) + 0.25) + " 0.25 \"M19\" 1 0 \"A\" 0 1 " + std::to_string(k) + "\n";
    return s + "[end]\n";
}

// A solution on a square of (m x m) cells of two counter-clockwise triangles each, with a
// field in every element and one region per row of cells.
inline fem::post::Solution solution(int scale) {
    const int m = static_cast<int>(std::lround(std::sqrt(59.5 * scale)));
    fem::post::Solution s;
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= m; ++i) s.nodes.push_back({double(i), double(j)});
    const auto id = [&](int i, int j) { return j * (m + 1) + i; };
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < m; ++i) {
            s.tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            s.tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            s.elemRegion.push_back(j);
            s.elemRegion.push_back(j);
        }
        fem::post::RegionInfo r;
        r.x = 0.5, r.y = j + 0.5;
        r.labelled = true;
        r.material = "M19";
        s.regions.push_back(r);
    }
    for (std::size_t k = 0; k < s.nodes.size(); ++k) s.a.push_back(1e-3 * s.nodes[k].x);
    for (std::size_t e = 0; e < s.tris.size(); ++e) {
        s.bx.push_back(0.1 * double(e % 7));
        s.by.push_back(1.0);
        s.hx.push_back(1.0);
        s.hy.push_back(2.0);
        s.muX.push_back(1000);
        s.muY.push_back(1000);
        s.energy.push_back(5);
    }
    s.circuits.push_back({"A", 1, 2, 3});
    s.prepare();
    return s;
}

// A solution file taken apart into its sections, to be changed and put together again
// with valid checksums.
struct Section {
    std::string tag, payload;
};

inline std::vector<Section> sections_of(const std::string& file) {
    std::vector<Section> out;
    for (std::size_t at = 11; at < file.size();) {
        std::uint64_t len = 0;
        std::memcpy(&len, file.data() + at + 4, 8);
        out.push_back({file.substr(at, 4), file.substr(at + 12, len)});
        at += 12 + len + 4;
    }
    return out;
}

inline std::string file_of(const std::vector<Section>& sections) {
    std::string out = "QVLANS\n";
    const std::uint32_t version = 2;
    out.append(reinterpret_cast<const char*>(&version), 4);
    for (const Section& s : sections) {
        const std::size_t at = out.size();
        const std::uint64_t len = s.payload.size();
        out += s.tag;
        out.append(reinterpret_cast<const char*>(&len), 8);
        out += s.payload;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(out.data() + at), static_cast<uInt>(out.size() - at)));
        out.append(reinterpret_cast<const char*>(&crc), 4);
    }
    return out;
}

inline Section& section(std::vector<Section>& all, const std::string& tag) {
    for (Section& s : all)
        if (s.tag == tag) return s;
    throw std::logic_error("no section " + tag);
}

inline void set_count(std::string& payload, std::size_t at, std::uint64_t n) { std::memcpy(&payload[at], &n, 8); }

// A solution file whose region or circuit section ("REGN", "CIRC") of `bytes` bytes claims
// one item per byte of it, its checksums valid.
inline std::string claiming_one_item_per_byte(const std::string& tag, std::size_t bytes) {
    auto all = sections_of(fem::io::encode_ans(solution(1)));
    Section& s = section(all, tag);
    s.payload.assign(bytes, '\0');
    set_count(s.payload, 0, bytes - 8);
    return file_of(all);
}

}  // namespace sized_engine_files
