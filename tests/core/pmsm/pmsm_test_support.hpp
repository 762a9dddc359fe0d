#pragma once
// Shared by the PMSM tests: scoped environment variables, console capture, and the
// scripted studies a re-run of this binary installs as a pool worker when
// kTestStudiesEnv is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/study_table.hpp"

namespace pmsmtest {

inline constexpr const char* kTestStudiesEnv = "QVL_PMSM_TEST_STUDIES";

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& v) const;
    std::string name_;
    std::optional<std::string> old_;
};

// What `f` printed on the standard output.
std::string captured(const std::function<void()>& f);

// Every number under a key naming an efficiency, anywhere in the record, appended to `out`.
inline void efficiencies(const Json& j, std::vector<double>& out, bool inside = false) {
    if (j.is_number()) {
        if (inside) out.push_back(j.get<double>());
    } else if (j.is_array()) {
        for (const Json& x : j) efficiencies(x, out, inside);
    } else if (j.is_object()) {
        for (const auto& [k, v] : j.items()) efficiencies(v, out, inside || k.find("eff") != std::string::npos);
    }
}

// The slice studies of the pool tests: each writes a probe file through the connection
// its caller opened and another through a second connection it opens itself, sleeps
// `all_data["sleep_ms"]`, and returns its slice, a value of the project data, its pid,
// the scoped solver folder and where the probes landed.
pmsm::StudyTable slice_test_studies();

// Installs slice_test_studies() when kTestStudiesEnv is set (the worker's main).
void install_test_studies_if_asked();

}  // namespace pmsmtest

namespace pmsmtest {

// While alive, core_config::get_core_count() answers `cores` (on a machine of 16).
class ScopedCores {
public:
    explicit ScopedCores(int cores);
    ~ScopedCores();
    ScopedCores(const ScopedCores&) = delete;
    ScopedCores& operator=(const ScopedCores&) = delete;

private:
    std::string path_;
};

// Names in `dir` that begin with `prefix`.
std::vector<std::string> names_with_prefix(const std::string& dir, const std::string& prefix);

}  // namespace pmsmtest

#include <memory>
#include <mutex>

#include "core/infra/femm/endpoint.hpp"

namespace pmsmtest {

// A solver stand-in that answers point queries from a field B(x, y) and every other
// command with "" (or an error text where `fail` says so), and keeps what it was sent.
// Installed as the endpoint factory while alive; every connection shares one log.
class FieldSolver {
public:
    using Field = std::function<std::pair<double, double>(double x, double y)>;
    explicit FieldSolver(Field field);
    ~FieldSolver();
    FieldSolver(const FieldSolver&) = delete;
    FieldSolver& operator=(const FieldSolver&) = delete;

    // Command texts, each connection's opening included.
    std::vector<std::string> commands() const;
    // The (x, y) of every point query, in order.
    std::vector<std::pair<double, double>> points() const;
    int connections() const;
    // Answers every command named `name` with an error reply.
    void fail(std::string name);
    // Answers the point query at index k (from 0, counting all) with an error.
    void fail_point(std::size_t k);
    // Answers mo_getgapb("SlidingBand", deg) with [Br, Bt] of `band` (without one, the
    // model has no band: an empty reply).
    void band(std::function<std::pair<double, double>(double deg)> band);

    struct State;

private:
    std::shared_ptr<State> state_;
    femm::EndpointFactory previous_;
};

}  // namespace pmsmtest
