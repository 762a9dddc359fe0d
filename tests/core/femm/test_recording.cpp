/*
 * Records runs of commands, stores them in files and plays them back, checking that equal commands
 * give equal outcomes. A fixed sequence of 50 steps goes through a client, and the folder command
 * of openfemm makes it 51 exchanges. A transcript carries these to a replay endpoint, which
 * answers a second client and objects to a command that differs. The last test records against the
 * in-process engine, then gives the same commands to the femrun program and compares replies and
 * saved model.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "support/checkout_paths.hpp"

namespace fs = std::filesystem;

namespace {

using Step = std::pair<std::string, femm::Args>;

// What a stator builder sends: 50 commands.
std::vector<Step> builder_sequence() {
    // Two opening steps, 8 nodes, 6 segments of 4 steps and 16 closing steps make 50. Tests rely
    // on that count and on mi_copyrotate being at index 41.
    std::vector<Step> s;
    s.push_back({"newdocument", {0}});
    s.push_back({"mi_getmaterial", {"Air"}});
    const double pts[8][2] = {{49.9844, 1.2499}, {49.9844, -1.2499}, {50.4844, 1.2499}, {50.4844, -1.2499},
                              {51.4844, 1.75},   {51.4844, -1.75},   {63.4844, 2.5},    {63.4844, -2.5}};
    for (const auto& p : pts) s.push_back({"mi_addnode", {p[0], p[1]}});
    // Even points lie above the axis and odd ones below, so joining i to i + 2 follows each side
    // outwards.
    const int seg[6][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}};
    for (const auto& g : seg) {
        const auto& a = pts[g[0]];
        const auto& b = pts[g[1]];
        s.push_back({"mi_addsegment", {a[0], a[1], b[0], b[1]}});
        // Picks the segment by its midpoint: points 0 and 2 give (50.2344, 1.2499).
        s.push_back({"mi_selectsegment", {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])}});
        s.push_back({"mi_setgroup", {1}});
        // Without this the segment would stay selected and be part of the next mi_setgroup too.
        s.push_back({"mi_clearselected", {}});
    }
    s.push_back({"mi_addarc", {63.4844, -2.5, 63.4844, 2.5, 4.510259, 1}});
    s.push_back({"mi_selectarcsegment", {63.4844, 0}});
    s.push_back({"mi_setgroup", {1}});
    s.push_back({"mi_clearselected", {}});
    s.push_back({"mi_createradius", {63.4844, 2.5, 0.3}});
    s.push_back({"mi_createradius", {63.4844, -2.5, 0.3}});
    s.push_back({"mi_selectgroup", {1}});
    s.push_back({"mi_copyrotate", {0, 0, 10, 36}});
    s.push_back({"mi_clearselected", {}});
    s.push_back({"mi_addblocklabel", {69.24219, 0}});
    s.push_back({"mi_selectlabel", {69.24219, 0}});
    s.push_back({"mi_setblockprop", {"Air", 1, 0, "None", 0, 1, 0}});
    s.push_back({"mi_clearselected", {}});
    s.push_back({"mi_zoomnatural", {}});
    // A relative name, so the file lands in the folder given to openfemm.
    s.push_back({"mi_saveas", {"temp_stator.FEM"}});
    s.push_back({"mi_probdef", {0, "millimeters", "planar", 1e-8, 150, 30}});
    return s;
}

// The outcome of every step: the reply text, or the error raised.
std::vector<std::string> run(femm::FemmClient& client, const std::vector<Step>& steps) {
    // A failing step does not end the run; its error takes the step's place, so index i of the
    // result always belongs to step i. The prefixes keep a reply apart from an error with the same
    // text.
    std::vector<std::string> out;
    for (const auto& [name, args] : steps) {
        try {
            out.push_back("reply " + client.call(name, args).text());
        } catch (const femm::FemmError& e) {
            out.push_back(std::string("raised ") + e.what());
        }
    }
    return out;
}

fs::path fresh_dir(const char* name) {
    fs::path d = fs::path(testing::TempDir()) / name;
    // Leftovers of an earlier run would otherwise satisfy the checks that a file was written.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string slurp(const fs::path& p) {
    // Binary mode keeps line ends as they are, for exact comparison.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(FemmRecording, ScriptRulesOnTextAndName) {
    femm::RecordingEndpoint ep;
    ep.set_default_reply("[0]");
    ep.answer_name("mo_geta", "[1]");
    // The text rule goes before the name rule but is used up after one match. The first mo_geta(2)
    // therefore gets [2], the second falls back to [1], and a command without a rule gets the
    // default [0].
    ep.answer_text("mo_geta(2)", "[2]", femm::RecordingEndpoint::Times::Once);
    ep.answer_name("mi_analyze", "error: once", femm::RecordingEndpoint::Times::Once);
    const std::vector<femm::Exchange> expected = {
        {"mo_geta(2)", "[2]"},    {"mo_geta(2)", "[1]"}, {"mo_geta(3)", "[1]"},
        {"mi_analyze()", "error: once"}, {"mi_analyze()", "[0]"}, {"other()", "[0]"},
    };
    for (const auto& e : expected) EXPECT_EQ(ep.execute(e.command), e.reply) << e.command;
    EXPECT_EQ(ep.exchanges(), expected);
}

TEST(FemmRecording, TranscriptFileRoundTripsAwkwardReplies) {
    const fs::path f = fresh_dir("femm_transcript") / "t.txt";
    // The awkward cases are an empty reply, real line breaks next to a written-out backslash and
    // n, and a reply that looks like the file's own > marker.
    const std::vector<femm::Exchange> ex = {{"a(\"x\\y\")", ""}, {"b()", "line1\nline2\r\\n"}, {"c()", "> <"}};
    femm::save_transcript(f.string(), ex);
    EXPECT_EQ(femm::load_transcript(f.string()), ex);
    // A command without its reply makes the file invalid.
    std::ofstream(f, std::ios::trunc) << "# solver transcript v1\n> a()\n";
    EXPECT_THROW(femm::load_transcript(f.string()), std::runtime_error);
    // A command file holds one command per line, so a command with a line break in it is refused.
    EXPECT_THROW(femm::save_command_file(f.string(), {"a()", "b(\n)"}), std::runtime_error);
}

TEST(FemmRecording, ARecordedRunReplaysAndADifferingCommandNamesBoth) {
    const fs::path dir = fresh_dir("femm_replay");
    const auto steps = builder_sequence();
    ASSERT_EQ(steps.size(), 50u);

    femm::ScopedRecording rec([](femm::RecordingEndpoint& ep) {
        // Puts one raised step into the recording, so that replaying errors is covered as well.
        ep.answer_text("mi_createradius(63.4844,-2.5,0.3)", "error: radius does not fit");
        ep.answer_name("mi_zoomnatural", "[0 -70 70 70]");
    });
    femm::openfemm(1, "/work/x");
    const auto recorded = run(femm::default_client(), steps);
    femm::closefemm();
    const auto exchanges = rec.last()->exchanges();
    ASSERT_EQ(exchanges.size(), 51u);

    femm::save_command_file((dir / "run.txt").string(), rec.last()->commands());
    std::string expected_file;
    for (const auto& e : exchanges) expected_file += e.command + "\n";
    EXPECT_EQ(slurp(dir / "run.txt"), expected_file);

    femm::save_transcript((dir / "run.pairs").string(), exchanges);
    const auto transcript = femm::load_transcript((dir / "run.pairs").string());

    // Borrowed from the client, which owns the endpoint. Each open sets it anew, and the earlier
    // value must not be used after that.
    femm::ReplayEndpoint* replay = nullptr;
    femm::FemmClient client([&](bool) {
        auto ep = std::make_unique<femm::ReplayEndpoint>(transcript);
        replay = ep.get();
        return ep;
    });
    // The folder must match the recorded one, since its command is the first exchange of the
    // transcript.
    client.openfemm(1, "/work/x");
    EXPECT_EQ(run(client, steps), recorded);
    EXPECT_TRUE(replay->finished());

    auto changed = steps;
    ASSERT_EQ(changed[41].first, "mi_copyrotate");
    // The last argument changes from 36 to 35.
    changed[41].second[3] = 35;
    // Opening again makes a new replay endpoint that starts at the first exchange.
    client.openfemm(1, "/work/x");
    const auto outcome = run(client, changed);
    EXPECT_EQ(std::vector<std::string>(outcome.begin(), outcome.begin() + 41),
              std::vector<std::string>(recorded.begin(), recorded.begin() + 41));
    EXPECT_NE(outcome[41].find("mi_copyrotate(0,0,10,36)"), std::string::npos) << outcome[41];
    EXPECT_NE(outcome[41].find("mi_copyrotate(0,0,10,35)"), std::string::npos) << outcome[41];
}

TEST(FemmRecording, FemrunGivesTheRepliesOfTheRunRecordedAgainstTheEngine) {
    const fs::path dir = fresh_dir("femm_femrun");
    const auto previous = femm::set_endpoint_factory({});
    femm::install_engine_factory();
    std::vector<femm::Exchange> exchanges;
    {
        // Commands pass through to the engine while being recorded. The block ends the recording
        // before the factory is put back.
        auto rec = femm::ScopedRecording::wrapping_previous();
        femm::openfemm(1, dir.string());
        run(femm::default_client(), builder_sequence());
        femm::closefemm();
        exchanges = rec.last()->exchanges();
    }
    femm::set_endpoint_factory(previous);
    ASSERT_EQ(exchanges.size(), 51u);
    std::vector<std::string> commands;
    for (const auto& e : exchanges) {
        commands.push_back(e.command);
        // Error replies begin with "error:", so a first letter e marks a failed step.
        EXPECT_TRUE(e.reply.empty() || e.reply.front() != 'e') << e.command << " -> " << e.reply;
    }
    ASSERT_TRUE(fs::exists(dir / "temp_stator.FEM"));
    const std::string in_process_model = slurp(dir / "temp_stator.FEM");
    // The content is kept in memory and the file removed, so the one compared at the end must have
    // been written by femrun.
    fs::remove(dir / "temp_stator.FEM");
    femm::save_command_file((dir / "run.txt").string(), commands);

    const std::string cmd = checkout::program("femrun").string() + " '" + (dir / "run.txt").string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_EQ(::pclose(p), 0);
    std::string expected;
    // femrun prints one line for each command, a blank one when the reply is empty.
    for (const auto& e : exchanges) expected += e.reply + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(slurp(dir / "temp_stator.FEM"), in_process_model);
}

}  // namespace
