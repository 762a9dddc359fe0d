// Loading the family's results file: reset, layout, fillers, status and solver lines.
#include <QLabel>
#include <QMessageBox>
#include <optional>
#include <string>

#include "app/results/active_family.hpp"
#include "app/results/results_files.hpp"
#include "app/results/results_json.hpp"
#include "app/results/results_page.hpp"
#include "app/shell/theme.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/log.hpp"
#include "core/pmsm/effmap/lost_points.hpp"
#include "core/pmsm/families.hpp"
#include "fem/text/excerpt.hpp"

using results::entry;
using results::present;

namespace {

// The status line's colours of the light look; the dark one lightens them to read.
constexpr const char* kRed = "red";
constexpr const char* kGreen = "green";
constexpr const char* kOrange = "orange";

const char* truth(bool b) { return b ? "True" : "False"; }

// The explicit byte count carries over the whole string, whereas a bare char pointer would end at
// the first NUL byte.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The section under `key`: {} when the file lacks it, else what is stored.
Json section_of(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it == data.end() ? Json::object() : *it;
}

// Present, and its "error" entry is not.
bool usable(const Json& section, const char* name) {
    // The order matters: an absent section stops at the first test, while a present one that is no
    // object, say the number 5, reaches entry() and throws. Callers must therefore run inside a
    // try block.
    return present(section) && !present(entry(section, "error", name));
}

// An induction-motor run that stopped before its operating point: the first section's
// error ("section: error"), or none when the record has its results or no error.
std::optional<std::string> stopped_before_results(const Json& data) {
    // Usable results win over an error stored in some other section, so a run that did reach its
    // operating point is not reported as stopped.
    if (usable(section_of(data, "results"), "results")) return std::nullopt;
    for (auto it = data.begin(); it != data.end(); ++it) {
        // Top-level values such as the "solver" text are no objects, and entry() would throw on
        // them.
        if (!it->is_object()) continue;
        const Json error = entry(*it, "error", it.key());
        // The first error in file order is the one reported: {"results": {}, "circuit": {"error":
        // "no slip"}} gives "circuit: no slip". An error that is not a text is shown in its quoted
        // form.
        if (present(error))
            return results::excerpt(it.key()) + ": " +
                   (error.is_string() ? results::value_excerpt(error) : infra::quoted_excerpt(error));
    }
    // Results missing without a recorded error also end here, and load_im then goes on to fill the
    // page.
    return std::nullopt;
}

}  // namespace

std::string ResultsPage::_active_family() const { return results::_active_family(parent_window(), results_dir); }

bool ResultsPage::has_results() const {
    // Whatever fails in here, the family lookup included, reads as "no results", so the caller
    // needs no handler.
    try {
        const std::string family = _active_family();
        const bool pmsm = results::path_exists(results::join_path(results_dir, results::kPmsmResultsFile));
        const bool im = results::path_exists(results::join_path(results_dir, results::kImResultsFile));
        if (family.empty()) return pmsm || im;
        // The same case-sensitive "Induction" test picks the loader in load_all_results; change
        // both together, or this answer will speak of a different file from the one loaded.
        return family.find("Induction") != std::string::npos ? im : pmsm;
    } catch (...) {
        return false;
    }
}

void ResultsPage::set_status(const std::string& text, const char* colour) {
    status_label->setText(q(text));
    status_label->setStyleSheet(q("color: " + theme::text_colour(colour) + "; font-weight: bold;"));
}

void ResultsPage::clear_everything() {
    // `sections` holds just the seven entries registered by the constructor, so the back-EMF,
    // static and induction-motor sections are cleared by name. Visibility is left as it was;
    // hiding is done by load_all_results.
    for (const auto& entry : sections) entry.second->clear_all_fields();
    back_emf_section->clear_all_fields();
    srm_static_section->clear_all_fields();
    for (Section* s : im_sections()) s->clear_all_fields();
    solver_info_label->hide();
}

void ResultsPage::_show_im_fea_sections(bool visible) {
    for (Section* s : {im_fea_supply_section, im_fea_material_section, im_fea_cage_section, im_fea_ec_section,
                       im_fea_nl_section, im_fea_lr_section, im_fea_rated_section, im_fea_ts_section,
                       im_fea_loss_section, im_fea_highlights_section})
        s->setVisible(visible);
}

void ResultsPage::_show_im_mec_sections(bool visible) {
    for (Section* s : {im_rt_section, im_ts_section, im_eff_section, im_mec_section}) s->setVisible(visible);
}

void ResultsPage::_show_im_1ph_sections(bool visible) {
    for (Section* s : {im_1ph_material_section, im_1ph_supply_section, im_1ph_ec_section, im_1ph_sat_section,
                       im_1ph_drive_section, im_1ph_rated_section, im_ts_section, im_1ph_loss_section})
        s->setVisible(visible);
}

