/*
 * Keeps the one program-wide populator that install_im_tables() sets and the page's bridge fetches
 * for each call, and turns section numbers into names for error texts.
 */
#include "app/results/im_populator.hpp"

namespace results {

namespace {

// The static is created on first use, so installing works even during start-up initialisation. It
// is returned by reference because the setter assigns through it.
std::shared_ptr<ImPopulator>& installed() {
    static std::shared_ptr<ImPopulator> populator;
    return populator;
}

}  // namespace

const char* im_section_name(ImSection section) {
    // Indexed by the enum's value, so the order must match ImSection exactly:
    // im_fea_supply_section is 0 and im_loading_section is 28. Too many names fail to compile, but
    // too few would leave null entries.
    static constexpr const char* kNames[kImSectionCount] = {
        "im_fea_supply_section",   "im_1ph_supply_section",  "im_fea_material_section", "im_1ph_material_section",
        "im_fea_cage_section",     "im_fea_ec_section",      "im_1ph_ec_section",       "im_1ph_sat_section",
        "im_3ph_supply_section",   "im_3ph_material_section", "im_3ph_ec_section",      "im_3ph_mag_section",
        "im_rt_section",           "im_1ph_drive_section",   "im_1ph_rated_section",    "im_ts_section",
        "im_1ph_loss_section",     "im_eff_section",         "im_mec_section",          "im_3ph_rated_section",
        "im_3ph_ts_section",       "im_3ph_loss_section",    "im_fea_nl_section",       "im_fea_lr_section",
        "im_fea_rated_section",    "im_fea_ts_section",      "im_fea_loss_section",     "im_fea_highlights_section",
        "im_loading_section",
    };
    const auto i = static_cast<int>(section);
    return i >= 0 && i < kImSectionCount ? kNames[i] : "an unknown section";
}

void set_im_populator(std::shared_ptr<ImPopulator> populator) { installed() = std::move(populator); }

// Returns a shared copy, which keeps the populator alive for the caller even if another is
// installed meanwhile.
std::shared_ptr<ImPopulator> im_populator() { return installed(); }

}  // namespace results
