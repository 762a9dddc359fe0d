/*
 * Turns a motor family and a solver text into an engine name, looks that name up in the registry
 * and calls the engine on the worker's own thread. The engine reaches back through two callbacks,
 * one for progress and one for the stop check, and both read the same atomic flag. A stop can
 * therefore surface as a thrown SimulationAborted or as a normal return with the flag set, and
 * both end in aborted. Other exceptions are turned into the error signal inside run().
 */
#include "app/simulation/simulation_worker.hpp"

#include <algorithm>
#include <boost/stacktrace.hpp>
#include <limits>
#include <stdexcept>

#include "app/shell/uncaught.hpp"
#include "core/infra/engine_registry.hpp"
#include "core/infra/log.hpp"
#include "core/infra/run_control.hpp"
#include "core/infra/text_form.hpp"

namespace {

// The error of a family that no engine serves.
class SimulationNotImplemented : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool one_of(const std::string& family, std::initializer_list<const char*> texts) {
    return std::any_of(texts.begin(), texts.end(), [&](const char* t) { return family == t; });
}

// Engines count in 64 bits while the progress signal carries int. A count of 3000000000 arrives as
// 2147483647 instead of wrapping to a negative number.
int clamped(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

SimulationWorker::SimulationWorker(Json all_data_in, QString solver_in)
    : QThread(nullptr), all_data(std::move(all_data_in)), solver(std::move(solver_in)) {
    // The signals are emitted on the worker thread, and a queued connection can copy a ResultsPtr
    // only once its type is registered.
    qRegisterMetaType<ResultsPtr>("ResultsPtr");
}

void SimulationWorker::_progress_callback(std::int64_t current, std::int64_t total, const std::string& label) {
    // Tested before the emit, so a stopped run reports no further step. The throw unwinds the
    // engine from inside its own call and is caught in run().
    if (is_stop_requested()) throw infra::SimulationAborted{};
    emit progress(clamped(current), clamped(total), QString::fromStdString(label));
}

std::string SimulationWorker::engine_for(const std::string& family, const QString& solver) {
    if (one_of(family, {"Three phase Induction motor"})) return "SimulateIM";
    if (one_of(family, {"Single phase Induction motor", "Ceiling fan stator Induction motor (PSC)"}))
        return "SimulateIM";
    // Only this group looks at the solver: exactly "MEC" picks SimulateMEC, any other text
    // SimulatePMSM.
    if (one_of(family, {"PMSM", "SynRM", "PMaSynRM", "SRM"}))
        return solver == QStringLiteral("MEC") ? "SimulateMEC" : "SimulatePMSM";
    return {};
}

void SimulationWorker::run() {
    try {
        // A missing key and a value that is not a string both give an empty name. The raw value is
        // kept so the message can quote it.
        const auto it = all_data.find("Mot_Family");
        const Json family_value = it == all_data.end() ? Json("") : *it;
        const std::string family = family_value.is_string() ? family_value.get<std::string>() : std::string();
        const std::string name = family_value.is_string() ? engine_for(family, solver) : std::string();
        if (name.empty())
            throw SimulationNotImplemented("Simulation not implemented for Mot_Family=" +
                                           infra::quoted_excerpt(family_value));
        const std::optional<infra::EngineFn> engine = infra::find_engine(name);
        if (!engine) throw std::runtime_error("Simulation engine not available: " + name);

        const infra::ProgressCallback on_progress = [this](std::int64_t c, std::int64_t t, const std::string& l) {
            _progress_callback(c, t, l);
        };
        const infra::StopCheck stop_check = [this] { return is_stop_requested(); };
        Json results = (*engine)(all_data, on_progress, ".", stop_check);
        // The engine may return normally after a stop was asked; its results are then dropped.
        if (is_stop_requested())
            emit aborted();
        else
            emit simulation_finished(std::make_shared<const Json>(std::move(results)));
    } catch (const infra::SimulationAborted&) {
        emit aborted();
    } catch (...) {
        // The trace is for the console; the user is told what went wrong.
        const auto [kind, what] = describe_current();
        std::string trace = format_trace(kind, what, boost::stacktrace::stacktrace());
        while (!trace.empty() && trace.back() == '\n') trace.pop_back();
        infra::print_error_line(trace);
        // An exception without a message is shown by its kind, so the user never gets an empty
        // text.
        emit error(QString::fromStdString(what.empty() ? kind : what));
    }
}
