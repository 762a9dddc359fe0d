/*
 * Implements the process-wide switches, the scripted studies and the field-driven solver of the
 * tests. The scoped helpers change global state (environment, core settings, endpoint factory) and
 * put it back on destruction, so they belong in nested scopes on the test's stack. The field
 * solver keeps its script and log in one state object that its connections share under a mutex:
 * the test sets the script, the code under test sends commands, and the test reads back copies of
 * the log.
 */
#include "pmsm_test_support.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/infra/femm/femm.hpp"

namespace pmsmtest {

namespace fs = std::filesystem;

// An empty optional removes the variable, so one that was absent before the scope is absent again
// afterwards, not set to an empty text.
void ScopedEnv::set(const std::optional<std::string>& v) const {
    if (v)
        ::setenv(name_.c_str(), v->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string captured(const std::function<void()>& f) {
    // Text still buffered from before the call goes out here, or it would land in the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        // The capture has to be ended before rethrowing, as googletest allows one stdout capture
        // at a time; the text is dropped.
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

namespace {

Json slice_study(const std::string& filename, const Json& all_data, const std::string& kind) {
    const std::string pid = std::to_string(::getpid());
    const std::string probe_a = "probe_" + pid + "_a.FEM", probe_b = "probe_" + pid + "_b.FEM";
    // The first probe uses the caller's connection, so it has to be saved before openfemm below.
    // The pid in the names keeps workers sharing a directory apart.
    femm::mi_saveas(probe_a);
    femm::openfemm(1);
    femm::newdocument(0);
    femm::mi_saveas(probe_b);
    std::this_thread::sleep_for(std::chrono::milliseconds(all_data.value("sleep_ms", 0)));
    const std::string folder = femm::scoped_solver_folder().value_or("");
    const fs::path cwd = fs::current_path();
    return Json{{"slice", filename},
                {"kind", kind},
                {"value", all_data.value("value", 0)},
                {"pid", ::getpid()},
                {"folder", folder},
                {"a_in_folder", !folder.empty() && fs::exists(fs::path(folder) / probe_a)},
                {"b_in_folder", !folder.empty() && fs::exists(fs::path(folder) / probe_b)},
                {"a_in_cwd", fs::exists(cwd / probe_a)},
                {"b_in_cwd", fs::exists(cwd / probe_b)}};
}

}  // namespace

pmsm::StudyTable slice_test_studies() {
    pmsm::StudyTable t;
    t.getbemf = [](const std::string& filename, std::int64_t NumPoles, std::int64_t NumSteps, const Json& SaveSteps,
                   const Json& Inner_Outer, const Json& winding_table, double RPM, std::int64_t parallel_paths,
                   Json& all_data, const infra::StopCheck&, infra::ProgressTracker*, const std::string&) {
        // The arguments are echoed in parameter order, so a test can check what crossed the
        // process boundary.
        Json r = slice_study(filename, all_data, "bemf");
        r["args"] = Json::array({NumPoles, NumSteps, SaveSteps, Inner_Outer, winding_table, RPM, parallel_paths});
        return r;
    };
    t.CurrentStepping = [](Json& all_data, const std::string& filename, const infra::StopCheck&,
                           infra::ProgressTracker*, const std::string&) {
        return slice_study(filename, all_data, "torque");
    };
    return t;
}

void install_test_studies_if_asked() {
    // Presence alone counts, whatever the value.
    if (std::getenv(kTestStudiesEnv)) pmsm::study_table() = slice_test_studies();
}

}  // namespace pmsmtest

#include <fstream>

#include "core/infra/core_config.hpp"

namespace pmsmtest {

ScopedCores::ScopedCores(int cores) {
    path_ = (fs::path(testing::TempDir()) / ("qvl_cores_" + std::to_string(::getpid()) + ".json")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // settings path points to it. ScopedCores(1) writes {"cores": 1}.
    std::ofstream(path_) << "{\"cores\": " << cores << "}";
    core_config::detail::override_cpu_count(16);
    core_config::detail::override_settings_path(path_);
}

ScopedCores::~ScopedCores() {
    core_config::detail::override_settings_path(std::nullopt);
    core_config::detail::override_cpu_count(std::nullopt);
    std::error_code ec;
    fs::remove(path_, ec);
}

std::vector<std::string> names_with_prefix(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    // With the error code, a missing directory gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0) names.push_back(n);
    }
    // Directory order is unspecified; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pmsmtest

#include <charconv>
#include <set>

#include "core/infra/femm/endpoint.hpp"
#include "core/infra/text_form.hpp"

namespace pmsmtest {

// Owned jointly by the FieldSolver, its factory and each endpoint, so a connection that outlives
// the FieldSolver still has a valid state.
struct FieldSolver::State {
    mutable std::mutex m;
    Field field;
    std::vector<std::string> commands;
    std::vector<std::pair<double, double>> points;
    std::set<std::string> failing;
    std::set<std::size_t> failing_points;
    std::function<std::pair<double, double>(double)> band;
    int connections = 0;
};

namespace {

// from_chars ignores the locale, which main takes from the environment and which may use a decimal
// comma. Text that does not start with a number, a leading blank included, gives 0.
double read_number(std::string_view s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

class FieldEndpoint : public femm::SolverEndpoint {
public:
    explicit FieldEndpoint(std::shared_ptr<FieldSolver::State> s) : s_(std::move(s)) {}
    // The lock is held while the field and band callbacks run, so they must not call back into the
    // FieldSolver: the mutex is not recursive. Commands are logged before the failure check, so
    // failed ones appear too.
    std::string execute(std::string_view command) override {
        std::lock_guard lock(s_->m);
        s_->commands.emplace_back(command);
        const std::string name(command.substr(0, command.find('(')));
        if (s_->failing.count(name)) return "error: " + name + " failed here";
        const auto open = command.find('('), comma = command.find(','), close = command.rfind(')');
        if (name == "mo_getgapb" && s_->band) {
            const auto [br, bt] = s_->band(read_number(command.substr(comma + 1, close - comma - 1)));
            return "[" + infra::format_real(br) + " " + infra::format_real(bt) + "]";
        }
        if (name != "mo_getpointvalues") return "";
        // For mo_getpointvalues(3,4) the brackets are at 17 and 21 and the comma at 19, which cuts
        // out "3" and "4".
        const double x = read_number(command.substr(open + 1, comma - open - 1));
        const double y = read_number(command.substr(comma + 1, close - comma - 1));
        // The index is taken before the point is stored, and a failing point is stored as well, so
        // later indices do not shift.
        const std::size_t k = s_->points.size();
        s_->points.emplace_back(x, y);
        if (s_->failing_points.count(k)) return "error: no such point";
        const auto [bx, by] = s_->field(x, y);
        return "[0 " + infra::format_real(bx) + " " + infra::format_real(by) + "]";
    }

private:
    std::shared_ptr<FieldSolver::State> s_;
};

}  // namespace

FieldSolver::FieldSolver(Field field) : state_(std::make_shared<State>()) {
    state_->field = std::move(field);
    auto s = state_;
    // The lambda captures the shared state, not this, and counts a connection each time the
    // factory is asked for one.
    previous_ = femm::set_endpoint_factory([s](bool) {
        {
            std::lock_guard lock(s->m);
            ++s->connections;
        }
        return std::make_unique<FieldEndpoint>(s);
    });
}

FieldSolver::~FieldSolver() {
    // The factory goes back first; closing the default connection then makes the next test open
    // one from the restored factory.
    femm::set_endpoint_factory(previous_);
    if (femm::default_client().is_open()) femm::closefemm();
}

std::vector<std::string> FieldSolver::commands() const {
    std::lock_guard lock(state_->m);
    return state_->commands;
}
std::vector<std::pair<double, double>> FieldSolver::points() const {
    std::lock_guard lock(state_->m);
    return state_->points;
}
int FieldSolver::connections() const {
    std::lock_guard lock(state_->m);
    return state_->connections;
}
void FieldSolver::band(std::function<std::pair<double, double>(double)> band) {
    std::lock_guard lock(state_->m);
    state_->band = std::move(band);
}
void FieldSolver::fail(std::string name) {
    std::lock_guard lock(state_->m);
    state_->failing.insert(std::move(name));
}
void FieldSolver::fail_point(std::size_t k) {
    std::lock_guard lock(state_->m);
    state_->failing_points.insert(k);
}

}  // namespace pmsmtest
