// Loading the family's results file into the page, and the accessors the plots read.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <exception>

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/project/file_manager.hpp"
#include "app/results/results_files.hpp"
#include "app/results/results_json.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/switches.hpp"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Gives the accessors that return a reference something to refer to when a key is absent. The
// object is a function-local static, so the reference stays valid after the call, and callers can
// test it with empty() instead of checking for null.
const Json& empty_map() {
    static const Json e = Json::object();
    return e;
}

// Words for the error line of read_record. The default branch takes in the integer, unsigned and
// floating kinds, which the JSON library keeps as separate types.
const char* kind_of(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a truth value";
        case Json::value_t::array: return "a list";
        case Json::value_t::string: return "a text";
        case Json::value_t::object: return "an object";
        default: return "a number";
    }
}

// A results file as a record: a top level that is no object is refused like a broken file.
Json read_record(const std::string& path) {
    Json data = results::read_results_json(path);
    // The throw ends in the catch of load_im or load_pmsm, which logs the text. A file holding [1,
    // 2] reads there as "the top level is a list, not an object".
    if (!data.is_object()) throw std::runtime_error(std::string("the top level is ") + kind_of(data) + ", not an object");
    return data;
}

// Null means that the map is no object or lacks the key; a key that is present with a JSON null
// still gives a pointer. The pointer leads into the map, so it must not outlive it or a change to
// it.
const Json* member(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

bool truthy_member(const Json& map, const char* key) {
    const Json* v = member(map, key);
    return v && pmsm::truthy(*v);
}

std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

// The four sections and the main list each must hold to be drawn.
struct SectionRule {
    // Key the section gets in simulation_results. The _get_bemf, _get_torque, _get_ts and
    // _get_eff_map accessors look up the same strings, so a rename has to be made in both places.
    const char* entry;
    const char* section;
    const char* main;
};
constexpr SectionRule kSections[] = {{"bemf_results", "back_emf", "angles_degrees"},
                                     {"torque_results", "torque_ripple", "angles_degrees"},
                                     {"ts_results", "torque_speed_curve", "speed_rpm"},
                                     {"eff_map_results", "efficiency_map", "efficiency_pct"}};

}  // namespace

// Picks the loader by the active family. Both loaders prefer the results file on disk and use the
// passed data only where that file does not exist.
void GraphsPage::update_fields(const Json& data) {
    const std::string family = _active_family();
    const bool is_im = graphs::is_induction(family), is_1ph = graphs::is_single_phase(family);
    _rebuild_tree(is_im, is_1ph);
    infra::print_line("[Page6] update_fields: family='" + results::excerpt(family) + "', is_im=" + (is_im ? "True" : "False"));
    // Cleared before either loader runs, so that datasets of an earlier family do not linger:
    // load_im never sets them, and load_pmsm shows the button again only when it finds some.
    _nvh_datasets = Json::object();
    nvh_btn->hide();
    if (is_im)
        load_im(data);
    else
        load_pmsm(data);
}

