// Air-gap sampling on a recording connection: the commands sent, when the band's own field
// is taken, the point pass's circle, and failed reads.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/nvh/airgap_sampling.hpp"

namespace {

using femm::RecordingEndpoint;

// Shortest text that reads back as the same double, so a command built with it can match a sent
// command character by character. to_chars writes no terminating zero, hence the string ends at
// the returned pointer; 32 characters hold any double in this form.
std::string num(double x) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

struct Sampled {
    std::vector<double> br, bt;
    std::vector<std::string> commands;  // after the connection's own opening
    std::string error;
};

// Runs one sampling on a scripted connection and returns what came of it. The recording is set up
// before openfemm so that the connection opened is the scripted one. An exception is kept as text
// instead of passed on, so the commands sent before a failure can still be checked; br and bt are
// then empty.
Sampled sample(const Json& data, double n_points, const femm::ScopedRecording::Setup& script) {
    femm::ScopedRecording rec(script);
    femm::openfemm(1);
    const std::size_t opening = rec.last()->commands().size();
    Sampled s;
    try {
        std::tie(s.br, s.bt) = nvh::sample_airgap_flux(data, n_points);
    } catch (const std::exception& e) {
        s.error = e.what();
    }
    // Read before closefemm, so nothing sent on closing is counted, and cut at the length noted
    // after openfemm, so index 0 is the sampling's own first command.
    const auto all = rec.last()->commands();
    s.commands.assign(all.begin() + static_cast<std::ptrdiff_t>(opening), all.end());
    femm::closefemm();
    return s;
}

std::size_t count_of(const std::vector<std::string>& commands, const std::string& name) {
    std::size_t n = 0;
    // rfind from position 0 is a prefix test, and the bracket keeps a longer command name that
    // starts the same way from matching. The comparison adds 0 or 1.
    for (const auto& c : commands) n += c.rfind(name + "(", 0) == 0;
    return n;
}

// Bore radius 30 and rotor radius 29.5, so a gap of 0.5.
const Json kInner{{"Inner_Outer", "Inner Rotor"}, {"StatorID", 60}, {"RotorOD", 59}};

}  // namespace

TEST(AirgapSampling, TheBandPassAsksEveryAngleOnce) {
    // The third number in the reply is surplus: the first two are read as the radial and
    // tangential field, and the rest must not upset the parse.
    const Sampled s = sample(kInner, 512, [](RecordingEndpoint& ep) { ep.answer_name("mo_getgapb", "[0.5 -0.1 7]"); });
    ASSERT_EQ(s.commands.size(), 512u);
    // The angles are i·360/512 degrees, so the step is 0.703125 and the last is 359.296875. 360 is
    // left out because it is the same place as 0 and would count that point twice.
    EXPECT_EQ(s.commands[0], "mo_getgapb(\"SlidingBand\",0)");
    EXPECT_EQ(s.commands[1], "mo_getgapb(\"SlidingBand\",0.703125)");
    EXPECT_EQ(s.commands[511], "mo_getgapb(\"SlidingBand\",359.296875)");
    EXPECT_EQ(s.br, std::vector<double>(512, 0.5));
    EXPECT_EQ(s.bt, std::vector<double>(512, 0.1));  // the band's counter-clockwise -0.1, clockwise

    struct Count {
        double n_points;
        std::size_t angles;
    };
    // The point count is cut to a whole number, 100.9 giving 100, and raised to at least 16, which
    // also covers zero and negative counts.
    for (const Count c : {Count{0, 16}, Count{15, 16}, Count{-3, 16}, Count{100.9, 100}, Count{16, 16}}) {
        const Sampled t = sample(kInner, c.n_points, [](RecordingEndpoint& ep) { ep.answer_name("mo_getgapb", "[1 0]"); });
        EXPECT_EQ(t.commands.size(), c.angles) << c.n_points;
        EXPECT_EQ(t.br.size(), c.angles) << c.n_points;
    }
    EXPECT_EQ(sample(kInner, 16, [](RecordingEndpoint& ep) { ep.answer_name("mo_getgapb", "[1 0]"); }).commands[1],
              "mo_getgapb(\"SlidingBand\",22.5)");
    // No connection is open at this point, so the exception type matters: NaN has to be refused as
    // an argument, not end in the runtime_error of a sampling without readable fields.
    EXPECT_THROW(nvh::sample_airgap_flux(kInner, std::nan("")), std::invalid_argument);
}

