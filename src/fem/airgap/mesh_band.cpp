/*
 * Recognises an air-gap band in a mesh from its boundary edges alone and sets up the SlidingBand
 * that couples its two circles. Built::make does the recognition: it splits the edges into two
 * chains, walks each counter-clockwise, checks that they are concentric and match, assigns angles,
 * and makes sure the ring between them is empty. MeshBand is constructed from that result, and its
 * methods convert degrees to radians and map between mesh node numbers and the band's order, inner
 * circle first.
 */
#include "fem/airgap/mesh_band.hpp"
#include "fem/text/excerpt.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace fem::airgap {

namespace {

// remainder can return -pi itself, which is moved to pi so that each direction has one value. For
// example 3.5 becomes 3.5 - 6.283 = -2.783.
double wrap(double a) {  // to (-pi, pi]
    a = std::remainder(a, 2 * std::numbers::pi);
    return a <= -std::numbers::pi ? a + 2 * std::numbers::pi : a;
}

// A closed circle does not repeat its first node at the end; an open arc lists both of its ends
// until angles_of drops the far one.
struct Circle {
    std::vector<int> nodes;          // in walking order (counter-clockwise)
    bool closed = false;
    double start = 0, span = 0;      // angle of the first node, angular extent (rad)
    double max_step = 0;             // largest angular step between neighbours
};

}  // namespace

bool is_rotor_group(int group) { return group == 2 || group == 21 || group == 22 || group == 23; }

// Holds what make works out, so that all checks are done before any member of MeshBand is
// constructed.
struct MeshBand::Built {
    BandSpec spec;
    std::vector<double> inner_angles, outer_angles;
    std::vector<int> nodes;
    std::vector<BandImage> images;
    bool rotor_outer = false;
    double sector = 0;

    static Built make(const BandMeshInput& in);
};