void ResultsPage::_show_im_3ph_sections(bool visible) {
    for (Section* s : {im_3ph_supply_section, im_3ph_material_section, im_3ph_ec_section, im_3ph_mag_section,
                       im_3ph_rated_section, im_3ph_ts_section, im_3ph_loss_section})
        s->setVisible(visible);
}

// Works in a fixed order: look for both files, decide the family, empty and lay out the sections,
// then run one loader. The loader's answer has three cases: none means it has already written the
// status line, an empty list means the file held nothing usable, and a filled list names the parts
// for the success message.
void ResultsPage::load_all_results() {
    const std::string pmsm_path = results::join_path(results_dir, results::kPmsmResultsFile);
    const std::string im_path = results::join_path(results_dir, results::kImResultsFile);
    const bool pmsm_exists = results::path_exists(pmsm_path);
    const bool im_exists = results::path_exists(im_path);
    const std::string family = _active_family();
    // A substring test, so each family name containing "Induction" reads the induction-motor file;
    // other names, an empty one included, take the permanent-magnet path.
    const bool is_im = family.find("Induction") != std::string::npos;
    infra::print_line("[Page5] load_all_results: family='" + results::excerpt(family) + "', is_im=" + truth(is_im) +
                      ", pmsm_exists=" + truth(pmsm_exists) + ", im_exists=" + truth(im_exists));

    if (!pmsm_exists && !im_exists) {
        // No figures of an earlier file may stay on show beside this message.
        clear_everything();
        set_status("\u274c No simulation results found \u2014 run a simulation first", kRed);
        QMessageBox::warning(this, QStringLiteral("File Not Found"),
                             QStringLiteral("No simulation results found.\n\nPlease run a simulation first."));
        return;
    }

    // Emptying comes before reading, so a load that fails part way cannot leave an earlier file's
    // figures on show.
    for (const auto& e : sections) e.second->clear_all_fields();
    back_emf_section->clear_all_fields();
    srm_static_section->clear_all_fields();
    // Hidden here for both families; populate_srm_static shows it again when the record holds a
    // static sweep.
    srm_static_section->hide();
    // Every induction-motor section starts hidden, because which of them belong on the page is
    // known once load_im has read the solver.
    for (Section* s : im_sections()) {
        s->clear_all_fields();
        s->hide();
    }
    solver_info_label->hide();
    for (const auto& e : sections) e.second->setVisible(!is_im);
    back_emf_section->setVisible(!is_im);
    // Must follow the two setVisible steps above: for a motor without magnets it hides the
    // back-EMF and no-load flux sections they have just shown. An induction motor passes true,
    // which puts back rows that an earlier magnet-free load had hidden.
    _show_magnet_items(is_im || !pmsm::magnet_free_family(Json{{"Mot_Family", family}}));

    // load_pmsm leaves the efficiency map's note here and the status line below reads it; without
    // the reset, a note from an earlier file would colour this load's message.
    map_lost_points_.clear();
    const std::optional<std::vector<std::string>> loaded = is_im ? load_im(im_path, family) : load_pmsm(pmsm_path);
    // The loader has put its reason in the status line, and writing another message would lose it.
    if (!loaded) return;
    // Reached from load_pmsm when the file holds null or each of its parts was skipped; load_im
    // lists "im_results" whenever it succeeds.
    if (loaded->empty()) {
        set_status("\u26a0 Results file found but no simulation data inside", kOrange);
        return;
    }
    // The parts "material_weights" and "back_emf" give "Loaded: material_weights, back_emf" in the
    // status line, and a quoted list on the console.
    std::string joined;
    Json names = Json::array();
    for (const std::string& key : *loaded) {
        joined += (joined.empty() ? "" : ", ") + key;
        names.push_back(key);
    }
    // Lost map points turn the message orange, though the parts themselves did load.
    if (map_lost_points_.empty()) set_status("\u2713 Loaded: " + joined, kGreen);
    else set_status("\u26a0 Loaded: " + joined + " \u2014 efficiency map: " + results::note_excerpt(map_lost_points_), kOrange);
    infra::print_line("Sections populated: " + infra::quoted_form(names));
}

// A motor without magnets has no back-EMF, no-load field or magnet to show: its rows would
// be zeros and blanks, as its report leaves them out.
void ResultsPage::_show_magnet_items(bool visible) {
    for (const char* key : {"magnet_material", "magnet_weight"}) material_section->set_row_visible(key, visible);
    for (const char* key : {"p_core_nl", "p_mag_nl", "p_mag_l"}) power_section->set_row_visible(key, visible);
    drive_section->set_row_visible("ke", visible);
    // True does not show these two sections; load_all_results has already made them visible, or
    // hidden them for an induction motor.
    if (!visible) {
        back_emf_section->hide();
        flux_no_load_section->hide();
    }
}