// Wherever the model has a band its field is taken, small or not; points only stand in
// for a model without one, and a band that stops answering is an error.
TEST(AirgapSampling, WhenTheBandsFieldIsTaken) {
    struct Case {
        const char* what;
        femm::ScopedRecording::Setup script;
        enum { Band, Points, Error } outcome;
        double bt0 = 0;  // Bt (clockwise) at 0° where the band answers
    };
    // The 200th angle has index 199, that is 199 · 360/512 = 139.921875 degrees.
    const std::string at199 = "mo_getgapb(\"SlidingBand\"," + num(199 * 360.0 / 512) + ")";
    // The outcome turns on when the band fails, not on how large its field is. A first reply that
    // is an error or cannot be read means no band value was taken, so points stand in. An error
    // after 199 good replies stops the sampling, since a field made of both passes would mix two
    // radii.
    const Case cases[] = {
        {"all within 1e-6", [](RecordingEndpoint& ep) {
             ep.answer_name("mo_getgapb", "[1e-06 0.3]", RecordingEndpoint::Times::Once);
             ep.answer_name("mo_getgapb", "[-1e-06 0.3]");
         }, Case::Band, -0.3},
        {"one of 1.5e-6", [](RecordingEndpoint& ep) {
             ep.answer_text("mo_getgapb(\"SlidingBand\",90)", "[1.5e-06 0]");
             ep.answer_name("mo_getgapb", "[0 0]");
         }, Case::Band},
        {"an error at the 200th angle", [&](RecordingEndpoint& ep) {
             ep.answer_text(at199, "error: mo_getgapb: no such boundary");
             ep.answer_name("mo_getgapb", "[0.7 0.1]");
         }, Case::Error},
        {"no band", [](RecordingEndpoint& ep) {
             ep.answer_name("mo_getgapb", "error: mo_getgapb: no air-gap boundary named \"SlidingBand\"");
         }, Case::Points},
        {"a malformed reply", [](RecordingEndpoint& ep) { ep.answer_name("mo_getgapb", "[0.7]"); }, Case::Points},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Sampled s = sample(kInner, 512, [&](RecordingEndpoint& ep) {
            c.script(ep);
            // The point reply carries Bx = 0.2 and By = 0.4 in its second and third places. It is
            // scripted for the band cases too, so a wrong fallback would succeed and be caught by
            // the count below.
            ep.answer_name("mo_getpointvalues", "[0 0.2 0.4]");
        });
        EXPECT_EQ(count_of(s.commands, "mo_getpointvalues"), c.outcome == Case::Points ? 512u : 0u);
        if (c.outcome == Case::Error) {
            EXPECT_NE(s.error.find("air-gap sampling failed at"), std::string::npos) << s.error;
            // After an error there are no samples to look at.
            continue;
        }
        EXPECT_EQ(s.error, "");
        ASSERT_EQ(s.br.size(), 512u);
        if (c.outcome == Case::Band) {
            EXPECT_EQ(s.bt[0], c.bt0);
        } else {
            // Every value from the point pass: Br outward, Bt clockwise.
            for (std::size_t i = 0; i < 512; ++i) {
                // At 0° this gives Br = 0.2 and Bt = −0.4, at 90° Br = 0.4 and Bt = 0.2.
                const double phi = i * 2 * M_PI / 512;
                ASSERT_NEAR(s.br[i], 0.2 * std::cos(phi) + 0.4 * std::sin(phi), 1e-12) << i;
                ASSERT_NEAR(s.bt[i], 0.2 * std::sin(phi) - 0.4 * std::cos(phi), 1e-12) << i;
            }
        }
    }
}

