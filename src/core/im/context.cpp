/*
 * Holds the engine's flags and print filter in function-local statics, each built on first use.
 * The availability queries read the flags live, so a ScopedEngineFlags takes effect at once.
 */
#include "core/im/context.hpp"

namespace im {

namespace {
EngineFlags& flags() {
    static EngineFlags f;
    return f;
}
}  // namespace

const simlog::Printer& engine_print() {
    static const simlog::Printer print = simlog::install_print_filter();
    return print;
}

void say(const std::string& line) { engine_print()({Json(line)}); }

const EngineFlags& engine_flags() { return flags(); }

bool _SCIENTIFIC_AVAILABLE() { return flags().scientific; }
bool _FEMM_AVAILABLE() { return flags().femm; }
bool _HELPERS_AVAILABLE() { return flags().helpers; }
bool _WINDING_DESIGN_AVAILABLE() { return flags().winding_design; }
bool _MEC_SKIN_AVAILABLE() { return flags().mec_skin; }

// The initialiser copies the old flags before the body overwrites them.
ScopedEngineFlags::ScopedEngineFlags(const EngineFlags& f) : saved_(flags()) { flags() = f; }
ScopedEngineFlags::~ScopedEngineFlags() { flags() = saved_; }

}  // namespace im
