#pragma once
// One simulation run off the user-interface thread: picks the engine of the project's
// motor family from the engine registry, calls it with the project data, a progress
// callback and a stop check, and ends with exactly one of simulation_finished, aborted
// or error (the failure's message; its trace goes to the console), the last thing the
// thread does. Made without a Qt parent; the page connects
// QThread::finished to deleteLater, so the object outlives its thread.
#include <QMetaType>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/infra/json/json.hpp"

using ResultsPtr = std::shared_ptr<const Json>;
Q_DECLARE_METATYPE(ResultsPtr)

class SimulationWorker : public QThread {
    Q_OBJECT
public:
    // Keeps the data for the run; nothing is copied again or inspected here.
    explicit SimulationWorker(Json all_data, QString solver = QStringLiteral("FEMM (FEA)"));

    // Asks the run to stop at the engine's next poll. From the user-interface thread.
    void request_stop() { _stop_requested.store(true); }
    // The engine's stop check. From the worker thread.
    bool is_stop_requested() const { return _stop_requested.load(); }
    // The engine's progress callback: throws infra::SimulationAborted once a stop was
    // asked, otherwise emits progress as received.
    void _progress_callback(std::int64_t current, std::int64_t total, const std::string& label = "");

    // The registry name of the engine that serves `family` with `solver`, or "" when the
    // family has none.
    static std::string engine_for(const std::string& family, const QString& solver);

    Json all_data;
    const QString solver;

signals:
    void simulation_finished(ResultsPtr results);
    void error(QString details);
    void progress(int current, int total, QString label);
    void aborted();

protected:
    void run() override;

private:
    std::atomic<bool> _stop_requested{false};
};
