#pragma once
// Page 5: the figures of the last simulation as read-only rows with units, in 38 collapsible
// sections laid out in two scrolling columns under a status line and a solver line. The 9
// permanent-magnet sections (one of them a switched-reluctance motor's static figures) are
// filled here from pmsm_simulation_results.json; the 29 induction-motor sections take the
// layout that the solver named in im_simulation_results.json picks, filled by the
// installed ImPopulator. Export Results writes the rows of the family's layout as CSV or
// as a workbook.
//
// The operations are spread over files by concern: the frame and catalogue
// (results_page.cpp), loading (results_load.cpp), the project-data services
// (project_data_services.cpp), the permanent-magnet fillers (pmsm_populators.cpp) and the
// collection for export (results_collect.cpp).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/results/collapsible_section.hpp"
#include "app/results/im_populator.hpp"
#include "app/results/ordered_map.hpp"
#include "app/shell/page_interfaces.hpp"
#include "core/export/results_export.hpp"

class QLabel;
class QPushButton;

class ResultsPage : public ResultsPageInterface {
public:
    using Section = results::CollapsibleSection;

    // Builds every section and row; reads no file. `parent_window` may be null.
    explicit ResultsPage(MainWindow* parent_window = nullptr);
    ~ResultsPage() override;

    // The page interface: `data` is not used; the results file is read again.
    void update_fields(const Json& data) override;
    // Reads the family's results file, shows its layout and fills it. Never throws: every
    // outcome ends in the status line (and the "File Not Found" box when there is no file).
    void load_all_results() override;
    // Re-colours every section header, hidden ones included.
    void refresh_theme() override;
    // The results file of the family load_all_results would read is in results_dir (with
    // no family known, either file).
    bool has_results() const override;

    // Folder of the results files and of the first project_data.json looked for.
    std::string results_dir = ".";
    // The program's own folder, searched for project_data.json after `results_dir`.
    std::string program_dir;

    QLabel* status_label = nullptr;
    QLabel* solver_info_label = nullptr;
    QPushButton* reload_btn = nullptr;
    QPushButton* export_btn = nullptr;

    // Left column, top to bottom.
    Section* drive_section = nullptr;
    Section* material_section = nullptr;
    Section* torque_section = nullptr;
    Section* winding_section = nullptr;
    Section* im_fea_supply_section = nullptr;
    Section* im_1ph_supply_section = nullptr;
    Section* im_fea_material_section = nullptr;
    Section* im_1ph_material_section = nullptr;
    Section* im_fea_cage_section = nullptr;
    Section* im_fea_ec_section = nullptr;
    Section* im_1ph_ec_section = nullptr;
    Section* im_1ph_sat_section = nullptr;
    Section* im_3ph_supply_section = nullptr;
    Section* im_3ph_material_section = nullptr;
    Section* im_3ph_ec_section = nullptr;
    Section* im_3ph_mag_section = nullptr;
    // Right column, top to bottom.
    Section* flux_no_load_section = nullptr;
    Section* flux_load_section = nullptr;
    Section* power_section = nullptr;
    Section* back_emf_section = nullptr;
    // Shown for a switched-reluctance run's static sweep only.
    Section* srm_static_section = nullptr;
    Section* im_rt_section = nullptr;
    Section* im_1ph_drive_section = nullptr;
    Section* im_1ph_rated_section = nullptr;
    Section* im_ts_section = nullptr;
    Section* im_1ph_loss_section = nullptr;
    Section* im_eff_section = nullptr;
    Section* im_mec_section = nullptr;
    Section* im_3ph_rated_section = nullptr;
    Section* im_3ph_ts_section = nullptr;
    Section* im_3ph_loss_section = nullptr;
    Section* im_fea_nl_section = nullptr;
    Section* im_fea_lr_section = nullptr;
    Section* im_fea_rated_section = nullptr;
    Section* im_fea_ts_section = nullptr;
    Section* im_fea_loss_section = nullptr;
    Section* im_fea_highlights_section = nullptr;
    Section* im_loading_section = nullptr;

    // "drive", "material", "torque", "flux_no_load", "flux_load", "winding", "power".
    results::OrderedMap<Section*> sections;

    Section* im_section(results::ImSection which) const;
    // The 29 induction-motor sections in placement order.
    std::vector<Section*> im_sections() const;

    // Loading and layouts.
    std::string _active_family() const;
    void _show_im_fea_sections(bool visible);
    void _show_im_mec_sections(bool visible);
    void _show_im_1ph_sections(bool visible);
    void _show_im_3ph_sections(bool visible);

    // Services shared with the induction-motor fillers. None of them throws.
    Json _get_project_data();
    Json _geometry_all_data();
    static std::optional<double> _first_num(const Json& candidates);

    // Permanent-magnet fillers; they throw on a malformed section, which the load reports.
    void populate_material_data(const Json& data);
    void populate_bemf_data(const Json& data);
    void populate_torque_data(const Json& data);
    void _populate_pmsm_current_density(const Json& torque);
    void populate_TS_data(const Json& data);
    void populate_power_data(const Json& bemf, const Json& torque);
    // The static sweep's figures ("srm_static" of the on-load record), its section shown;
    // without that record the section stays hidden.
    void populate_srm_static(const Json& torque);
    // kt of a motor without magnets (`family` "SynRM" or "SRM"), which no back-EMF gives:
    // the on-load average torque over the RMS phase current, or why there is none.
    void populate_magnet_free_kt(const std::string& family, const Json& torque);
    // The Ld and Lq rows named with the axes the run found for a rotor drawn without a
    // known magnet axis (its "rotor_axes" record), or plain "Ld" and "Lq".
    void _label_rotor_axes(const Json& axes);

    // Induction-motor fillers, handed to the installed ImPopulator.
    void _populate_im_fea_results(const Json& data);
    void _populate_im_3ph_results(const Json& data);
    void _populate_im_1ph_results(const Json& data);
    void _populate_im_results(const Json& data);
    void _populate_im_stator_loading(const Json& data, const std::string& solver);

    // What the family's layout shows now, for export.
    exports::ResultsMap get_all_results();
    exports::ResultsMap _get_all_im_1ph_results() const;
    exports::ResultsMap _get_all_im_3ph_results() const;
    exports::ResultsMap _get_all_im_fea_results() const;
    exports::ResultsMap _get_all_im_mec_results() const;
    // The Export Results button: "No Data", else the save dialog and the chosen writer.
    void export_results();

private:
    class Bridge;
    // The keys of the parts handed to their fillers, or none when the load ended early
    // (the status line then says why).
    std::optional<std::vector<std::string>> load_pmsm(const std::string& path);
    std::optional<std::vector<std::string>> load_im(const std::string& path, const std::string& family);
    // Empties every row and hides the solver line.
    void clear_everything();
    // The status line in `colour` (of the light look), bold.
    void set_status(const std::string& text, const char* colour);

    std::unique_ptr<Bridge> bridge_;
};
