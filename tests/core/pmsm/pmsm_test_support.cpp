#include "pmsm_test_support.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/infra/femm/femm.hpp"

namespace pmsmtest {

namespace fs = std::filesystem;

void ScopedEnv::set(const std::optional<std::string>& v) const {
    if (v)
        ::setenv(name_.c_str(), v->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string captured(const std::function<void()>& f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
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
    if (std::getenv(kTestStudiesEnv)) pmsm::study_table() = slice_test_studies();
}

}  // namespace pmsmtest

#include <fstream>

#include "core/infra/core_config.hpp"

namespace pmsmtest {

ScopedCores::ScopedCores(int cores) {
    path_ = (fs::path(testing::TempDir()) / ("qvl_cores_" + std::to_string(::getpid()) + ".json")).string();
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
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pmsmtest