// Fills simulation_results in its induction shape: the whole record under im_results, with the
// phase kind and the drive beside it. The solver line and the log are written whether or not
// usable results were found.
void GraphsPage::load_im(const Json& data) {
    const std::string name = results::kImResultsFile;
    const std::string path = results::join_path(results_dir, name);
    Json record = Json::object();
    const bool exists = results::path_exists(path);
    if (exists) {
        try {
            record = read_record(path);
            infra::print_line("[Page6] Loaded " + name);
        } catch (const std::exception& e) {
            infra::print_line("[Page6] Error reading " + name + ": " + e.what());
            // A file that exists but cannot be read ends as an empty record. The passed data does
            // not replace it, so the page reports no results instead of showing figures from
            // another source.
            record = Json::object();
        }
    } else if (data.is_object()) {
        record = data;
    }
    const Json* res = member(record, "results");
    // An empty results object counts as no results, so {"results": {}} leads to the placeholder
    // that asks for a run.
    const bool have = res && res->is_object() && !res->empty();
    if (have) {
        const Json* drive = member(record, "drive_method");
        // Each inner pair starts with a string, which makes the JSON library build an object here
        // and not a list. The phase kind is fixed at load time, and _is_im_1ph reads it from here.
        simulation_results = Json{{"im_results", record},
                                  {"im_is_1ph", graphs::is_single_phase(_active_family())},
                                  {"im_drive", drive && drive->is_string() ? drive->get<std::string>() : ""}};
    } else {
        // This is a JSON null. member() refuses whatever is not an object, so afterwards the
        // accessors give a null pointer, the empty map or false without a check of their own.
        simulation_results = nullptr;
    }
    // The solver named in the metadata wins over one at the top level, and "?" stays when neither
    // holds a truthy value. A value that is not a string is turned to text by text_of.
    std::string solver = "?";
    const Json* meta = member(record, "simulation_metadata");
    if (meta && meta->is_object() && truthy_member(*meta, "solver"))
        solver = text_of(*member(*meta, "solver"));
    else if (truthy_member(record, "solver"))
        solver = text_of(*member(record, "solver"));
    const std::string when = exists ? results::modified_text(path) : "?";
    infra::print_line("[Page6] family='" + results::excerpt(_active_family()) + "' solver='" + results::excerpt(solver) +
                      "' file=" + name + " top_level_keys=" + infra::quoted_form(results::excerpted_keys(record)));
    solver_info_label->setText(qs("Solver: " + results::excerpt(solver) + "  \u00b7  Loaded: " + name + "  \u00b7  Run: " + when));
    solver_info_label->show();
    _show_placeholder(have ? QStringLiteral("IM results loaded.\n\nSelect a graph from the navigator on the left.")
                           : QStringLiteral("No IM simulation results found.\n\nPlease run a simulation first."));
}

// Reduces the record to the four entries of kSections, each either a section fit to draw or null.
// The NVH datasets are taken separately from the unreduced record.
void GraphsPage::load_pmsm(const Json& data) {
    solver_info_label->hide();
    const std::string name = results::kPmsmResultsFile;
    const std::string path = results::join_path(results_dir, name);
    Json record = Json::object();
    if (results::path_exists(path)) {
        try {
            record = read_record(path);
            infra::print_line("[Page6] Loaded " + name);
        } catch (const std::exception& e) {
            infra::print_line("[Page6] Error reading " + name + ": " + e.what());
            record = Json::object();
        }
    } else {
        if (data.is_object()) record = data;
        infra::print_line("[Page6] " + name + " not found, using passed data");
    }
    // Taken from the record before the sections are filtered, so a section refused below for
    // lacking its main list can still offer its NVH data.
    _nvh_datasets = _extract_nvh_datasets(record);
    if (!_nvh_datasets.empty()) nvh_btn->show();
    Json form = Json::object();
    bool any = false;
    for (const SectionRule& rule : kSections) {
        const Json* section = member(record, rule.section);
        Json value = section && pmsm::truthy(*section) ? *section : Json(nullptr);
        // A section that reports an error or lacks its main list is dropped whole. For example, a
        // torque_speed_curve object without speed_rpm leaves ts_results null, while the other
        // three sections are judged on their own.
        if (value.is_object() && (truthy_member(value, "error") || !truthy_member(value, rule.main))) value = nullptr;
        // Must be asked before the move in the next statement, because a moved-from JSON value is
        // null and the answer would be lost.
        any = any || !value.is_null();
        form[rule.entry] = std::move(value);
    }
    if (any) {
        simulation_results = std::move(form);
        _show_placeholder(QStringLiteral("Simulation results loaded.\n\nSelect a graph from the navigator on the left."));
    } else {
        simulation_results = nullptr;
        _show_placeholder(QStringLiteral("No simulation results available.\n\nPlease run a simulation first."));
    }
}

// Builds an object whose keys are the display names of the datasets. A dataset enters only if it
// is an object with a truthy magnitude_Pa, so an empty result means there is nothing to offer and
// the button stays hidden.
Json GraphsPage::_extract_nvh_datasets(const Json& record) {
    Json out = Json::object();
    if (!record.is_object()) return out;
    const auto candidate = [&](const char* section, const char* key) -> const Json* {
        const Json* s = member(record, section);
        return s && s->is_object() ? member(*s, key) : nullptr;
    };
    const Json* nl = candidate("back_emf", "nvh_NL");
    const Json* l = candidate("torque_ripple", "nvh_L");
    // The dataset is copied, as the record it comes from is a local of load_pmsm and ends with
    // that call.
    if (nl && nl->is_object() && truthy_member(*nl, "magnitude_Pa")) out["No-load (Back EMF)"] = *nl;
    if (l && l->is_object() && truthy_member(*l, "magnitude_Pa")) out["On-load (Torque Ripple)"] = *l;
    return out;
}