MeshBand::Built MeshBand::Built::make(const BandMeshInput& in) {
    const std::string who = "air-gap boundary \"" + text::excerpt(in.name) + "\"";
    auto fail = [&](const std::string& why) { throw std::invalid_argument(who + ": " + why); };
    if (in.edges.empty()) fail("is on no arc");
    const int nn = static_cast<int>(in.x.size());
    auto radius = [&](int n) { return std::hypot(in.x[n], in.y[n]); };
    auto angle = [&](int n) { return std::atan2(in.y[n], in.x[n]); };

    // The map is ordered by node number, so component numbers and starting nodes do not depend on
    // the order of in.edges.
    std::map<int, std::vector<int>> adj;
    for (auto [a, b] : in.edges) {
        if (a < 0 || b < 0 || a >= nn || b >= nn || a == b) fail("bad mesh edge");
        adj[a].push_back(b);
        adj[b].push_back(a);
    }
    // Each circle is one connected chain of edges.
    std::map<int, int> side;  // node -> component
    // Components are numbered by their lowest node, which says nothing about which is the inner
    // circle; the radii settle that after the walks.
    int ncomp = 0;
    for (auto& [n0, _] : adj) {
        if (side.count(n0)) continue;
        std::vector<int> stack{n0};
        side[n0] = ncomp;
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            for (int m : adj[n])
                if (!side.count(m)) {
                    side[m] = ncomp;
                    stack.push_back(m);
                }
        }
        ++ncomp;
    }
    // The centre has no angle to place a node by. Written as a negation, the test also rejects a
    // NaN radius.
    for (auto& [n, _] : adj)
        if (!(radius(n) > 0)) fail("a node lies on the centre");
    if (ncomp == 1) fail("needs two circles around an unmeshed ring, found one");
    if (ncomp > 2) fail("must lie on two concentric circles about the origin, found more than two");
    auto walk = [&](int s) {
        Circle c;
        std::vector<int> ends;
        int first = -1;
        for (auto& [n, nb] : adj) {
            if (side[n] != s) continue;
            // Removing duplicates keeps an edge listed twice from looking like a branch, and
            // sorting fixes which way the walk sets out.
            std::sort(nb.begin(), nb.end());
            nb.erase(std::unique(nb.begin(), nb.end()), nb.end());
            if (nb.size() > 2) fail("its arcs branch (more than one circle at one radius)");
            if (nb.size() == 1) ends.push_back(n);
            if (first < 0) first = n;
        }
        int count = 0;
        for (auto& [n, _] : adj) count += side[n] == s;
        if (count < 3) fail("a circle has too few nodes");
        if (!ends.empty() && ends.size() != 2) fail("its arcs are broken into pieces");
        c.closed = ends.empty();
        const int start = c.closed ? first : ends[0];
        int cur = start, prev = -1;
        // Sum of the signed steps, each wrapped to the shorter way round. A loop around the centre
        // gives 2 pi or -2 pi, while a loop beside it gives 0 and is refused below.
        double total = 0;
        c.nodes.push_back(cur);
        while (true) {
            int next = -1;
            for (int m : adj[cur])
                if (m != prev) { next = m; break; }
            if (next < 0) break;  // end of an open arc
            double d = wrap(angle(next) - angle(cur));
            total += d;
            c.max_step = std::max(c.max_step, std::abs(d));
            if (next == start) break;  // loop closed
            c.nodes.push_back(next);
            prev = cur;
            cur = next;
            if (static_cast<int>(c.nodes.size()) > count) fail("its arcs do not form a circle");
        }
        if (static_cast<int>(c.nodes.size()) != count) fail("its arcs form more than one loop");
        // Both chains must run the same way, since the starts and spans of open arcs are compared
        // directly. The start angle is read after the reversal because that changes the front
        // node.
        if (total < 0) {  // walk counter-clockwise
            std::reverse(c.nodes.begin(), c.nodes.end());
            total = -total;
        }
        if (c.closed && std::abs(total - 2 * std::numbers::pi) > 1e-6) fail("its arcs do not close around the centre");
        c.start = angle(c.nodes.front());
        c.span = total;
        return c;
    };
    Circle ci = walk(0), co = walk(1);
    // Vertices of the arcs lie on the circle; the mesher may add nodes on the chords
    // between them, a little inside: at most r (1 - cos(g/2)) for vertices g apart.
    auto circle_radius = [&](const Circle& c) {
        double r = 0;
        for (int n : c.nodes) r = std::max(r, radius(n));
        double gap = 0, last = 0, along = 0;
        bool seen = false;
        const std::size_t m = c.nodes.size();
        // Nodes within 1e-12 of the largest radius count as arc vertices, and gap becomes the
        // widest angle found between successive ones.
        for (std::size_t k = 0; k <= m; ++k) {
            if (k == m && !c.closed) break;
            const int n = c.nodes[k % m];
            if (k > 0) along += std::abs(wrap(angle(n) - angle(c.nodes[k - 1])));
            if (radius(n) < r * (1 - 1e-12)) continue;
            if (seen) gap = std::max(gap, along - last);
            last = along;
            seen = true;
        }
        // With no pair of vertices to measure, twice the largest step between neighbours stands in
        // for the gap.
        if (!seen || gap == 0) gap = 2 * c.max_step;
        // The half gap is capped at 0.5 rad, so a node below about 0.878 r is refused however long
        // the chords are. For r = 50 and vertices 10 degrees apart, nodes may lie in as far as 50
        // cos(5 deg) = 49.81.
        const double lo = r * std::cos(std::min(0.5 * gap, 0.5)) * (1 - 1e-9);
        for (int n : c.nodes)
            if (radius(n) < lo) fail("must lie on two concentric circles about the origin");
        return r;
    };
    double r1 = circle_radius(ci), r2 = circle_radius(co);
    // From here on ci is the inner circle and r1 its radius; the node order, the ring test and the
    // rotor side rely on it.
    if (r1 > r2) {
        std::swap(ci, co);
        std::swap(r1, r2);
    }
    if (r2 - r1 <= 1e-6 * r2) fail("its two circles have the same radius");
    if (ci.closed != co.closed) fail("one circle is full and the other is not");

    Built b;
    b.sector = ci.closed ? 2 * std::numbers::pi : ci.span;
    if (ci.closed && in.antiperiodic) fail("an anti-periodic band needs a sector model, not full circles");
    if (!ci.closed) {
        if (std::abs(ci.span - co.span) > 1e-6 || std::abs(wrap(ci.start - co.start)) > 1e-6)
            fail("its two arcs do not span the same sector");
        if (ci.span >= 2 * std::numbers::pi - 1e-9) fail("its arcs do not form a circle");
    }
    const double sigma = in.antiperiodic ? -1.0 : 1.0;
    const double a0 = ci.start;
    auto angles_of = [&](Circle& c, std::vector<double>& out) {
        if (!c.closed) {  // the far end is the image of the near end
            // The far node's potential is sigma times the near node's, so it is no unknown of the
            // band: an arc of 11 nodes leaves 10 with angles.
            b.images.push_back({c.nodes.back(), c.nodes.front(), sigma});
            c.nodes.pop_back();
        }
        for (int n : c.nodes) {
            double a = angle(n);
            if (!c.closed) {
                // Brings the angle into one turn from a0, as atan2 jumps at 180 degrees inside
                // some sectors. With a0 = 170 degrees, a node at -175 gives -345, then 15, and so
                // 185.
                a = a0 + std::fmod(std::fmod(a - a0, 2 * std::numbers::pi) + 2 * std::numbers::pi, 2 * std::numbers::pi);
                // The far end is already gone, so an angle this high is a near-end node that fell
                // just below a0 and was lifted by a whole turn.
                if (a >= a0 + b.sector - 1e-9) a -= 2 * std::numbers::pi;  // rounding at the near end
            }
            out.push_back(a);
            b.nodes.push_back(n);
        }
    };
    // The inner circle has to go first, because both calls append to b.nodes and num_inner() is
    // later used to split it.
    angles_of(ci, b.inner_angles);
    angles_of(co, b.outer_angles);

    // Nothing may be meshed in the ring.
    // Elements of the outer side lie outside the outer circle's polygon, so at least its
    // inner radius (the least distance from the centre to its edges) away from the centre.
    double r2_in = r2;
    for (std::size_t i = 0; i + 1 < co.nodes.size() + (co.closed ? 1 : 0); ++i) {
        int a = co.nodes[i], c = co.nodes[(i + 1) % co.nodes.size()];
        double dx = in.x[c] - in.x[a], dy = in.y[c] - in.y[a], len2 = dx * dx + dy * dy;
        // Foot of the perpendicular from the centre, clamped to the edge. With edges of 10 degrees
        // on a radius of 50 the least distance is 49.81, so an outer element centred at 49.9 is
        // not taken for one in the ring.
        double t = len2 > 0 ? std::clamp(-(in.x[a] * dx + in.y[a] * dy) / len2, 0.0, 1.0) : 0.0;
        r2_in = std::min(r2_in, std::hypot(in.x[a] + t * dx, in.y[a] + t * dy));
    }
    const double ring_lo = r1 * (1 + 1e-9), ring_hi = r2_in * (1 - 1e-9);
    bool inner_rotor = false, outer_rotor = false;
    for (std::size_t e = 0; e < in.tris.size(); ++e) {
        const auto& t = in.tris[e];
        double cx = (in.x[t[0]] + in.x[t[1]] + in.x[t[2]]) / 3, cy = (in.y[t[0]] + in.y[t[1]] + in.y[t[2]]) / 3;
        double rc = std::hypot(cx, cy);
        if (rc > ring_lo && rc < ring_hi) {
            // only inside the band's own sector
            double a = std::atan2(cy, cx);
            // Both angles lie within (-pi, pi], so adding 4 pi keeps the argument of fmod
            // positive. Elements at ring radius but outside the sector are allowed.
            if (ci.closed || std::fmod(a - a0 + 4 * std::numbers::pi, 2 * std::numbers::pi) < b.sector)
                fail("the ring between its circles must not be meshed");
        }
        // Elements without an entry in elemGroup mark neither side.
        if (e < in.elemGroup.size() && is_rotor_group(in.elemGroup[e])) {
            if (rc < r1) inner_rotor = true;
            else if (rc >= ring_hi) outer_rotor = true;
        }
    }
    // The inner side is the default: it is taken as the rotor when both sides or neither hold
    // rotor groups.
    b.rotor_outer = outer_rotor && !inner_rotor;
    // The checks above ran in drawing units; only the radii are scaled here, and depth is passed
    // on as given.
    b.spec = {.r_inner = r1 * in.unitToMetre, .r_outer = r2 * in.unitToMetre, .depth = in.depth,
              .sector = b.sector, .antiperiodic = in.antiperiodic, .harmonics = in.harmonics};
    return b;
}

