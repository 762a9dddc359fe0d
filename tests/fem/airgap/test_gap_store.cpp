/*
 * Checks sliding-band storage, the torque and gap field computed from a stored band, the session
 * commands that report them, and band detection in a mesh. The first three tests share a synthetic
 * band whose node potentials are set by formula, so no solver runs. Bands pass through
 * encode_bands into a solution's extra section, and the command replies are compared with a
 * GapPost built directly from the same data. The last test builds its own circles of nodes and
 * edges for model_bands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>

#include "fem/airgap/gap_commands.hpp"
#include "fem/airgap/gap_store.hpp"
#include "fem/airgap/model_bands.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"

using namespace fem::airgap;

namespace {

constexpr double kPi = std::numbers::pi;

// A band of two evenly noded circles carrying a 4-pole-pair field with a load angle.
struct Fixture {
    // One potential per node: even indices lie on the inner circle, odd ones on the outer, so the
    // node lists in sb index straight into this vector.
    std::vector<double> a;
    StoredBand sb;
    Fixture(bool rotor_outer, double inner_deg) {
        sb.name = "SlidingBand";
        sb.rotor_outer = rotor_outer;
        sb.r_inner = 0.040;
        sb.r_outer = 0.0402;
        sb.depth = 0.05;
        sb.sector = 2 * kPi;
        sb.inner_deg = inner_deg;
        const double ti = inner_deg * kPi / 180;
        for (int i = 0; i < 360; ++i) {
            sb.inner_nodes.push_back(2 * i);
            sb.inner_angles.push_back(i * kPi / 180);
            sb.outer_nodes.push_back(2 * i + 1);
            sb.outer_angles.push_back((i + 0.5) * kPi / 180);
        }
        a.resize(720);
        for (int i = 0; i < 360; ++i) {
            // Stored inner angles leave out the turn, so ti is added here. The inner wave then
            // lags nothing but the 0.1 rad shift of the outer one, 0.4 rad of phase at 4 pole
            // pairs, whatever inner_deg is.
            a[2 * i] = 0.01 * std::cos(4 * (sb.inner_angles[i] + ti));
            a[2 * i + 1] = 0.01 * std::cos(4 * (sb.outer_angles[i] - 0.1));
        }
    }
};

// Skips the leading '[' and reads the number after it. An empty reply makes substr throw, and a
// bare "[" leaves NaN, which fails any EXPECT_NEAR.
double first_number(const std::string& reply) {
    std::istringstream in(reply.substr(1));
    double v = NAN;
    in >> v;
    return v;
}

}  // namespace

TEST(GapStore, PayloadRoundTripsExactlyAndDamageIsRefused) {
    Fixture f(true, 12.5);
    StoredBand second = f.sb;
    second.name = "Other";
    second.format = 7;
    second.sector = kPi / 4;
    // Ten inner nodes against 360 outer ones: the two circles' lengths must be stored separately.
    second.inner_nodes.resize(10);
    second.inner_angles.resize(10);
    std::string bytes = encode_bands({f.sb, second});
    auto back = decode_bands(bytes);
    ASSERT_EQ(back.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const StoredBand& x = k ? second : f.sb;
        const StoredBand& y = back[k];
        EXPECT_EQ(y.name, x.name);
        EXPECT_EQ(y.format, x.format);
        EXPECT_EQ(y.rotor_outer, x.rotor_outer);
        EXPECT_EQ(y.r_inner, x.r_inner);
        EXPECT_EQ(y.sector, x.sector);
        EXPECT_EQ(y.inner_deg, x.inner_deg);
        EXPECT_EQ(y.inner_nodes, x.inner_nodes);
        EXPECT_EQ(y.outer_angles, x.outer_angles);
    }
    // Encoding again also covers stored fields that the loop does not compare one by one.
    EXPECT_EQ(encode_bands(back), bytes);
    EXPECT_THROW(decode_bands(bytes.substr(0, bytes.size() - 3)), std::runtime_error);
    EXPECT_THROW(decode_bands(bytes + "x"), std::runtime_error);
    std::string huge = bytes;
    huge[4] = '\x7f';  // band count far beyond the data
    EXPECT_THROW(decode_bands(huge), std::runtime_error);
}

// The reported torque is the rotor side's; the band field is the same stored or rebuilt.
TEST(GapStore, TorqueIsTheRotorSidesAndUnknownNamesAreErrors) {
    Fixture inner(false, 3.0), outer(true, 3.0);
    GapPost a({inner.sb}, inner.a), b({outer.sb}, outer.a);
    // Without this, two zero torques would pass the sign check below.
    ASSERT_NE(a.torque("SlidingBand"), 0.0);
    EXPECT_DOUBLE_EQ(b.torque("SlidingBand"), -a.torque("SlidingBand"));
    EXPECT_DOUBLE_EQ(a.torque("SlidingBand"), a.field("SlidingBand").torque_inner());
    // GapPost takes degrees, the field itself radians: 30 is kPi / 6.
    auto [br, bt] = a.gap_b("SlidingBand", 30.0);
    auto [br2, bt2] = a.field("SlidingBand").gap_b(kPi / 6);
    EXPECT_DOUBLE_EQ(br, br2);
    EXPECT_DOUBLE_EQ(bt, bt2);
    EXPECT_THROW(a.torque("slidingband"), std::invalid_argument);
    Fixture bad(false, 0);
    // There are 720 potentials, so 720 is the first index out of range.
    bad.sb.inner_nodes[5] = 720;
    EXPECT_THROW(GapPost({bad.sb}, bad.a), std::runtime_error);
}

TEST(GapCommands, AnswerFromTheActiveSolution) {
    fem::Session s;
    // without a solution
    EXPECT_EQ(s.execute("mo_gapintegral(\"SlidingBand\",0)")[0], 'e');
    Fixture f(false, 7.5);
    auto sol = std::make_unique<fem::post::Solution>();
    sol->a = f.a;
    sol->extra[kSectionTag] = encode_bands({f.sb});
    GapPost gp({f.sb}, f.a);
    s.add_post(std::move(sol));
    std::string t = s.execute("mo_gapintegral(\"SlidingBand\",0)");
    ASSERT_EQ(t.front(), '[') << t;
    EXPECT_NEAR(first_number(t), gp.torque("SlidingBand"), 1e-12 * std::abs(gp.torque("SlidingBand")));
    // An angle beyond one turn backwards, -405 = -360 - 45, must be accepted too.
    std::string b = s.execute("mo_getgapb(\"SlidingBand\",-405)");
    ASSERT_EQ(b.front(), '[') << b;
    std::istringstream in(b.substr(1));
    double br = NAN, bt = NAN;
    in >> br >> bt;
    auto [rbr, rbt] = gp.gap_b("SlidingBand", -405);
    EXPECT_NEAR(br, rbr, 1e-12);
    EXPECT_NEAR(bt, rbt, 1e-12);
    // In turn: an unsupported integral type, two names without a stored band, and a missing angle.
    for (const char* cmd : {"mo_gapintegral(\"SlidingBand\",1)", "mo_gapintegral(\"AirBound\",0)",
                            "mo_getgapb(\"Nope\",0)", "mo_getgapb(\"SlidingBand\")"}) {
        std::string r = s.execute(cmd);
        EXPECT_EQ(r[0], 'e') << cmd << " -> " << r;
    }
}

// Bands of a model: only format 6/7 boundaries on edges count; circles of two names, each
// alone, are errors naming the boundary.
TEST(ModelBands, FindsBandsByBoundaryAndRefusesCirclesOfTwoNames) {
    std::vector<double> x, y;
    std::vector<std::array<int, 2>> edges;
    auto circle = [&](double r, int n) {
        int base = static_cast<int>(x.size());
        for (int j = 0; j < n; ++j) {
            x.push_back(r * std::cos(j * 2 * kPi / n));
            y.push_back(r * std::sin(j * 2 * kPi / n));
        }
        // The modulo closes the ring: with n = 36 the last edge joins nodes 35 and 0 of this
        // circle.
        for (int j = 0; j < n; ++j) edges.push_back({base + j, base + (j + 1) % n});
    };
    circle(10, 36);
    circle(11, 30);
    circle(20, 36);  // an outer boundary circle
    fem::model::Document doc;
    doc.boundaries.push_back({.name = "AirBound"});
    doc.boundaries.push_back({.name = "SlidingBand", .format = 6, .inner_angle = 7.5});
    doc.boundaries.push_back({.name = "Unused", .format = 6});
    std::vector<std::string> names(edges.size());
    // Edges follow the order of the circles: 0 to 35 and 36 to 65 form the band, 66 to 101 the
    // boundary.
    for (std::size_t e = 0; e < edges.size(); ++e) names[e] = e < 66 ? "SlidingBand" : "AirBound";
    MeshView view{.x = x, .y = y, .tris = {}, .elemGroup = {}, .edges = edges, .edgeBoundary = names};
    auto bands = model_bands(doc, view);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].name, "SlidingBand");
    EXPECT_EQ(bands[0].inner_deg, 7.5);
    EXPECT_EQ(bands[0].band.num_inner(), 36);
    EXPECT_EQ(bands[0].band.nodes().size(), 66u);

    doc.boundaries.push_back({.name = "SlidingBand2", .format = 6});
    // Changed in place, because the same view is passed again and has to show the new names.
    for (std::size_t e = 36; e < 66; ++e) names[e] = "SlidingBand2";
    try {
        model_bands(doc, view);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        // The closing quote matters: without it, "SlidingBand2" would match as well.
        EXPECT_NE(std::string(e.what()).find("\"SlidingBand\""), std::string::npos) << e.what();
    }
}
