#pragma once
// What a simulation run is handed to report progress and to learn that the user
// pressed Stop.
#include <cstdint>
#include <functional>
#include <string>

namespace infra {

// The stop request of a run. Deliberately not a std::exception, so that the ordinary
// `catch (const std::exception&)` blocks of studies and helpers let it through; only
// the run's owner catches it by name.
class SimulationAborted {
public:
    // `text` must outlive the exception: a string literal.
    explicit SimulationAborted(const char* text = "Simulation aborted by user") noexcept : text_(text) {}
    const char* what() const noexcept { return text_; }

private:
    const char* text_;
};

// Receives (current, total, label) after every counted step of a run.
using ProgressCallback = std::function<void(std::int64_t current, std::int64_t total, const std::string& label)>;

// Answers true once a stop was asked for.
using StopCheck = std::function<bool()>;

// Polls `stop` (when there is one) and raises the stop request when it answers true.
inline void throw_if_stopped(const StopCheck& stop) {
    if (stop && stop()) throw SimulationAborted{};
}

}  // namespace infra