// Reading and filling have separate handlers: a file that cannot be read or parsed ends before any
// row is touched, while a failure during filling is also written to the console.
std::optional<std::vector<std::string>> ResultsPage::load_pmsm(const std::string& path) {
    // Still needed after the caller's check, which stops the load when both files are missing;
    // here the induction-motor file may be the one that exists.
    if (!results::path_exists(path)) {
        set_status("\u274c PMSM results not found \u2014 run a PMSM simulation first", kRed);
        return std::nullopt;
    }
    Json data;
    try {
        data = results::read_results_json(path);
    } catch (const infra::JsonParseError& e) {
        // Parse failures get their own wording, so the user can tell a malformed file from one
        // that could not be opened.
        set_status(std::string("\u274c JSON parse error in PMSM results: ") + e.what(), kRed);
        return std::nullopt;
    } catch (const std::exception& e) {
        set_status(std::string("\u274c Error reading PMSM results: ") + e.what(), kRed);
        return std::nullopt;
    }
    std::vector<std::string> loaded;
    // A file holding just null is treated as empty rather than malformed, and the caller reports
    // "no simulation data inside".
    if (data.is_null()) return loaded;
    // A malformed file ends here, in the status line: the rows filled so far stay.
    try {
        if (!data.is_object())
            throw std::runtime_error(std::string("the file holds ") + results::kind_name(data) +
                                     ", not an object of result sections");
        // Each part goes to its fillers when present, free of an error and holding the
        // entry its study always writes.
        auto part = [&](const char* key, const char* required, const char* missing, auto fill) {
            const Json section = section_of(data, key);
            // For example, {"back_emf": {"back_emf_analysis": {}}} is skipped, since {} counts as
            // absent, and the console says "back_emf missing or not enabled". With `required`
            // null, a present section without an error is enough.
            if (usable(section, key) && (!required || present(entry(section, required, key)))) {
                // A filler that throws ends the whole load through the handlers below: later parts
                // are not tried and the list gathered so far is dropped.
                fill(section);
                loaded.push_back(key);
            } else {
                infra::print_line(std::string("  \u26a0 ") + key + missing);
            }
            // Returned even when skipped, because the power figures further down draw on the
            // back-EMF and torque sections together.
            return section;
        };
        // The weights have no required entry, hence the null.
        part("material_weights", nullptr, " missing or errored", [this](const Json& s) { populate_material_data(s); });
        const Json bemf = part("back_emf", "back_emf_analysis", " missing or not enabled",
                               [this](const Json& s) { populate_bemf_data(s); });
        const Json torque = part("torque_ripple", "torque_statistics", " missing or not enabled", [this](const Json& s) {
            populate_torque_data(s);
            _populate_pmsm_current_density(s);
            populate_srm_static(s);
        });
        part("torque_speed_curve", "speed_rpm", " missing or not enabled", [this](const Json& s) { populate_TS_data(s); });
        // The map is drawn on the Graphs page; the header still says the file holds one.
        part("efficiency_map", "efficiency_pct", " missing or not enabled", [this](const Json& s) {
            // Nothing is drawn from the map here; its note is kept for load_all_results, which
            // adds it to the status line.
            map_lost_points_ = pmsm::lost_points_note(s);
            if (!map_lost_points_.empty()) infra::print_line("  \u26a0 efficiency_map: " + results::note_excerpt(map_lost_points_));
        });
        // Runs whether or not the two parts were accepted, so the filler may receive {} or a
        // section that carries an error.
        populate_power_data(bemf, torque);
        // Unlike the power filler, this one gets null in place of a missing or errored torque
        // section, so it can tell that there is no on-load record.
        populate_magnet_free_kt(_active_family(), usable(torque, "torque_ripple") ? torque : Json());
        // A file without "rotor_axes" passes {}, which puts the plain "Ld" and "Lq" labels back
        // after a run that had renamed them.
        _label_rotor_axes(section_of(data, "rotor_axes"));
        // Set last: load_all_results hid this line, so it reappears only after the fillers above
        // have finished without throwing.
        solver_info_label->setText(
            q("Solver: FEMM (FEA) / MEC  \u00b7  File: pmsm_simulation_results.json  \u00b7  Modified: " +
              results::modified_text(path)));
        solver_info_label->show();
    } catch (const std::exception& e) {
        infra::print_line(std::string("  \u26a0 Could not load pmsm_simulation_results.json: ") + e.what());
        set_status(std::string("\u274c Error reading PMSM results: ") + e.what(), kRed);
        return std::nullopt;
    } catch (...) {
        // Catches what does not derive from std::exception, so that nothing escapes to the
        // button's click handler.
        infra::print_line("  \u26a0 Could not load pmsm_simulation_results.json: unknown error");
        set_status("\u274c Error reading PMSM results: unknown error", kRed);
        return std::nullopt;
    }
    return loaded;
}

