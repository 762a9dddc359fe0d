#pragma once
// The seam through which the induction-motor result tables fill the Results page. The page
// owns the 29 induction-motor sections and their rows; the populator owns what goes into
// them. It writes through a RowSink (rows addressed by section and field key, as the
// page's own sections are) and asks a ResultsServices for the project data, so it needs
// no widget of the page. The program installs one at start-up; without one, loading an
// induction-motor file ends in the page's red error line saying so.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace results {

// The induction-motor sections of the page, named after the page members that hold them.
enum class ImSection {
    im_fea_supply_section,
    im_1ph_supply_section,
    im_fea_material_section,
    im_1ph_material_section,
    im_fea_cage_section,
    im_fea_ec_section,
    im_1ph_ec_section,
    im_1ph_sat_section,
    im_3ph_supply_section,
    im_3ph_material_section,
    im_3ph_ec_section,
    im_3ph_mag_section,
    im_rt_section,
    im_1ph_drive_section,
    im_1ph_rated_section,
    im_ts_section,
    im_1ph_loss_section,
    im_eff_section,
    im_mec_section,
    im_3ph_rated_section,
    im_3ph_ts_section,
    im_3ph_loss_section,
    im_fea_nl_section,
    im_fea_lr_section,
    im_fea_rated_section,
    im_fea_ts_section,
    im_fea_loss_section,
    im_fea_highlights_section,
    im_loading_section,
};
inline constexpr int kImSectionCount = 29;

// The page member's name, "im_3ph_supply_section" and so on.
const char* im_section_name(ImSection section);

class RowSink {
public:
    virtual ~RowSink() = default;
    // Shows `value` in the row: a number (true/false as 1/0) with four decimals, null as
    // "None", a text as it is. A key the section lacks changes nothing.
    virtual void set_value(ImSection section, std::string_view field_key, const Json& value) = 0;
    // Shows `text` exactly (for names, marks such as "N/A" or "—" and texts formatted by the
    // caller). A key the section lacks throws std::runtime_error naming section and key.
    virtual void set_text(ImSection section, std::string_view field_key, std::string_view text) = 0;
    virtual void show_section(ImSection section) = 0;
    // One console line.
    virtual void print(std::string_view line) = 0;
};

class ResultsServices {
public:
    virtual ~ResultsServices() = default;
    // The current project record (the project manager's, else project_data.json); {} when
    // none can be read. Never throws.
    virtual Json project_data() = 0;
    // Pages 1 to 3 merged, the later page winning; {} without a main window. Never throws.
    virtual Json design_data() = 0;
    // The first candidate of the list that reads as a number above 0.
    virtual std::optional<double> first_num(const Json& candidates) = 0;
};

// The five fillers. Each gets the whole results object of im_simulation_results.json.
// The four layout fillers may throw: the page reports the error in its status line. The
// stator-loading filler catches its own errors and prints "[Page5] IM stator loading
// failed: " with the text.
class ImPopulator {
public:
    virtual ~ImPopulator() = default;
    virtual void populate_fea(const Json& results, RowSink& rows, ResultsServices& services) = 0;
    virtual void populate_3ph(const Json& results, RowSink& rows, ResultsServices& services) = 0;
    virtual void populate_1ph(const Json& results, RowSink& rows, ResultsServices& services) = 0;
    // The MEC layout: it shows im_ts_section, im_eff_section and im_mec_section itself
    // when it fills them.
    virtual void populate_mec(const Json& results, RowSink& rows, ResultsServices& services) = 0;
    virtual void populate_stator_loading(const Json& results, const std::string& solver, RowSink& rows,
                                         ResultsServices& services) = 0;
};

// Installs the populator every Results page uses from now on (null removes it).
void set_im_populator(std::shared_ptr<ImPopulator> populator);
std::shared_ptr<ImPopulator> im_populator();

}  // namespace results
