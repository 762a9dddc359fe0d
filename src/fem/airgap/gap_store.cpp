/*
 * Turns the air-gap bands of an analysis into a byte string, reads them back, and answers torque
 * and gap-field queries from them. store_band copies a MeshBand into a plain StoredBand,
 * encode_bands writes a list of these, and decode_bands reads the same fields in the same order,
 * so the two must change together. GapPost then rebuilds a SlidingBand for each stored band,
 * evaluates its field once from the nodal potentials, and keeps the fields in step with the bands
 * for lookup by name.
 */
#include "fem/airgap/gap_store.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "fem/text/excerpt.hpp"

namespace fem::airgap {

namespace {

// decode_bands accepts only this value, and the payload holds no other description of its layout,
// so a change of field order or width needs a new number.
constexpr std::uint32_t kVersion = 1;

class Writer {
public:
    // Callers spell out T, as in put<std::int32_t>, so the width in the payload is set by the call
    // and not by the argument's type.
    template <class T>
    void put(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.append(b, sizeof(T));
    }
    void str(const std::string& s) {
        put<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
        out += s;
    }
    std::string out;
};

class Reader {
public:
    explicit Reader(std::string_view b) : b_(b) {}
    template <class T>
    T get() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, b_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    std::string str() {
        auto n = get<std::uint32_t>();
        need(n);
        std::string s(b_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    std::size_t left() const { return b_.size() - pos_; }

private:
    // pos_ never passes b_.size(), so the difference cannot wrap below zero. get() and str() both
    // advance pos_ only after this check.
    void need(std::size_t n) const {
        if (b_.size() - pos_ < n) throw std::runtime_error("air-gap band data is damaged");
    }
    std::string_view b_;
    std::size_t pos_ = 0;
};

}  // namespace

StoredBand store_band(const MeshBand& band, std::string name, int format, double inner_deg,
                      double outer_deg) {
    StoredBand s;
    s.name = std::move(name);
    s.format = format;
    s.rotor_outer = band.rotor_outer();
    const BandSpec& spec = band.band().spec();
    s.r_inner = spec.r_inner;
    s.r_outer = spec.r_outer;
    s.depth = spec.depth;
    s.sector = band.sector();
    s.harmonics = band.band().harmonics();
    s.inner_deg = inner_deg;
    s.outer_deg = outer_deg;
    const int ni = band.num_inner();
    // nodes() lists the inner circle first and the outer one after it, so ni splits the two. On a
    // sector the far end of each arc is not in the list, being the image of the near end.
    s.inner_nodes.assign(band.nodes().begin(), band.nodes().begin() + ni);
    s.outer_nodes.assign(band.nodes().begin() + ni, band.nodes().end());
    s.inner_angles = band.band().inner_angles();
    s.outer_angles = band.band().outer_angles();
    return s;
}

std::string encode_bands(const std::vector<StoredBand>& bands) {
    Writer w;
    w.put<std::uint32_t>(kVersion);
    w.put<std::uint32_t>(static_cast<std::uint32_t>(bands.size()));
    for (const StoredBand& b : bands) {
        w.str(b.name);
        w.put<std::int32_t>(b.format);
        w.put<std::uint8_t>(b.rotor_outer ? 1 : 0);
        for (double v : {b.r_inner, b.r_outer, b.depth, b.sector}) w.put<double>(v);
        w.put<std::int32_t>(b.harmonics);
        w.put<double>(b.inner_deg);
        w.put<double>(b.outer_deg);
        for (int side = 0; side < 2; ++side) {
            const auto& nodes = side ? b.outer_nodes : b.inner_nodes;
            const auto& ang = side ? b.outer_angles : b.inner_angles;
            // One count serves both arrays, so ang needs an angle for each node. An entry takes 4
            // + 8 = 12 bytes, the figure decode_bands divides by.
            w.put<std::uint64_t>(nodes.size());
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                w.put<std::int32_t>(nodes[i]);
                w.put<double>(ang[i]);
            }
        }
    }
    return w.out;
}

std::vector<StoredBand> decode_bands(std::string_view bytes) {
    Reader r(bytes);
    if (r.get<std::uint32_t>() != kVersion) throw std::runtime_error("air-gap band data of an unknown version");
    auto count = r.get<std::uint32_t>();
    std::vector<StoredBand> out;
    // Nothing is reserved from count: one that is too large merely runs the reader dry, and need()
    // throws.
    for (std::uint32_t k = 0; k < count; ++k) {
        StoredBand b;
        b.name = r.str();
        b.format = r.get<std::int32_t>();
        b.rotor_outer = r.get<std::uint8_t>() != 0;
        b.r_inner = r.get<double>();
        b.r_outer = r.get<double>();
        b.depth = r.get<double>();
        b.sector = r.get<double>();
        b.harmonics = r.get<std::int32_t>();
        b.inner_deg = r.get<double>();
        b.outer_deg = r.get<double>();
        for (int side = 0; side < 2; ++side) {
            auto n = r.get<std::uint64_t>();
            // Tested by division because n * 12 could wrap for a huge n. With 30 bytes left, at
            // most 30 / 12 = 2 nodes pass.
            if (n > r.left() / 12) throw std::runtime_error("air-gap band data is damaged");
            auto& nodes = side ? b.outer_nodes : b.inner_nodes;
            auto& ang = side ? b.outer_angles : b.inner_angles;
            for (std::uint64_t i = 0; i < n; ++i) {
                nodes.push_back(r.get<std::int32_t>());
                ang.push_back(r.get<double>());
            }
        }
        out.push_back(std::move(b));
    }
    if (r.left() != 0) throw std::runtime_error("air-gap band data is damaged");
    return out;
}

GapPost::GapPost(std::vector<StoredBand> bands, std::span<const double> a) : bands_(std::move(bands)) {
    for (const StoredBand& b : bands_) {
        BandSpec spec{.r_inner = b.r_inner, .r_outer = b.r_outer, .depth = b.depth, .sector = b.sector,
                      .antiperiodic = b.format == 7, .harmonics = b.harmonics};
        SlidingBand band(spec, b.inner_angles, b.outer_angles);  // throws on damaged geometry
        std::vector<double> ai, ao;
        // Node numbers come from the payload, so each is checked before it indexes a. ai keeps the
        // order of inner_angles, which pairs each potential with its angle.
        for (int n : b.inner_nodes) {
            if (n < 0 || static_cast<std::size_t>(n) >= a.size()) throw std::runtime_error("air-gap band node outside the mesh");
            ai.push_back(a[n]);
        }
        for (int n : b.outer_nodes) {
            if (n < 0 || static_cast<std::size_t>(n) >= a.size()) throw std::runtime_error("air-gap band node outside the mesh");
            ao.push_back(a[n]);
        }
        // The angles of the solve go into the field here, so later queries need only a name. One
        // push per band keeps fields_[i] belonging to bands_[i].
        fields_.push_back(band.field(ai, ao, band_radians(b.inner_deg), band_radians(b.outer_deg)));
    }
}

int GapPost::index(std::string_view name) const {
    // The first match wins if two bands share a name.
    for (std::size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].name == name) return static_cast<int>(i);
    throw std::invalid_argument("no air-gap boundary named \"" + text::excerpt(name) + "\" in the solution");
}

const StoredBand& GapPost::band(std::string_view name) const { return bands_[index(name)]; }
const BandField& GapPost::field(std::string_view name) const { return fields_[index(name)]; }

double GapPost::torque(std::string_view name) const {
    // The stored field gives the torque on the inner side; a rotor outside the gap feels the
    // opposite, so 2 N*m there is reported as -2.
    int i = index(name);
    double t = fields_[i].torque_inner();
    return bands_[i].rotor_outer ? -t : t;
}

std::pair<double, double> GapPost::gap_b(std::string_view name, double deg) const {
    return fields_[index(name)].gap_b(band_radians(deg));
}

}  // namespace fem::airgap
