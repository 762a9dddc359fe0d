/*
 * Turns a post::Solution into the bytes of a solution file and back. encode_ans builds the whole
 * file in one string, where section() frames what its lambda appends. decode_ans walks the
 * sections with one bounded reader, In, parses each payload with a second one, and holds some
 * harmonic values aside until the loop ends. Checks across sections follow, then prepare(), then
 * the area test; that order keeps bad indices away from prepare(). A layout change has to be made
 * in the writer, the reader and the smallest record sizes together.
 */
#include "fem/io/ans_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <stdexcept>

#include "fem/io/fem_file.hpp"
#include "fem/io/read_file.hpp"

#include <zlib.h>

namespace fem::io {

namespace {

// The array also holds a closing NUL, so reader and writer both use the explicit length 7; magic
// and version make an 11-byte header.
constexpr char kMagic[] = "QVLANS\n";
constexpr std::uint32_t kVersion = 2;  // 1: the same sections without checksums

// Continues a CRC from c, starting at 0, so a long buffer can be fed in pieces with the same
// result. 5 GiB takes five calls of 2^30 bytes; n = 0 returns c unchanged.
std::uint32_t crc(std::uint32_t c, const char* p, std::size_t n) {
    while (n > 0) {  // zlib takes a 32-bit length
        const uInt k = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        c = static_cast<std::uint32_t>(crc32(c, reinterpret_cast<const Bytef*>(p), k));
        p += k;
        n -= k;
    }
    return c;
}

// Appends to the file being made; a section's payload is written in place after its tag
// and a length that is filled in when the section ends.
class Out {
public:
    explicit Out(std::string& file) : buf(file) {}
    // Writes the object's bytes as they lie in memory, so the argument's type sets the width in
    // the file and the host must be little-endian to match the format. Counts and flags are cast
    // to fixed-width types for this reason.
    template <class T>
    void put(T v) {
        const char* p = reinterpret_cast<const char*>(&v);
        buf.append(p, sizeof v);
    }
    void str(const std::string& s) {
        put(static_cast<std::uint32_t>(s.size()));
        buf += s;
    }
    void doubles(const std::vector<double>& v) {
        if (!v.empty()) buf.append(reinterpret_cast<const char*>(v.data()), v.size() * 8);
    }
    // n bytes at the end, to be written through the pointer before the next append
    char* grow(std::size_t n) {
        const std::size_t at = buf.size();
        buf.resize(at + n);
        return buf.data() + at;
    }
    std::string& buf;
};

// Cursor over bytes it does not own; the buffer has to outlive it. Each read checks the remaining
// length before it moves p_, so a short buffer throws instead of being read past its end.
class In {
public:
    In(const char* p, std::size_t n) : p_(p), end_(p + n) {}
    template <class T>
    T get() {
        need(sizeof(T));
        T v;
        // memcpy because p_ has no alignment: after a 1-byte flag or a string the next double can
        // start at an odd address.
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    std::string str() {
        auto n = get<std::uint32_t>();
        need(n);
        std::string s(p_, n);
        p_ += n;
        return s;
    }
    // n has to come from count() with an item size of at least 8, which bounds n * 8 by the bytes
    // left; an unchecked n could wrap the product and pass need().
    void doubles(std::vector<double>& v, std::size_t n) {
        need(n * 8);
        v.resize(n);
        if (n) std::memcpy(v.data(), p_, n * 8);  // an empty vector's data() may be null
        p_ += n * 8;
    }
    // A count of items of at least itemBytes each: no more than the bytes left can hold,
    // so no table is sized beyond what the file holds.
    std::size_t count(std::size_t itemBytes) {
        auto n = get<std::uint64_t>();
        // Dividing the bytes left avoids the overflow that n * itemBytes could have. With 100
        // bytes left and 16-byte items the limit is 6, so a count of 7 throws before a resize.
        if (n > static_cast<std::uint64_t>(end_ - p_) / itemBytes) throw std::runtime_error("damaged solution file");
        return static_cast<std::size_t>(n);
    }
    std::string_view take(std::size_t n) {
        need(n);
        std::string_view s(p_, n);
        p_ += n;
        return s;
    }
    bool done() const { return p_ >= end_; }
    const char* here() const { return p_; }

private:
    void need(std::size_t n) const {
        if (static_cast<std::size_t>(end_ - p_) < n) throw std::runtime_error("damaged solution file");
    }
    const char* p_;
    const char* end_;
};

// A section is its tag, its payload's length (u64), the payload (written by `body` at the
// end of the file), and the CRC-32 of all three.
template <class Body>
void section(std::string& file, const char* tag, Body&& body) {
    // Kept as an offset, because body() may make the string reallocate.
    const std::size_t at = file.size();
    file.append(tag, 4);
    file.append(8, '\0');
    body();
    // The 12 bytes taken off are the tag and the length field. HEAD holds three doubles, so n =
    // 24, the CRC runs over 36 bytes and the section takes 40.
    const std::uint64_t n = file.size() - at - 12;
    std::memcpy(file.data() + at + 4, &n, 8);
    // The length must be in place before this line, as the CRC covers it.
    const std::uint32_t c = crc(0, file.data() + at, file.size() - at);
    file.append(reinterpret_cast<const char*>(&c), 4);
}

// The smallest records of the variable-length sections (strings empty).
constexpr std::size_t kRegionBytes = 4 + 1 + 8 + 8 + 4 + 8 + 8 + 4 + 4;
// 28 bytes: the length of an empty name and three doubles. A value above the real minimum would
// make count() refuse good files.
constexpr std::size_t kCircuitBytes = 4 + 8 + 8 + 8;

bool finite(const std::vector<double>& v) {
    for (double q : v)
        if (!std::isfinite(q)) return false;
    return true;
}

}  // namespace

// Checks nothing itself: elemRegion must be as long as tris, and the other field arrays as long as
// bx, since one count is stored for each group.
std::string encode_ans(const post::Solution& s) {
    std::string file;
    {
        // the size of the sections below, so the file is made without moving it
        std::size_t size = 11 + 64 + 16 * s.nodes.size() + 16 * s.tris.size() + 8 * s.a.size() +
                           56 * s.bx.size() + 32 * s.outline.size() + 10 * 16;
        for (const auto& r : s.regions) size += 45 + r.material.size() + r.circuit.size();
        for (const auto& c : s.circuits) size += 28 + c.name.size();
        if (s.harmonic()) size += 8 * s.ai.size() + 48 * s.bxi.size() + 25 * s.regions.size() + 24 * s.circuits.size() + 48;
        for (const auto& [tag, payload] : s.extra) size += 16 + payload.size();
        file.reserve(size);
    }
    file.append(kMagic, 7);
    file.append(reinterpret_cast<const char*>(&kVersion), 4);
    Out o(file);
    section(file, "HEAD", [&] {
        o.put(s.unitToMetre);
        o.put(s.depth);
        o.put(s.frequency);
    });
    section(file, "NODE", [&] {
        o.put(static_cast<std::uint64_t>(s.nodes.size()));
        // The count is put before grow(), as a later append could leave p dangling.
        char* p = o.grow(16 * s.nodes.size());
        for (const auto& n : s.nodes) {
            std::memcpy(p, &n.x, 8);
            std::memcpy(p + 8, &n.y, 8);
            p += 16;
        }
    });
    section(file, "ELEM", [&] {
        o.put(static_cast<std::uint64_t>(s.tris.size()));
        char* p = o.grow(16 * s.tris.size());
        for (std::size_t e = 0; e < s.tris.size(); ++e) {
            const std::int32_t v[4] = {s.tris[e][0], s.tris[e][1], s.tris[e][2], s.elemRegion[e]};
            std::memcpy(p, v, 16);
            p += 16;
        }
    });
    section(file, "REGN", [&] {
        o.put(static_cast<std::uint64_t>(s.regions.size()));
        for (const auto& r : s.regions) {
            o.put(static_cast<std::int32_t>(r.group));
            o.put(static_cast<std::uint8_t>(r.labelled));
            o.put(r.x);
            o.put(r.y);
            o.put(static_cast<std::int32_t>(r.turns));
            o.put(r.jz);
            o.put(r.sigma);
            o.str(r.material);
            o.str(r.circuit);
        }
    });
    section(file, "POTL", [&] {
        o.put(static_cast<std::uint64_t>(s.a.size()));
        o.doubles(s.a);
    });
    section(file, "FELD", [&] {
        o.put(static_cast<std::uint64_t>(s.bx.size()));
        for (const auto* v : {&s.bx, &s.by, &s.hx, &s.hy, &s.muX, &s.muY, &s.energy}) o.doubles(*v);
    });
    section(file, "CIRC", [&] {
        o.put(static_cast<std::uint64_t>(s.circuits.size()));
        for (const auto& c : s.circuits) {
            o.str(c.name);
            o.put(c.current);
            o.put(c.voltage);
            o.put(c.fluxLinkage);
        }
    });
    section(file, "OUTL", [&] {
        o.put(static_cast<std::uint64_t>(s.outline.size()));
        char* p = o.grow(32 * s.outline.size());
        for (const auto& e : s.outline)
            for (const auto& q : e) {
                std::memcpy(p, &q.x, 8);
                std::memcpy(p + 8, &q.y, 8);
                p += 16;
            }
    });
    if (s.harmonic())
        section(file, "HARM", [&] {
            o.put(static_cast<std::uint64_t>(s.ai.size()));
            o.doubles(s.ai);
            o.put(static_cast<std::uint64_t>(s.bxi.size()));
            for (const auto* v : {&s.bxi, &s.byi, &s.hxi, &s.hyi, &s.muXi, &s.muYi}) o.doubles(*v);
            // These counts repeat those of REGN and CIRC so that the reader can check that the
            // sections match.
            o.put(static_cast<std::uint64_t>(s.regions.size()));
            for (const auto& r : s.regions) {
                o.put(r.jzi);
                o.put(static_cast<std::uint8_t>(r.eddy));
                o.put(r.phiRe);
                o.put(r.phiIm);
            }
            o.put(static_cast<std::uint64_t>(s.circuits.size()));
            for (const auto& c : s.circuits) {
                o.put(c.currentIm);
                o.put(c.voltageIm);
                o.put(c.fluxLinkageIm);
            }
        });
    // Sections kept by decode_ans go out again with a fresh length and CRC. An entry whose key is
    // not 4 bytes long is left out, since the frame has room for just 4.
    for (const auto& entry : s.extra)
        if (entry.first.size() == 4) section(file, entry.first.c_str(), [&] { file += entry.second; });
    return file;
}

// Fills s in place without clearing it first: pass a fresh Solution and drop it after a throw,
// when it can be half filled. Old entries of extra stay unless the file has the same tag.
void decode_ans(const std::string& bytes, post::Solution& s) {
    if (bytes.size() < 11 || bytes.compare(0, 7, kMagic) != 0) throw std::runtime_error("not a solution file");
    In head(bytes.data() + 7, 4);
    const auto version = head.get<std::uint32_t>();
    if (version != 1 && version != kVersion) throw std::runtime_error("unsupported solution file version");
    In in(bytes.data() + 11, bytes.size() - 11);
    bool seen[8] = {};
    // HARM values for regions and circuits wait here, because sections may come in any order and
    // the records they belong to may not have been read yet.
    struct {
        bool seen = false;
        std::size_t regions = 0, circuits = 0;
        std::vector<std::array<double, 4>> regionData;
        std::vector<std::array<double, 3>> circuitData;
    } harm;
    while (!in.done()) {
        char tag[5] = {};
        const char* at = in.here();
        for (int i = 0; i < 4; ++i) tag[i] = in.get<char>();
        std::size_t len = in.count(1);
        const std::string_view payload = in.take(len);
        if (version >= 2) {
            // here() now stands just after the payload, so the span from at is tag, length and
            // payload. Testing before parsing means that a payload with a wrong CRC puts nothing
            // in s.
            const std::uint32_t want = crc(0, at, static_cast<std::size_t>(in.here() - at));
            if (in.get<std::uint32_t>() != want) throw std::runtime_error("damaged solution file");
        }
        // A reader limited to this payload keeps a wrong inner count from running into the next
        // section. Bytes left over in it are ignored.
        In p(payload.data(), payload.size());
        std::string t(tag, 4);
        // A tag that occurs twice is taken twice, and the later section replaces the earlier.
        if (t == "HEAD") {
            s.unitToMetre = p.get<double>();
            s.depth = p.get<double>();
            s.frequency = p.get<double>();
            seen[0] = true;
        } else if (t == "NODE") {
            s.nodes.resize(p.count(16));
            for (auto& n : s.nodes) {
                n.x = p.get<double>();
                n.y = p.get<double>();
            }
            seen[1] = true;
        } else if (t == "ELEM") {
            std::size_t n = p.count(16);
            s.tris.resize(n);
            s.elemRegion.resize(n);
            for (std::size_t e = 0; e < n; ++e) {
                // The valid range depends on NODE and REGN, which may come later, so indices are
                // tested after the loop.
                for (int& v : s.tris[e]) v = p.get<std::int32_t>();
                s.elemRegion[e] = p.get<std::int32_t>();
            }
            seen[2] = true;
        } else if (t == "REGN") {
            s.regions.resize(p.count(kRegionBytes));
            for (auto& r : s.regions) {
                r.group = p.get<std::int32_t>();
                r.labelled = p.get<std::uint8_t>() != 0;
                r.x = p.get<double>();
                r.y = p.get<double>();
                r.turns = p.get<std::int32_t>();
                r.jz = p.get<double>();
                r.sigma = p.get<double>();
                r.material = p.str();
                r.circuit = p.str();
            }
            seen[3] = true;
        } else if (t == "POTL") {
            p.doubles(s.a, p.count(8));
            seen[4] = true;
        } else if (t == "FELD") {
            // One element takes 7 * 8 = 56 bytes over the seven arrays, so this one count bounds
            // all the reads below.
            std::size_t n = p.count(56);
            for (auto* v : {&s.bx, &s.by, &s.hx, &s.hy, &s.muX, &s.muY, &s.energy}) p.doubles(*v, n);
            seen[5] = true;
        } else if (t == "CIRC") {
            s.circuits.resize(p.count(kCircuitBytes));
            for (auto& c : s.circuits) {
                c.name = p.str();
                c.current = p.get<double>();
                c.voltage = p.get<double>();
                c.fluxLinkage = p.get<double>();
            }
            seen[6] = true;
        } else if (t == "OUTL") {
            s.outline.resize(p.count(32));
            for (auto& e : s.outline)
                for (auto& q : e) {
                    q.x = p.get<double>();
                    q.y = p.get<double>();
                }
            seen[7] = true;
        } else if (t == "HARM") {
            p.doubles(s.ai, p.count(8));
            std::size_t n = p.count(48);
            for (auto* v : {&s.bxi, &s.byi, &s.hxi, &s.hyi, &s.muXi, &s.muYi}) p.doubles(*v, n);
            harm.regions = p.count(25);
            harm.regionData.clear();
            for (std::size_t k = 0; k < harm.regions; ++k) {
                double jzi = p.get<double>();
                bool eddy = p.get<std::uint8_t>() != 0;
                double pr = p.get<double>(), pi = p.get<double>();
                // The flag travels as 1.0 or 0.0 to fit the array of doubles and is turned back
                // into a bool below.
                harm.regionData.push_back({jzi, eddy ? 1.0 : 0.0, pr, pi});
            }
            harm.circuits = p.count(24);
            harm.circuitData.clear();
            for (std::size_t k = 0; k < harm.circuits; ++k) {
                double a0 = p.get<double>(), a1 = p.get<double>(), a2 = p.get<double>();
                harm.circuitData.push_back({a0, a1, a2});
            }
            harm.seen = true;
        } else {
            s.extra[t] = std::string(payload);
        }
    }
    // HARM has no place in seen: whether it is needed depends on harmonic(), asked further down.
    for (bool b : seen)
        if (!b) throw std::runtime_error("incomplete solution file");
    const std::size_t nn = s.nodes.size(), ne = s.tris.size();
    // The other six field arrays were read with bx's count, so testing bx covers them.
    if (s.a.size() != nn || s.bx.size() != ne) throw std::runtime_error("damaged solution file");
    // no number of a solution is infinite or NaN; the solver writes a positive unit and
    // depth and no negative frequency
    bool ok = std::isfinite(s.unitToMetre) && std::isfinite(s.depth) && std::isfinite(s.frequency) &&
              s.unitToMetre > 0 && s.depth > 0 && s.frequency >= 0;
    for (const auto& n : s.nodes) ok = ok && std::isfinite(n.x) && std::isfinite(n.y);
    for (const auto* v : {&s.a, &s.bx, &s.by, &s.hx, &s.hy, &s.muX, &s.muY, &s.energy, &s.ai, &s.bxi, &s.byi, &s.hxi,
                          &s.hyi, &s.muXi, &s.muYi})
        ok = ok && finite(*v);
    for (const auto& r : s.regions)
        ok = ok && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.jz) && std::isfinite(r.sigma) &&
             std::isfinite(r.jzi) && std::isfinite(r.phiRe) && std::isfinite(r.phiIm);
    for (const auto& c : s.circuits)
        for (double q : {c.current, c.voltage, c.fluxLinkage, c.currentIm, c.voltageIm, c.fluxLinkageIm}) ok = ok && std::isfinite(q);
    for (const auto& e : s.outline)
        for (const auto& q : e) ok = ok && std::isfinite(q.x) && std::isfinite(q.y);
    if (!ok) throw std::runtime_error("damaged solution file");
    // HARM is required here, and its counts must match the nodes, elements, regions and circuits
    // before anything is copied by index.
    if (s.harmonic()) {
        if (!harm.seen || s.ai.size() != nn || s.bxi.size() != ne || harm.regions != s.regions.size() ||
            harm.circuits != s.circuits.size())
            throw std::runtime_error("damaged solution file");
        for (std::size_t r = 0; r < harm.regions; ++r) {
            s.regions[r].jzi = harm.regionData[r][0];
            s.regions[r].eddy = harm.regionData[r][1] != 0;
            s.regions[r].phiRe = harm.regionData[r][2];
            s.regions[r].phiIm = harm.regionData[r][3];
        }
        for (std::size_t c = 0; c < harm.circuits; ++c) {
            s.circuits[c].currentIm = harm.circuitData[c][0];
            s.circuits[c].voltageIm = harm.circuitData[c][1];
            s.circuits[c].fluxLinkageIm = harm.circuitData[c][2];
        }
    }
    for (std::size_t e = 0; e < ne; ++e) {
        // With nn nodes an index runs from 0 to nn - 1, and region indices are bounded likewise.
        for (int v : s.tris[e])
            if (v < 0 || static_cast<std::size_t>(v) >= nn) throw std::runtime_error("damaged solution file");
        if (s.elemRegion[e] < 0 || static_cast<std::size_t>(s.elemRegion[e]) >= s.regions.size())
            throw std::runtime_error("damaged solution file");
    }
    s.prepare();
    // Elements are counter-clockwise with an area: a flat or turned one, or one whose corners
    // lie so far out that its area overflows (in drawing units or in m^2), has no point values.
    const double u2 = s.unitToMetre * s.unitToMetre;
    // !(x > 0) also catches NaN, which x <= 0 would let through. The scaled test is not redundant:
    // with a unit of 0.001, u2 is 1e-6 and an area of 1e-320 underflows to 0.
    for (std::size_t e = 0; e < ne; ++e)
        if (!(s.area[e] > 0) || !(s.area[e] * u2 > 0) || !std::isfinite(s.area[e] * u2))
            throw std::runtime_error("damaged solution file");
}

void write_ans(const std::filesystem::path& path, const post::Solution& s) { write_file_atomically(path, encode_ans(s)); }

void read_ans(const std::filesystem::path& path, post::Solution& s) { decode_ans(read_regular_file(path, "cannot read"), s); }

}  // namespace fem::io
