/*
 * Builds the state the engine's functions share: the run log, the console print, the NVH component
 * and the names formulas may use. make_pmsm_engine binds them in that order, because the print
 * comes from the log and a failed NVH load is reported to it; a loader that throws is replaced by
 * a fallback. pmsm_engine keeps one result for the process and print_line writes through it. The
 * NVH loader waits in a mutex-guarded slot until that result is first built.
 */
#include "core/pmsm/engine_setup.hpp"

#include <exception>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "core/infra/text_form.hpp"
#include "core/modelprep/expr/functions.hpp"

namespace pmsm {

namespace {

void console(const std::string& line) { simlog::_real_print({line}); }

std::mutex& loader_mutex() {
    static std::mutex m;
    return m;
}

NvhLoader& loader_slot() {
    static NvhLoader loader;
    return loader;
}

// Rethrows the exception being handled to get at its text, so it may be called only from inside a
// catch block; with no exception in flight the bare throw would end the process.
std::string failure_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

RunLog simlog_run_log() {
    return RunLog{&simlog::stage, &simlog::info, &simlog::warn, &simlog::error, &simlog::debug,
                  &simlog::install_print_filter};
}

RunLog fallback_run_log() {
    RunLog log;
    log.stage = [](const Json& t) { console("\n=== " + infra::plain_form(t) + " ==="); };
    log.info = [](const Json& m) { console(infra::plain_form(m)); };
    log.warn = [](const Json& m) { console("[warning] " + infra::plain_form(m)); };
    log.error = [](const Json& m) { console("[error] " + infra::plain_form(m)); };
    log.debug = [](const Json&) {};
    log.install_print_filter = [] { return simlog::Printer(&simlog::_real_print); };
    return log;
}

void set_nvh_loader(NvhLoader loader) {
    std::lock_guard lock(loader_mutex());
    loader_slot() = std::move(loader);
}

NvhLoader nvh_loader() {
    // The lock covers only the copy of the loader. The caller runs it after the lock is released,
    // so a slow load does not block set_nvh_loader.
    std::lock_guard lock(loader_mutex());
    if (loader_slot()) return loader_slot();
    return []() -> std::shared_ptr<const NvhComponent> {
        throw std::runtime_error("NVH analysis is not part of this build");
    };
}

ExcitationTable excitation_table() {
    using modelprep::expr::Value;
    namespace fn = modelprep::expr::fn;
    ExcitationTable t;
    const auto add = [&t](const char* name, Value (*f)(modelprep::expr::Args)) {
        t.emplace_back(name, Value::function(f));
    };
    add("sin", fn::sin);
    add("cos", fn::cos);
    add("tan", fn::tan);
    add("asin", fn::asin);
    add("acos", fn::acos);
    add("atan", fn::atan);
    add("atan2", fn::atan2);
    add("sinh", fn::sinh);
    add("cosh", fn::cosh);
    add("tanh", fn::tanh);
    add("exp", fn::exp);
    add("log", fn::log);
    add("log10", fn::log10);
    add("log2", fn::log2);
    add("sqrt", fn::sqrt);
    add("pow", fn::pow);
    add("fabs", fn::fabs);
    add("abs", fn::abs);
    add("floor", fn::floor);
    add("ceil", fn::ceil);
    add("fmod", fn::fmod);
    add("sign", fn::sign);
    for (const char* name : {"pi", "Pi", "PI"}) t.emplace_back(name, Value::real(std::numbers::pi));
    t.emplace_back("e", Value::real(std::numbers::e));
    t.emplace_back("tau", Value::real(2.0 * std::numbers::pi));
    return t;
}

PmsmEngine make_pmsm_engine(const EngineBindings& bindings) {
    PmsmEngine engine;
    try {
        if (!bindings.load_log) throw std::runtime_error("no run log");
        RunLog log = bindings.load_log();
        // One unset operation rejects the whole log, since calling an empty std::function later
        // would throw in the middle of a study. The throw is caught just below and selects the
        // fallback log.
        if (!log.stage || !log.info || !log.warn || !log.error || !log.debug || !log.install_print_filter)
            throw std::runtime_error("incomplete run log");
        engine.log = std::move(log);
    } catch (...) {
        engine.log = fallback_run_log();
    }
    try {
        engine.print = engine.log.install_print_filter();
    } catch (...) {
        engine.print = simlog::Printer(&simlog::_real_print);
    }
    try {
        const NvhLoader load = bindings.load_nvh ? bindings.load_nvh : nvh_loader();
        engine.NVH_PMSM = load();
    } catch (...) {
        engine.NVH_PMSM = nullptr;
        // Needs engine.log already bound. A loader that returns null without throwing also leaves
        // the component null, but then nothing is logged.
        engine.log.debug("[NVH] Module not available: " + failure_text());
    }
    engine.EXCITATION_ENV = excitation_table();
    return engine;
}

const PmsmEngine& pmsm_engine() {
    // The language runs this initialiser once, and other threads making a first call wait for it.
    // An NVH loader must therefore not call pmsm_engine or print_line itself: re-entering the
    // initialisation is undefined.
    static const PmsmEngine engine = make_pmsm_engine();
    return engine;
}

void print_line(const std::string& line, bool flush) {
    simlog::PrintOptions options;
    options.flush = flush;
    pmsm_engine().print({line}, options);
}

}  // namespace pmsm