namespace {

// load_pmsm writes all four keys and marks a refused section with null. Turning that null into a
// null pointer leaves callers with a single test for both an absent and a refused section.
const Json* pmsm_entry(const Json& results, const char* key) {
    const Json* v = member(results, key);
    return v && !v->is_null() ? v : nullptr;
}

// Follows the keys downwards from root and gives the shared empty map as soon as one step is
// absent or its parent is no object. The value at the end is returned as it stands, whatever its
// type.
const Json& path_or_empty(const Json& root, std::initializer_list<const char*> keys) {
    const Json* at = &root;
    for (const char* k : keys) {
        const Json* next = member(*at, k);
        if (!next) return empty_map();
        at = next;
    }
    return *at;
}

}  // namespace

// The accessors hand out pointers and references into simulation_results. The next update_fields
// assigns that member anew, so fetch them again for each plot and do not keep them.
const Json* GraphsPage::_get_bemf() const { return pmsm_entry(simulation_results, "bemf_results"); }
const Json* GraphsPage::_get_torque() const { return pmsm_entry(simulation_results, "torque_results"); }
const Json* GraphsPage::_get_ts() const { return pmsm_entry(simulation_results, "ts_results"); }
const Json* GraphsPage::_get_eff_map() const { return pmsm_entry(simulation_results, "eff_map_results"); }
const Json& GraphsPage::_get_im() const { return path_or_empty(simulation_results, {"im_results"}); }
const Json& GraphsPage::_get_im_rt() const {
    return path_or_empty(simulation_results, {"im_results", "results", "rated_torque"});
}
// The curve may sit under either of two keys; torque_slip_curve wins when both are truthy.
const Json& GraphsPage::_get_im_ts() const {
    const Json& res = path_or_empty(simulation_results, {"im_results", "results"});
    if (truthy_member(res, "torque_slip_curve")) return *member(res, "torque_slip_curve");
    if (truthy_member(res, "ts_curve")) return *member(res, "ts_curve");
    return empty_map();
}
const Json& GraphsPage::_get_im_eff() const {
    return path_or_empty(simulation_results, {"im_results", "results", "efficiency_map"});
}
const Json& GraphsPage::_get_im_diag() const {
    return path_or_empty(simulation_results, {"im_results", "mec_diagnostics"});
}
// Only a stored boolean true counts. PMSM results have no such key and therefore read as false.
bool GraphsPage::_is_im_1ph() const {
    const Json* v = member(simulation_results, "im_is_1ph");
    return v && v->is_boolean() && v->get<bool>();
}

namespace {

// The file in the working folder, else beside the program; `label` names it in the lines.
std::optional<Json> read_fallback(const std::string& name, const QString& program_dir) {
    // The first folder whose file can be read wins. A file that fails to parse is logged and the
    // search goes on, so a broken copy in the working folder does not hide a good one beside the
    // program.
    for (const std::string& dir : {std::string("."), program_dir.toStdString()}) {
        const std::string path = results::join_path(dir, name);
        if (!results::path_exists(path)) continue;
        try {
            return results::read_results_json(path);
        } catch (const std::exception& e) {
            infra::print_line("[Page6] " + name + " read error: " + e.what());
        }
    }
    return std::nullopt;
}

}  // namespace

// Prefers what the open window holds at the moment, edits not yet saved included, over the saved
// project file. Without a window or file manager, or when collecting throws, the file is tried,
// and an empty object is the last resort.
Json GraphsPage::_get_project_data() const {
    if (MainWindow* w = parent_window(); w && w->file_manager) {
        try {
            return w->file_manager->_collect_all_data();
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Page6] _get_project_data from UI failed: ") + e.what());
        }
    }
    if (auto data = read_fallback("project_data.json", program_dir)) return *data;
    return Json::object();
}

// Reads the file again on each call and does not look at simulation_results, so a filtered section
// does appear here. The folders searched are those of read_fallback, not results_dir.
Json GraphsPage::_get_results_data() const {
    if (auto data = read_fallback(results::kPmsmResultsFile, program_dir)) return *data;
    return Json::object();
}
