#pragma once
// What the induction-motor engine shares across its stages: the magnetic constant, the
// filtered console print of its plain lines, and the availability of its optional
// services.
//
// Every service is linked into this build, so every flag is true. The flags are decided
// once, before the first run, and only read afterwards; ScopedEngineFlags lets a test
// take a service away for its scope, to reach what the engine does without it.
#include <numbers>
#include <string>

#include "core/infra/simlog.hpp"

namespace im {

// 4e-07 × π in double precision, the same bits as materials::MU0.
inline constexpr double _MU0 = 4e-07 * std::numbers::pi;

// The engine's console print: the run log's filter, installed once.
const simlog::Printer& engine_print();
// One line through engine_print().
void say(const std::string& line);

struct EngineFlags {
    bool scientific = true;      // interpolation and root finding (GSL)
    bool femm = true;            // the solver client
    bool helpers = true;         // model preparation
    bool winding_design = true;  // conductor resistivity from the winding module
    bool mec_skin = true;        // the analytical parameter set's rotor skin effect
};

const EngineFlags& engine_flags();

bool _SCIENTIFIC_AVAILABLE();
bool _FEMM_AVAILABLE();
bool _HELPERS_AVAILABLE();
bool _WINDING_DESIGN_AVAILABLE();
bool _MEC_SKIN_AVAILABLE();

// Replaces the flags while it lives (tests only; not while a run is going on).
class ScopedEngineFlags {
public:
    explicit ScopedEngineFlags(const EngineFlags& flags);
    ~ScopedEngineFlags();
    ScopedEngineFlags(const ScopedEngineFlags&) = delete;
    ScopedEngineFlags& operator=(const ScopedEngineFlags&) = delete;

private:
    EngineFlags saved_;
};

}  // namespace im
