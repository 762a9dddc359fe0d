/*
 * Checks the two incremental-inductance sweeps without a finite-element solve, by putting scripted
 * or computed endpoints behind the femm connection. A bench installs a factory whose endpoints
 * answer from a linear machine with known Ld and Lq, and records the command text on the way. Each
 * sweep is then judged from two sides: the JSON record it returns, and the commands it sent,
 * parsed back into names and arguments. The endpoint factory and the default client are state
 * shared with the sweeps, so the tests also check whether a connection is left open after success,
 * failure or a stop request.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/modelprep/dq/sweeps.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "support/command_text.hpp"

using namespace modelprep::dq;

namespace {

// The order matters: the sweeps send and read the circuits in this order, and LinearMachine
// accepts exactly these spellings.
const std::vector<std::string> kPhases = {"Phase A", "Phase B", "Phase C"};

// Arguments stay raw text: strings keep their quotes and numbers are unparsed, so readers go
// through unquote or leading_number.
struct Command {
    std::string name;
    std::vector<std::string> args;
};

// Expects the form name(args) with the closing bracket as the last character. Commas inside quoted
// strings split too, so it suits arguments without them.
Command split(const std::string& text) {
    Command c;
    const auto open = text.find('(');
    c.name = text.substr(0, open);
    // The length leaves out the name, both brackets and nothing else: "f(1,2)" has size 6 and open
    // 1, so 3 characters, "1,2", remain.
    std::string inner = text.substr(open + 1, text.size() - open - 2);
    std::size_t start = 0;
    // inner never changes, so this condition only keeps "f()" from yielding one blank argument;
    // otherwise the loop ends at the break after the last argument.
    while (!inner.empty()) {
        const auto comma = inner.find(',', start);
        // For the last argument comma is npos; the huge count is cut off by substr at the end of
        // the text.
        c.args.push_back(inner.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return c;
}

// Looks at the first character only and then drops both ends, so a quoted argument must still have
// its closing quote. Unquoted text comes back unchanged.
std::string unquote(const std::string& s) { return s.size() >= 2 && s[0] == '"' ? s.substr(1, s.size() - 2) : s; }

// A linear machine behind the connection: psi_d = psi_m + Ld*i_d, psi_q = Lq*i_q in the
// frame of the band angle, from the currents its circuits carry.
class LinearMachine : public femm::SolverEndpoint {
public:
    LinearMachine(double poles, double ld, double lq, double psi_m) : poles_(poles), ld_(ld), lq_(lq), psi_m_(psi_m) {}
    // Settings change the stored state and a circuit query computes flux from that state at once,
    // so no solve is needed in between. Commands without a branch here, such as open or analyze,
    // get an empty reply and have no effect.
    std::string execute(std::string_view text) override {
        const Command c = split(std::string(text));
        if (c.name == "mi_modifycircprop") {
            const std::string p = unquote(c.args[0]);
            // The sweep is expected to pass this reply on word for word as the error of its
            // failure record.
            if (p != "Phase A" && p != "Phase B" && p != "Phase C") return "error: no circuit named " + p;
            current_[p] = test_support::leading_number(c.args[2]);
        }
        // Keeps the mechanical angle in degrees. The property number in args[1] is ignored, so
        // inner and outer rotor settings turn this machine alike.
        if (c.name == "mi_modifyboundprop") angle_ = test_support::leading_number(c.args[2]);
        if (c.name == "mo_getcircuitproperties") {
            const std::string p = unquote(c.args[0]);
            // Mechanical to electrical degrees by the pole pairs: 9 degrees with 8 poles gives 36.
            const double th = angle_ * poles_ / 2.0;
            // A circuit that was never set is created by the map lookup with 0 A.
            const auto [id, iq] = ClarkePark(current_["Phase A"], current_["Phase B"], current_["Phase C"], th);
            const auto psi = InvClarkePark(psi_m_ + ld_ * id, lq_ * iq, th);
            const int k = p == "Phase A" ? 0 : p == "Phase B" ? 1 : 2;
            // Same order as FEMM's reply: current, voltage, flux linkage. The voltage is a fixed
            // 0.
            return "[" + femm::format_number(current_[p]) + " 0 " + femm::format_number(psi[static_cast<std::size_t>(k)]) + "]";
        }
        return "";
    }

private:
    double poles_, ld_, lq_, psi_m_;
    double angle_ = 0.0;
    std::map<std::string, double> current_;
};

// Installs a factory of linear machines, each connection recorded.
struct MachineBench {
    // poles must equal the count passed to the sweep, or machine and sweep would use different d-q
    // frames. The values are captured by copy, so the factory can build any number of connections.
    explicit MachineBench(double poles, double ld = 0.004, double lq = 0.009, double psi_m = 0.08)
        : previous(femm::set_endpoint_factory(
              [=](bool) { return std::make_unique<LinearMachine>(poles, ld, lq, psi_m); })),
          recording(femm::ScopedRecording::wrapping_previous()) {}
    ~MachineBench() { femm::set_endpoint_factory(previous); }
    // Returns the latest connection's commands, or an empty list if none was made.
    std::vector<std::string> commands() const { return recording.count() ? recording.last()->commands() : std::vector<std::string>{}; }
    // Must stay declared before recording: members are initialised in declaration order, and the
    // recording has to wrap the linear-machine factory that this initialiser installs.
    femm::EndpointFactory previous;
    femm::ScopedRecording recording;
};

// Keeps the sending order, so index n is the n-th use of that command.
std::vector<Command> named(const std::vector<std::string>& commands, const std::string& name) {
    std::vector<Command> out;
    for (const auto& t : commands) {
        Command c = split(t);
        if (c.name == name) out.push_back(std::move(c));
    }
    return out;
}

// The d-q current of each group of three circuit settings, at electrical angle theta_e.
std::vector<std::pair<double, double>> dq_settings(const std::vector<std::string>& commands, double theta_e,
                                                   double paths = 1.0) {
    // Relies on the settings coming in phase order A, B, C. Circuits carry the current of one
    // path, so multiplying by paths restores the phase current.
    const auto set = named(commands, "mi_modifycircprop");
    std::vector<std::pair<double, double>> out;
    // Testing k + 2 avoids subtracting from an unsigned size, which would wrap for an empty list,
    // and drops an incomplete last group.
    for (std::size_t k = 0; k + 2 < set.size(); k += 3)
        out.push_back(ClarkePark(test_support::leading_number(set[k].args[2]) * paths, test_support::leading_number(set[k + 1].args[2]) * paths,
                                 test_support::leading_number(set[k + 2].args[2]) * paths, theta_e));
    return out;
}

bool connection_open() { return femm::default_client().is_open(); }

// Follows the iteration order, so comparing the result also pins the order of the record's keys.
std::vector<std::string> keys(const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

}  // namespace

TEST(NoLoadSweep, PerturbationCurrentsAndPositions) {
    MachineBench bench(8);
    // 8 poles make one electrical period 90 mechanical degrees; 10 steps of 9 degrees with both
    // ends included give 11 positions. The last two arguments are 2 parallel paths and 1.5 A.
    const Json r = _noload_incremental_inductance("temp_Bemf.FEM", 8, 10, "Inner Rotor", kPhases, 2, 1.5);
    const auto cmds = bench.commands();
    EXPECT_FALSE(connection_open());

    // First position, theta_e 0: d plus sets +delta, -delta/2, -delta/2 and q plus
    // 0, +0.866 delta, -0.866 delta, each per parallel path.
    const auto set = named(cmds, "mi_modifycircprop");
    // Phase currents before the split into paths; the check below halves them, so phase A's 1.5 A
    // is sent as 0.75 A.
    const double want[2][3] = {{1.5, -0.75, -0.75}, {0, 1.5 * std::sqrt(3.0) / 2, -1.5 * std::sqrt(3.0) / 2}};
    for (int step = 0; step < 2; ++step)
        for (int p = 0; p < 3; ++p) {
            // Settings 0 to 2 belong to d plus, 3 to 5 to d minus and 6 to 8 to q plus, hence the
            // offset of 6.
            const Command& c = set[static_cast<std::size_t>(step == 0 ? p : 6 + p)];
            EXPECT_EQ(unquote(c.args[0]), kPhases[static_cast<std::size_t>(p)]);
            EXPECT_EQ(c.args[1], "1");
            EXPECT_NEAR(test_support::leading_number(c.args[2]), want[step][p] / 2, 1e-12) << step << " " << p;
        }

    // 11 positions 0, 9, ..., 90 on the inner angle, 44 solves, then zero currents.
    const auto band = named(cmds, "mi_modifyboundprop");
    ASSERT_EQ(band.size(), 11u);
    for (std::size_t i = 0; i < band.size(); ++i) {
        EXPECT_EQ(band[i].args[0], "\"SlidingBand\"");
        EXPECT_EQ(band[i].args[1], "10");
        EXPECT_EQ(test_support::leading_number(band[i].args[2]), 9.0 * static_cast<double>(i));
    }
    EXPECT_EQ(named(cmds, "mi_analyze").size(), 44u);
    EXPECT_EQ(named(cmds, "mi_loadsolution").size(), 44u);
    EXPECT_EQ(cmds[1], "open(\"temp_Bemf.FEM\")");
    EXPECT_EQ(std::vector<std::string>(cmds.end() - 3, cmds.end()),
              (std::vector<std::string>{"mi_modifycircprop(\"Phase A\",1,0)", "mi_modifycircprop(\"Phase B\",1,0)",
                                        "mi_modifycircprop(\"Phase C\",1,0)"}));

    // The linear machine's slopes, scaled twice by the two paths; its magnet flux cancels.
    EXPECT_EQ(keys(r), (std::vector<std::string>{"type", "Ld_H", "Lq_H", "Ld_avg_H", "Lq_avg_H", "angles_degrees",
                                                 "perturbation_A"}));
    EXPECT_EQ(r["type"], "Incremental (perturbation)");
    ASSERT_EQ(r["Ld_H"].size(), 11u);
    for (int i = 0; i < 11; ++i) {
        // With 1.5 A split over two paths, the circuits swing by 2 * 0.75 A on d, changing the
        // flux by 0.004 * 1.5 = 0.006. Halved for the paths and divided by 2 * 1.5 A, this gives
        // 0.001 H.
        EXPECT_NEAR(r["Ld_H"][i].get<double>(), 0.004 / 4, 1e-12);
        EXPECT_NEAR(r["Lq_H"][i].get<double>(), 0.009 / 4, 1e-12);
        EXPECT_EQ(r["angles_degrees"][i].get<double>(), 9.0 * i);
    }
    EXPECT_NEAR(r["Ld_avg_H"].get<double>(), 0.001, 1e-12);
    EXPECT_EQ(r["perturbation_A"].get<double>(), 1.5);
}

TEST(NoLoadSweep, RecordHoldsTheHandComputedQuotients) {
    // Scripted flux replies for one position (theta_e 0, so psi_d = (2 psi_a - psi_b -
    // psi_c)/3 and psi_q = (psi_b - psi_c)/sqrt(3)), in the order the four solves read them.
    femm::ScopedRecording rec([](femm::RecordingEndpoint& ep) {
        // Rows are the solves d plus, d minus, q plus, q minus; columns are the phases. Each reply
        // serves once, so the queueing order decides which solve gets it.
        const double reads[4][3] = {{0.30, 0.0, 0.0}, {0.10, 0.0, 0.0}, {0.0, 0.5, 0.0}, {0.0, 0.2, 0.0}};
        for (const auto& read : reads)
            for (int p = 0; p < 3; ++p)
                ep.answer_text("mo_getcircuitproperties(\"" + kPhases[static_cast<std::size_t>(p)] + "\")",
                               "[0 0 " + femm::format_number(read[p]) + "]", femm::RecordingEndpoint::Times::Once);
    });
    // Zero steps still give one position, at angle 0, and the perturbation is accepted as numeric
    // text.
    const Json r = _noload_incremental_inductance("temp_Bemf.FEM", 4, 0, "Outer Rotor", kPhases, 1, "2.5");
    // (0.2 - 0.0667) / 5 = 0.02667 H; the 5.0 is the full swing from -2.5 to +2.5 A.
    EXPECT_NEAR(r["Ld_H"][0].get<double>(), (2 * 0.30 / 3 - 2 * 0.10 / 3) / 5.0, 1e-15);
    EXPECT_NEAR(r["Lq_H"][0].get<double>(), (0.5 / std::sqrt(3.0) - 0.2 / std::sqrt(3.0)) / 5.0, 1e-15);
    EXPECT_EQ(r["perturbation_A"].get<double>(), 2.5);
    EXPECT_EQ(r["angles_degrees"], Json::parse("[0.0]"));
    EXPECT_EQ(named(rec.last()->commands(), "mi_modifyboundprop")[0].args[1], "11");  // the outer angle
}

TEST(NoLoadSweep, FailureRecordsAndWhatIsSent) {
    // Checks the shape shared by the failure records and hands back the message for comparison.
    const auto error_of = [](const Json& r) {
        EXPECT_EQ(keys(r), (std::vector<std::string>{"error", "type"}));
        EXPECT_EQ(r["type"], "Incremental (perturbation)");
        return r.value("error", std::string());
    };
    {
        femm::ScopedRecording rec;
        EXPECT_EQ(error_of(_noload_incremental_inductance("m.FEM", 8, 10, "Inner Rotor", {"A", "B"}, 1, 1.0)),
                  "d/q inductance requires a 3-phase winding");
        // Text that is no number and null end in the same refusal as zero and negative values.
        for (const Json& d : {Json(0), Json(-1), Json("abc"), Json(nullptr)})
            EXPECT_EQ(error_of(_noload_incremental_inductance("m.FEM", 8, 10, "Inner Rotor", kPhases, 1, d)),
                      "perturbation current must be > 0 A")
                << d.dump();
        // Zero poles leaves as an exception, not as a failure record.
        EXPECT_THROW(_noload_incremental_inductance("m.FEM", 0, 10, "Inner Rotor", kPhases, 1, 1.0), std::domain_error);
        EXPECT_EQ(rec.count(), 0u);  // no connection was made
    }
    {
        femm::ScopedRecording rec([](femm::RecordingEndpoint& ep) { ep.answer_name("open", "error: file not found"); });
        EXPECT_EQ(error_of(_noload_incremental_inductance("temp_Bemf.FEM", 8, 10, "Inner Rotor", kPhases, 1, 1.0)),
                  "could not open FEMM model 'temp_Bemf.FEM': error: file not found");
        EXPECT_TRUE(connection_open());  // nothing is closed when the model did not open
        // Closes by hand, so the next block starts without an open connection.
        femm::closefemm();
    }
    {
        MachineBench bench(8);
        EXPECT_EQ(error_of(_noload_incremental_inductance("m.FEM", 8, 10, "Inner Rotor",
                                                          {"Phase A", "Phase B", "Phase X"}, 1, 1.0)),
                  "error: no circuit named Phase X");
        // Once the model has opened, a failure does close the connection, unlike the refused open
        // above.
        EXPECT_FALSE(connection_open());
        const std::string refused =
            error_of(_noload_incremental_inductance("m.FEM", 8, 10, "Inner Rotor", {"Phase A", "B\"", "C"}, 1, 1.0));
        // Pins only that the message names the refused command, not its full wording.
        EXPECT_NE(refused.find("mi_modifycircprop"), std::string::npos) << refused;
        EXPECT_FALSE(connection_open());
        // Zero paths is reported in a record, while zero poles throws.
        EXPECT_EQ(error_of(_noload_incremental_inductance("m.FEM", 8, 10, "Inner Rotor", kPhases, 0, 1.0)),
                  "float division by zero");
    }
    {
        MachineBench bench(8);
        // With -1 steps there are no positions: the lists stay empty and the averages are null,
        // not 0.
        const Json r = _noload_incremental_inductance("m.FEM", 8, -1, "Inner Rotor", kPhases, 1, 1.0);
        EXPECT_EQ(r, Json::parse(R"J({"type": "Incremental (perturbation)", "Ld_H": [], "Lq_H": [], "Ld_avg_H": null,
                                      "Lq_avg_H": null, "angles_degrees": [], "perturbation_A": 1.0})J"));
        const auto cmds = bench.commands();
        ASSERT_EQ(cmds.size(), 5u);  // folder, model, three zero currents
        EXPECT_EQ(cmds[1], "open(\"m.FEM\")");
        EXPECT_EQ(named(cmds, "mi_modifycircprop").size(), 3u);
        EXPECT_FALSE(connection_open());
    }
}

TEST(NoLoadSweep, StopRequestLeavesAfterClosing) {
    MachineBench bench(8);
    int polls = 0;
    // The stop function is polled before each position, so the second poll falls after the four
    // solves of the first one. The stop leaves as an exception, not as a failure record.
    EXPECT_THROW(_noload_incremental_inductance("m.FEM", 8, 10, "Inner Rotor", kPhases, 1, 1.0,
                                                [&] { return ++polls == 2; }),
                 infra::SimulationAborted);
    EXPECT_FALSE(connection_open());
    EXPECT_EQ(named(bench.commands(), "mi_analyze").size(), 4u);  // the first position only
}

TEST(OnLoadSweep, PerturbsAboutEachStepsCurrent) {
    MachineBench bench(8);
    // Step 0: pure q at 10 A; step 1: no current; step 2: a d-q point at 45 electrical.
    const auto q10 = InvClarkePark(0, 10, 0);
    // 45 mechanical degrees times 4 pole pairs, so the d-q point is turned back to phases in the
    // frame of its own rotor position.
    const auto p2 = InvClarkePark(-3, 4, 45 * 4);
    const PhaseSeries currents = {{"Phase A", {q10[0], 0, p2[0]}},
                                  {"Phase B", {q10[1], 0, p2[1]}},
                                  {"Phase C", {q10[2], 0, p2[2]}}};
    const Json r = _onload_incremental_inductance("temp_TorqueRipple.FEM", 8, "Inner Rotor", {0, 22.5, 45}, currents,
                                                  kPhases, 1, 0.1);
    const auto cmds = bench.commands();
    // Angle 0 is the frame of step 0 alone, so only the first four groups are compared below.
    const auto dq = dq_settings(cmds, 0);
    ASSERT_EQ(dq.size(), 9u);  // 4 + 4 solves, then the zero currents
    // The step is 10 % of the 10 A at this position, so 1 A either side on d, then on q.
    const std::pair<double, double> want[] = {{1, 10}, {-1, 10}, {0, 11}, {0, 9}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(dq[static_cast<std::size_t>(k)].first, want[k].first, 1e-12) << k;
        EXPECT_NEAR(dq[static_cast<std::size_t>(k)].second, want[k].second, 1e-12) << k;
    }
    const auto band = named(cmds, "mi_modifyboundprop");
    ASSERT_EQ(band.size(), 3u);  // the empty step still turns the rotor
    EXPECT_EQ(test_support::leading_number(band[1].args[2]), 22.5);
    EXPECT_EQ(named(cmds, "mi_analyze").size(), 8u);

    EXPECT_EQ(keys(r), (std::vector<std::string>{"type", "Ld_H", "Lq_H", "Ld_avg_H", "Lq_avg_H", "angles_degrees",
                                                 "perturbation_pct"}));
    EXPECT_NEAR(r["Ld_H"][0].get<double>(), 0.004, 1e-12);
    // Null holds the place of the step without current, keeping the lists aligned with the angles.
    EXPECT_TRUE(r["Ld_H"][1].is_null());
    EXPECT_TRUE(r["Lq_H"][1].is_null());
    EXPECT_NEAR(r["Lq_H"][2].get<double>(), 0.009, 1e-12);
    EXPECT_NEAR(r["Ld_avg_H"].get<double>(), 0.004, 1e-12);  // two steps weigh, the empty one does not
    EXPECT_EQ(r["angles_degrees"], Json::parse("[0.0, 22.5, 45.0]"));
    // The fraction 0.1 is reported as a percentage.
    EXPECT_EQ(r["perturbation_pct"].get<double>(), 10.0);
    EXPECT_FALSE(connection_open());
}

TEST(OnLoadSweep, FractionAndFailures) {
    const PhaseSeries currents = {{"Phase A", {10}}, {"Phase B", {-5}}, {"Phase C", {-5}}};
    {
        MachineBench bench(8);
        EXPECT_EQ(_onload_incremental_inductance("m.FEM", 8, "Inner Rotor", {0}, currents, kPhases, 1, "0.2")
                      ["perturbation_pct"].get<double>(),
                  20.0);
        // Unreadable text and null fall back to the 10 % default here, whereas the no-load sweep
        // refuses them.
        EXPECT_EQ(_onload_incremental_inductance("m.FEM", 8, "Inner Rotor", {0}, currents, kPhases, 1, "x")
                      ["perturbation_pct"].get<double>(),
                  10.0);
        EXPECT_EQ(_onload_incremental_inductance("m.FEM", 8, "Inner Rotor", {0}, currents, kPhases, 1, nullptr)
                      ["perturbation_pct"].get<double>(),
                  10.0);
        const Json empty = _onload_incremental_inductance("m.FEM", 8, "Outer Rotor", {}, {}, kPhases, 1);
        EXPECT_TRUE(empty["Ld_avg_H"].is_null());
        EXPECT_EQ(empty["Ld_H"], Json::array());
        // A current list shorter than the angles is a failure record, the connection closed.
        EXPECT_EQ(_onload_incremental_inductance("m.FEM", 8, "Inner Rotor", {0, 9}, currents, kPhases, 1)["error"],
                  "phase 'Phase A' has 1 currents, step 1 is missing");
        EXPECT_FALSE(connection_open());
    }
    {
        femm::ScopedRecording rec;
        // These are readable numbers out of range, so they are refused and do not fall back to the
        // default.
        for (const Json& f : {Json(0), Json(-0.1)})
            EXPECT_EQ(_onload_incremental_inductance("m.FEM", 8, "Inner Rotor", {0}, currents, kPhases, 1, f),
                      Json::parse(R"J({"error": "perturbation fraction must be > 0", "type": "Incremental (perturbation)"})J"));
        EXPECT_EQ(_onload_incremental_inductance("m.FEM", 8, "Inner Rotor", {0}, currents, {"A"}, 1)["error"],
                  "d/q inductance requires a 3-phase winding");
        EXPECT_EQ(rec.count(), 0u);
    }
    {
        MachineBench bench(8);
        // The currents lack a second step, but the first poll already stops the sweep, so that
        // failure is never reached.
        EXPECT_THROW(_onload_incremental_inductance("m.FEM", 8, "Inner Rotor", {0, 9}, currents, kPhases, 1, 0.1,
                                                    [] { return true; }),
                     infra::SimulationAborted);
        EXPECT_FALSE(connection_open());
        // After a stop no zero currents are sent, unlike at the end of a completed sweep.
        EXPECT_EQ(bench.commands().size(), 2u);  // folder and model only
    }
}
