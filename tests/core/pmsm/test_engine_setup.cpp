/*
 * Builds the PMSM engine object from injected loaders and checks what it holds: the table of names
 * a current formula may use, the run log with its print filter, and the NVH component. Throwing
 * stubs stand in for the loaders, so the tests can see which fallback each failure leaves behind.
 * Output is compared as captured text, with VELDARO_DEBUG set around the calls because it decides
 * which lines appear. The last test turns from freshly made engines to the shared one that
 * pmsm_engine() hands out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/modelprep/expr/safe_eval.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "pmsm_test_support.hpp"

namespace {

using modelprep::expr::Value;
using pmsmtest::captured;
using pmsmtest::ScopedEnv;

// Copies the ordered table into the keyed map safe_eval takes; order is lost, and a repeated name
// would keep its last value.
modelprep::expr::Env env_of(const pmsm::PmsmEngine& engine) {
    modelprep::expr::Env env;
    for (const auto& [name, value] : engine.EXCITATION_ENV) env[name] = value;
    return env;
}

TEST(PmsmEngineSetup, ExcitationTableHoldsTheTwentySevenNamesInOrder) {
    // Fetched before the default table is counted below, so a build that wrote its own names into
    // those defaults would show up there.
    const auto& engine = pmsm::pmsm_engine();
    std::vector<std::string> names;
    for (const auto& entry : engine.EXCITATION_ENV) names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"sin",   "cos",  "tan",   "asin", "acos", "atan",  "atan2",
                                               "sinh",  "cosh", "tanh",  "exp",  "log",  "log10", "log2",
                                               "sqrt",  "pow",  "fabs",  "abs",  "floor", "ceil", "fmod",
                                               "sign",  "pi",   "Pi",    "PI",   "e",    "tau"}));
    // The defaults of the evaluator stay as they were: fmod is the table's own.
    EXPECT_EQ(modelprep::expr::DEFAULT_ENV().size(), 89u);
    EXPECT_EQ(modelprep::expr::DEFAULT_ENV().count("fmod"), 0u);
}

TEST(PmsmEngineSetup, TableFunctionsAnswerAsTheirMathDefinitions) {
    const auto env = env_of(pmsm::pmsm_engine());
    const Value& sign = env.at("sign");
    struct Case {
        double x;
        long expected;
    };
    // -0.0 compares equal to zero and NaN is neither above nor below it, so both must give 0.
    for (const Case& c : {Case{-2.5, -1}, Case{0.0, 0}, Case{-0.0, 0}, Case{NAN, 0}, Case{3.0, 1}}) {
        const Value in = Value::real(c.x);
        const Value out = sign.as_function()(modelprep::expr::Args(&in, 1));
        // The answer must be an integer value, not a real that happens to be whole.
        ASSERT_TRUE(out.is_int()) << c.x;
        EXPECT_EQ(out.as_int(), c.expected) << c.x;
    }
    // The remainder takes the sign of the dividend, as in C: -7 = -2*3 - 1, while 7.5 = -3*-2 +
    // 1.5 on the next line.
    EXPECT_EQ(modelprep::expr::safe_eval("fmod(-7, 3)", env), -1.0);
    EXPECT_EQ(modelprep::expr::safe_eval("fmod(7.5, -2)", env), 1.5);
    EXPECT_THROW(modelprep::expr::safe_eval("fmod(1, 0)", env), modelprep::expr::DomainError);
    EXPECT_EQ(modelprep::expr::safe_eval("log(8, 2)", env), 3.0);
    EXPECT_EQ(modelprep::expr::safe_eval("floor(2.7) + ceil(-2.2)", env), 0.0);
    // Exact equality is fair here: doubling a binary floating-point number does not round.
    EXPECT_EQ(modelprep::expr::safe_eval("tau - 2*Pi", env), 0.0);
    EXPECT_THROW(modelprep::expr::safe_eval("sqrt(-1)", env), modelprep::expr::DomainError);
}

pmsm::RunLog failing_log() { throw std::runtime_error("no run log here"); }
simlog::Printer failing_filter() { throw std::runtime_error("no filter"); }
std::shared_ptr<const pmsm::NvhComponent> failing_nvh() { throw std::runtime_error("NVH library missing"); }

TEST(PmsmEngineSetup, AFailingRunLogFallsBackToUnfilteredLinesWithoutDebug) {
    ScopedEnv debug("VELDARO_DEBUG", "1");
    pmsm::PmsmEngine engine;
    const std::string out = captured([&] {
        // Built inside the capture, so that lines printed during construction count in the
        // comparison too.
        engine = pmsm::make_pmsm_engine({&failing_log, &failing_nvh});
        engine.log.stage("x");
        engine.log.stage("");
        engine.log.warn("x");
        engine.log.error("y");
        engine.log.info("z");
        engine.log.debug("never");
    });
    // Not even the NVH line: the fallback's debug is silent.
    EXPECT_EQ(out, "\n=== x ===\n\n===  ===\n[warning] x\n[error] y\nz\n");
    EXPECT_EQ(engine.NVH_PMSM, nullptr);
    ScopedEnv quiet("VELDARO_DEBUG", std::nullopt);
    EXPECT_EQ(captured([&] { engine.print({"  Saved -> x"}); }), "  Saved -> x\n");
}

TEST(PmsmEngineSetup, AFailingFilterLeavesLinesUnfilteredAndDebugFollowsTheSwitch) {
    // The real run log with one member replaced, which separates a failing filter from a failing
    // log.
    pmsm::RunLog log = pmsm::simlog_run_log();
    log.install_print_filter = &failing_filter;
    const auto engine = pmsm::make_pmsm_engine({[log] { return log; }, &failing_nvh});
    ScopedEnv quiet("VELDARO_DEBUG", std::nullopt);
    EXPECT_EQ(captured([&] {
                  engine.print({"  Saved -> x"});
                  engine.log.debug("hidden");
              }),
              "  Saved -> x\n");
    // The same engine now shows debug lines, so the switch is read when a line is written and not
    // frozen at construction.
    ScopedEnv debug("VELDARO_DEBUG", "on");
    EXPECT_EQ(captured([&] { engine.log.debug("shown"); }), "shown\n");

    // With the filter in place the same line is dropped while debug is off.
    ScopedEnv off("VELDARO_DEBUG", "0");
    const auto filtered = pmsm::make_pmsm_engine({&pmsm::simlog_run_log, &failing_nvh});
    EXPECT_EQ(captured([&] { filtered.print({"  Saved -> x"}); }), "");
}

TEST(PmsmEngineSetup, AFailingNvhLoadGivesNullAndADebugLineOnly) {
    for (const bool debug_on : {false, true}) {
        ScopedEnv debug("VELDARO_DEBUG", debug_on ? std::optional<std::string>("yes") : std::nullopt);
        pmsm::PmsmEngine engine;
        const std::string out = captured([&] { engine = pmsm::make_pmsm_engine({&pmsm::simlog_run_log, &failing_nvh}); });
        EXPECT_EQ(engine.NVH_PMSM, nullptr);
        EXPECT_EQ(out, debug_on ? "[NVH] Module not available: NVH library missing\n" : "");
    }
    // Shared pointers compare by address: the engine must hold this very object, not a copy.
    auto component = std::make_shared<pmsm::NvhComponent>();
    const auto engine = pmsm::make_pmsm_engine({&pmsm::simlog_run_log, [component] { return component; }});
    EXPECT_EQ(engine.NVH_PMSM, component);
}

TEST(PmsmEngineSetup, EveryThreadGetsTheOneEngine) {
    std::vector<const pmsm::PmsmEngine*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it; each thread writes its
    // own slot, and the joins come before the slots are read.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &pmsm::pmsm_engine(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<const pmsm::PmsmEngine*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0], &pmsm::pmsm_engine());
}

}  // namespace