// One try block covers reading, layout and filling, so a parse error and a malformed section share
// the same status wording. The "solver" entry decides which layout is shown and which filler runs.
std::optional<std::vector<std::string>> ResultsPage::load_im(const std::string& path, const std::string& family) {
    if (!results::path_exists(path)) {
        set_status("\u274c IM results not found \u2014 run an IM simulation first", kRed);
        return std::nullopt;
    }
    std::vector<std::string> loaded;
    try {
        const Json data = results::read_results_json(path);
        if (!data.is_object())
            throw std::runtime_error(std::string("the file holds ") + results::kind_name(data) + ", not an object");
        const auto solver_it = data.find("solver");
        const Json solver = solver_it == data.end() ? Json("") : *solver_it;
        // A null solver becomes an empty text for the stator-loading filler instead of the plain
        // form of null.
        const std::string solver_text = solver.is_null() ? std::string() : results::text_of(solver);
        infra::print_line("[Page5] Loaded family='" + results::excerpt(family) +
                          "' from im_simulation_results.json  solver=" + infra::quoted_excerpt(solver));
        // The comparisons are exact and at most one holds. A missing solver, an unknown name or a
        // value that is no text matches none of the three and falls to the `mec` layout.
        const bool fea = solver == "FEMM (FEA)";
        const bool three_phase = solver == "equivalent-circuit-magnetostatic";
        const bool single_phase = solver == "equivalent-circuit-1ph";
        const bool mec = !fea && !three_phase && !single_phase;
        if (three_phase || single_phase)
            if (const std::optional<std::string> why = stopped_before_results(data)) {
                // Leaves before any layout is shown, so the sections hidden by load_all_results
                // stay hidden and the status line alone explains the stop.
                infra::print_line("  \u26a0 The induction-motor run stopped before its results: " + *why);
                set_status("\u274c The run stopped before its results \u2014 " + *why, kRed);
                return std::nullopt;
            }
        _show_im_fea_sections(fea);
        _show_im_mec_sections(mec);
        _show_im_1ph_sections(single_phase);
        _show_im_3ph_sections(three_phase);
        if (fea) _populate_im_fea_results(data);
        else if (three_phase) _populate_im_3ph_results(data);
        else if (single_phase) _populate_im_1ph_results(data);
        else _populate_im_results(data);
        // Runs for every solver, after the layout's own filler.
        _populate_im_stator_loading(data, solver_text);
        loaded.push_back("im_results");
        // The analytic run's map lies inside its results; the Graphs page draws it.
        if (const Json map = section_of(section_of(data, "results"), "efficiency_map"); usable(map, "efficiency_map"))
            loaded.push_back("efficiency_map");
        infra::print_line("  \u2713 IM results loaded");

        // The caption is worked out in its own try block: the rows are already filled, and trouble
        // with the metadata or the file time should not turn the load into an error.
        std::string shown_solver, time_text;
        try {
            // Null metadata is read as {}; metadata of another kind that is no object makes
            // entry() throw, which leads to the fallback below.
            const Json meta = data.contains("simulation_metadata") && !data["simulation_metadata"].is_null()
                                  ? data["simulation_metadata"]
                                  : Json::object();
            const Json meta_solver = entry(meta, "solver", "simulation_metadata");
            // The metadata's solver name comes first, then the top-level "solver", then
            // "Analytical" when the file names neither.
            if (present(meta_solver)) shown_solver = results::text_of(meta_solver);
            else shown_solver = solver_it == data.end() ? std::string("Analytical") : results::text_of(*solver_it);
            time_text = results::modified_text(path);
            // Thrown on purpose to reach the fallback, which replaces the solver name as well: the
            // caption then shows the top-level solver, or "?" without one, even if the metadata
            // named another.
            if (time_text == "?") throw std::runtime_error("no modification time");
        } catch (const std::exception&) {
            shown_solver = solver_it == data.end() ? std::string("?") : results::text_of(*solver_it);
            time_text = "?";
        }
        solver_info_label->setText(q("Solver: " + results::excerpt(shown_solver) +
                                     "  \u00b7  File: im_simulation_results.json  \u00b7  Modified: " + time_text));
        solver_info_label->show();
    } catch (const std::exception& e) {
        // Rows filled before the failure stay on show, but the solver line remains hidden because
        // it is set as the last step.
        infra::print_line(std::string("  \u26a0 Could not load im_simulation_results.json: ") + e.what());
        set_status(std::string("\u274c Error reading IM results: ") + e.what(), kRed);
        return std::nullopt;
    } catch (...) {
        infra::print_line("  \u26a0 Could not load im_simulation_results.json: unknown error");
        set_status("\u274c Error reading IM results: unknown error", kRed);
        return std::nullopt;
    }
    return loaded;
}