MeshBand::MeshBand(const BandMeshInput& in) : MeshBand(Built::make(in)) {}

MeshBand::MeshBand(Built&& b)
    : band_(b.spec, std::move(b.inner_angles), std::move(b.outer_angles)),
      nodes_(std::move(b.nodes)),
      images_(std::move(b.images)),
      rotor_outer_(b.rotor_outer),
      sector_(b.sector) {}

void MeshBand::stiffness(double inner_deg, double outer_deg, std::vector<double>& k) const {
    band_.stiffness(band_radians(inner_deg), band_radians(outer_deg), k);
}

// Entries index nodes(), not the mesh, so the caller has to translate i and j through that list.
std::vector<MatrixEntry> MeshBand::coupling(double inner_deg, double outer_deg, double rel_tol) const {
    return band_.coupling(band_radians(inner_deg), band_radians(outer_deg), rel_tol, band_.default_bin());
}

// a covers the whole mesh and is indexed by mesh node number without a range check. Image nodes
// are not read, as their values follow from their partners.
BandField MeshBand::field(std::span<const double> a, double inner_deg, double outer_deg) const {
    const int ni = band_.num_inner();
    std::vector<double> ai(ni), ao(nodes_.size() - ni);
    for (int i = 0; i < ni; ++i) ai[i] = a[nodes_[i]];
    for (std::size_t i = ni; i < nodes_.size(); ++i) ao[i - ni] = a[nodes_[i]];
    return band_.field(ai, ao, band_radians(inner_deg), band_radians(outer_deg));
}

}  // namespace fem::airgap
