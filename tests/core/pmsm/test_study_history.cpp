// A study's numbers are a function of its inputs. The back-EMF study, the torque-speed curve
// and the efficiency map of one motor, each run alone in a process that has solved nothing,
// give what they give after one another in one process (every study right after every
// other), on one worker or four, and all three in one run; a saved study model solved by
// femrun in a process of its own gives the study's mesh and figures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/driver.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/checkout_paths.hpp"
#include "support/engine_folder.hpp"
#include "support/sanitized.hpp"

namespace {

namespace fs = std::filesystem;

struct Study {
    const char* name;
    const char* switch_key;
    const char* section;
};

const Study kStudies[] = {
    {"bemf", "BackEMF_Enabled", "back_emf"},
    {"curve", "TorqueSpeedCurve_Enabled", "torque_speed_curve"},
    {"map", "EfficiencyMap_Enabled", "efficiency_map"},
};

const Study& study(const std::string& name) {
    for (const Study& s : kStudies)
        if (name == s.name) return s;
    throw std::invalid_argument(name);
}

Json motor_data(const test_support::PmMotor& m) {
    Json d = test_support::pm_motor_data(m);
    d["Rotor_Position"] = "15";
    d["Speed_RPM"] = "1500";
    d["Num Steps_BEMF"] = "6";
    d["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    d["Current (A)"] = "10";
    d["DC Bus Voltage (V)"] = "60";
    d["Max Current (A)"] = "10";
    d["Current Step"] = "5";
    d["Eff_Rotor_Steps"] = "2";
    d["Speed Step"] = "6";
    d["CoreLoss_Enabled"] = true;
    return d;
}

// The texts of the sections a run with `names` switched on wrote, by section, with the
// material weights that every run solves first.
std::map<std::string, std::string> run_studies(Json data, const std::vector<std::string>& names) {
    for (const Study& s : kStudies) data[s.switch_key] = false;
    for (const std::string& n : names) data[study(n).switch_key] = true;
    Json r;
    pmsmtest::captured([&] { r = pmsm::SimulatePMSM(data, {}, "."); });
    std::map<std::string, std::string> out;
    out["material_weights"] = infra::write_json(r["material_weights"], 1);
    for (const std::string& n : names) out[study(n).section] = infra::write_json(r[study(n).section], 1);
    return out;
}

// Draws the motor into the current folder as the pages' model.
void draw(const test_support::PmMotor& m) {
    femm::openfemm(1);
    test_support::build_pm_assembly(m);
    femm::closefemm();
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each study alone, one to a child process forked before this process solves anything.
std::map<std::string, std::map<std::string, std::string>> fresh_runs(const test_support::PmMotor& m,
                                                                      const fs::path& root) {
    std::vector<pid_t> children;
    for (const Study& s : kStudies) {
        const fs::path dir = root / (std::string("fresh_") + s.name);
        fs::create_directories(dir);
        const pid_t pid = fork();
        if (pid == 0) {
            int status = 1;
            try {
                fs::current_path(dir);
                draw(m);
                pmsmtest::ScopedCores cores(1);
                const auto texts = run_studies(motor_data(m), {s.name});
                std::ofstream(dir / "weights.json") << texts.at("material_weights");
                std::ofstream(dir / "section.json") << texts.at(s.section);
                status = 0;
            } catch (const std::exception& e) {
                std::ofstream(dir / "error.txt") << e.what();
            }
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    std::map<std::string, std::map<std::string, std::string>> out;
    for (const Study& s : kStudies) {
        const fs::path dir = root / (std::string("fresh_") + s.name);
        EXPECT_FALSE(fs::exists(dir / "error.txt")) << s.name << ": " << read_file(dir / "error.txt");
        out[s.name]["material_weights"] = read_file(dir / "weights.json");
        out[s.name][s.section] = read_file(dir / "section.json");
    }
    return out;
}

std::vector<std::string> femrun_replies(const fs::path& commands) {
    const std::string cmd = checkout::program("femrun").string() + " " + commands.string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<std::string> lines;
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) {
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    if (p) pclose(p);
    return lines;
}

// The numbers of a reply "[a b c]".
std::vector<double> numbers(const std::string& reply) {
    std::vector<double> out;
    std::string text = reply;
    for (char& c : text)
        if (c == '[' || c == ']' || c == ',') c = ' ';
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(num::parse_real(word).value_or(std::nan("")));
    return out;
}

TEST(StudyHistory, EveryStudyGivesWhatItGivesAloneInAFreshProcess) {
    test_support::EngineFolder folder("study_history");
    const test_support::PmMotor m = pmsmtest::tooth_coil_motor();
    const auto fresh = fresh_runs(m, folder.dir());
    for (const Study& s : kStudies) ASSERT_FALSE(fresh.at(s.name).at(s.section).empty()) << s.name;
    EXPECT_EQ(fresh.at("bemf").at("material_weights"), fresh.at("map").at("material_weights"));

    draw(m);
    const Json data = motor_data(m);
    // Every ordered pair of studies appears once as neighbours (under the sanitizers, one order).
    const std::vector<const char*> order = test_support::kSanitized
                                               ? std::vector<const char*>{"bemf", "curve", "map"}
                                               : std::vector<const char*>{"bemf", "curve", "map", "bemf", "map", "curve", "bemf"};
    for (const char* name : order) {
        SCOPED_TRACE(name);
        pmsmtest::ScopedCores cores(1);
        const auto texts = run_studies(data, {name});
        EXPECT_EQ(texts.at(study(name).section), fresh.at(name).at(study(name).section));
        EXPECT_EQ(texts.at("material_weights"), fresh.at(name).at("material_weights"));
    }
    for (const char* name : {"curve", "map"}) {
        if (test_support::kSanitized) break;
        SCOPED_TRACE(std::string(name) + " on four workers");
        pmsmtest::ScopedCores cores(4);
        EXPECT_EQ(run_studies(data, {name}).at(study(name).section), fresh.at(name).at(study(name).section));
    }
    {
        SCOPED_TRACE("all three in one run");
        pmsmtest::ScopedCores cores(4);
        const auto texts = run_studies(data, {"bemf", "curve", "map"});
        for (const Study& s : kStudies) EXPECT_EQ(texts.at(s.section), fresh.at(s.name).at(s.section)) << s.name;
    }

    // The back-EMF study's model, solved by femrun at a step of the study's that its solution
    // file (the last step's) does not hold.
    const Json bemf = infra::read_json(fresh.at("bemf").at("back_emf"));
    const std::size_t step = bemf["angles_degrees"].size() / 2;
    const double angle = bemf["angles_degrees"][step];
    const fs::path dir = folder.dir() / "fresh_bemf";
    const fs::path commands = dir / "replay.txt";
    std::ofstream(commands) << "open(\"" << (dir / "temp_Bemf.ans").string() << "\")\n"
                            << "mo_numelements()\n"
                            << "open(\"" << (dir / "temp_Bemf.FEM").string() << "\")\n"
                            << "mi_modifyboundprop(\"SlidingBand\", 10, " << infra::format_real(angle) << ")\n"
                            << "mi_analyze(1)\n"
                            << "mi_loadsolution()\n"
                            << "mo_numelements()\n"
                            << "mo_getcircuitproperties(\"Phase A\")\n"
                            << "mo_gapintegral(\"SlidingBand\", 0)\n";
    const std::vector<std::string> replies = femrun_replies(commands);
    ASSERT_EQ(replies.size(), 9u) << infra::write_json(Json(replies), 1);
    const std::vector<double> study_elements = numbers(replies[1]), elements = numbers(replies[6]);
    ASSERT_EQ(elements.size(), 1u) << replies[6];
    EXPECT_EQ(elements, study_elements);
    const std::vector<double> circuit = numbers(replies[7]), torque = numbers(replies[8]);
    ASSERT_EQ(circuit.size(), 3u) << replies[7];
    ASSERT_EQ(torque.size(), 1u) << replies[8];
    const double psi = bemf["flux_linkages_Wb"]["Phase A"][step], t = bemf["torque_Nm"][step];
    EXPECT_NEAR(circuit[2], psi, 1e-6 * std::fabs(psi));
    EXPECT_NEAR(torque[0], t, 1e-6 * std::fabs(t));
}

}  // namespace