TEST(AirgapSampling, ThePointPassCircleLiesInTheStatorSideGapAir) {
    struct Case {
        Json data;
        std::string first;
        double radius;
    };
    // The radius lies two thirds of the gap from the rotor, plus 0.01 towards the stator. For the
    // inner rotor that is 29.5 + 2 · 0.5/3 + 0.01 = 29.8433, for the outer one 40.5 − 2 · 0.5/3 −
    // 0.01 = 40.1567. A diameter that is absent or not a number counts as 100, so in the last case
    // the gap is 30 − 50 = −20. Inner_Outer goes before InnerOuter, and the match is exact, so
    // "inner rotor" counts as an outer one.
    const Case cases[] = {
        {kInner, "mo_getpointvalues(29.843333333333334,0)", 29.843333333333334},
        {Json{{"Inner_Outer", "Outer Rotor"}, {"StatorOD", 80}, {"RotorID", 81}}, "mo_getpointvalues(40.156666666666666,0)",
         40.156666666666666},
        {Json{{"Inner_Outer", "Inner Rotor"}}, "mo_getpointvalues(50.01,0)", 50.01},
        {Json{{"Inner_Outer", "Outer Rotor"}}, "mo_getpointvalues(49.99,0)", 49.99},
        {Json::object(), "mo_getpointvalues(50.01,0)", 50.01},
        {Json{{"InnerOuter", "Outer Rotor"}}, "mo_getpointvalues(49.99,0)", 49.99},
        {Json{{"Inner_Outer", "Inner Rotor"}, {"InnerOuter", "Outer Rotor"}}, "mo_getpointvalues(50.01,0)", 50.01},
        {Json{{"Inner_Outer", "inner rotor"}}, "mo_getpointvalues(49.99,0)", 49.99},
        {Json{{"Inner_Outer", ""}}, "mo_getpointvalues(49.99,0)", 49.99},
        {Json{{"Inner_Outer", "Inner Rotor"}, {"StatorID", " 60 "}, {"RotorOD", "x"}}, "", 0.5 * 100 + 2.0 * -20 / 3.0 + 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.dump());
        EXPECT_EQ(nvh::airgap_sampling_radius(c.data), c.radius);
        if (c.first.empty()) continue;
        const Sampled s = sample(c.data, 16, [](RecordingEndpoint& ep) {
            ep.answer_name("mo_getgapb", "error: mo_getgapb: no air-gap boundary");
            ep.answer_name("mo_getpointvalues", "[0 1 0]");
        });
        ASSERT_EQ(s.commands.size(), 17u);  // the band's one refusal, then the points
        EXPECT_EQ(s.commands[1], c.first);
    }
}

TEST(AirgapSampling, FailedPointReads) {
    // (Bx, By) = (1, 0) everywhere but the third read, which fails.
    const Sampled s = sample(kInner, 16, [](RecordingEndpoint& ep) {
        ep.answer_name("mo_getgapb", "error: mo_getgapb: no solution");
        ep.answer_name("mo_getpointvalues", "[0 1 0]", RecordingEndpoint::Times::Once);
        ep.answer_name("mo_getpointvalues", "[0 1 0]", RecordingEndpoint::Times::Once);
        ep.answer_name("mo_getpointvalues", "error: mo_getpointvalues: outside the mesh", RecordingEndpoint::Times::Once);
        ep.answer_name("mo_getpointvalues", "[0 1 0]");
    });
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(count_of(s.commands, "mo_getgapb"), 1u);  // the first failure ends the band pass
    // A single failed point is left at zero and does not stop the pass, so the samples after it
    // keep their angles.
    EXPECT_EQ(s.br[2], 0.0);
    EXPECT_EQ(s.bt[2], 0.0);
    EXPECT_NEAR(s.br[4], 0.0, 1e-15);  // 90 degrees: a field along x points clockwise there
    EXPECT_DOUBLE_EQ(s.bt[4], 1.0);
    EXPECT_DOUBLE_EQ(s.br[0], 1.0);
    // Index 8 of 16 is 180 degrees, where outward is −x, so a field along +x counts as −1.
    EXPECT_NEAR(s.br[8], -1.0, 1e-15);

    // With no readable point the result would be a field of zeros that looks real, so the sampling
    // has to raise an error. A reply too short to hold Bx and By counts as a failed read.
    for (const char* reply : {"error: mo_getpointvalues: no solution", "[1]"}) {
        const Sampled none = sample(kInner, 16, [&](RecordingEndpoint& ep) {
            ep.answer_name("mo_getgapb", "error: mo_getgapb: no air-gap boundary");
            ep.answer_name("mo_getpointvalues", reply);
        });
        EXPECT_EQ(none.error, "air-gap sampling failed: no field value could be read") << reply;
    }
    // No connection at all.
    try {
        nvh::sample_airgap_flux(kInner, 16);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "air-gap sampling failed: no field value could be read");
    }
}
