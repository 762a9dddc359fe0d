/*
 * Turns the texts of the stator and rotor forms into calls of the geometry builders. The
 * configuration picks a preview row, whose run reads its arguments, lets the geometry check refuse
 * them and only then calls the builder through a slot of PreviewBuilders. The page commands below
 * share these rows: the two previews report a failure in a box, while rebuild_model hands its text
 * back. The rotor is drawn into the stator's model file, so the page remembers which inputs that
 * file was drawn from and draws the stator again first when they no longer match.
 */
#include "app/geometry/previews.hpp"

#include <QMessageBox>
#include <QScrollArea>

#include <climits>
#include <utility>
#include <variant>
#include <vector>

#include "app/geometry/collapsible_section.hpp"
#include "app/geometry/geometry_page.hpp"
#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/check/geometry_check.hpp"
#include "core/builders/field_numbers.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace geom {

// Fills each slot with the builder of the same name. Rows reach a builder only through these
// slots, so replacing one on the page's preview_builders changes what both the previews and
// rebuild_model call.
PreviewBuilders::PreviewBuilders()
    : Geo_Stator_IR(builders::Geo_Stator_IR),
      Geo_Stator_OR(builders::Geo_Stator_OR),
      Geo_Stator_CF(builders::Geo_Stator_CF),
      Geo_Rotor_IR_SPM(builders::Geo_Rotor_IR_SPM),
      Geo_Rotor_IR_FlatIPM(builders::Geo_Rotor_IR_FlatIPM),
      Geo_Rotor_IR_VIPM(builders::Geo_Rotor_IR_VIPM),
      Geo_Rotor_IR_SpokePM(builders::Geo_Rotor_IR_SpokePM),
      Geo_Rotor_OR_PMSM(builders::Geo_Rotor_OR_PMSM),
      Geo_Rotor_IR_IM(builders::Geo_Rotor_IR_IM),
      Geo_Rotor_OR_IM(builders::Geo_Rotor_OR_IM) {}

namespace {

// The text of a present value; the forms only ever give texts, but a value of another
// kind is read through its plain form rather than refused outright.
std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

// Null for an absent key and also when `values` is no object at all. The pointer leads into
// `values`, so it must not outlive that map.
const Json* find(const Json& values, const std::string& key) {
    if (!values.is_object()) return nullptr;
    auto it = values.find(key);
    return it == values.end() ? nullptr : &*it;
}

}  // namespace

// An absent key counts as 0.0, but a text that is present and does not read as a number is
// refused, with the key in the message so the user can find the row.
double preview_real(const Json& values, const std::string& key) {
    const Json* v = find(values, key);
    if (!v) return 0.0;
    const std::string text = text_of(*v);
    if (const auto x = builders::read_real_text(text)) return *x;
    throw PreviewInputError(key + ": " + infra::quote_excerpt(text) + " is not a number");
}

// Same rule as preview_real: absent gives 0, unreadable throws. The result is a long long, so a
// caller that needs an int has to check the range itself.
long long preview_whole(const Json& values, const std::string& key) {
    const Json* v = find(values, key);
    if (!v) return 0;
    const std::string text = text_of(*v);
    if (const auto n = builders::read_whole_text(text)) return *n;
    throw PreviewInputError(key + ": " + infra::quote_excerpt(text) + " is not a whole number");
}

// Materials have no default: an absent or null one throws, where a missing number would have gone
// on as zero.
std::string preview_material(const Json& values, const std::string& key) {
    const Json* v = find(values, key);
    if (!v || v->is_null()) throw PreviewInputError(key + ": no material chosen");
    return text_of(*v);
}

namespace {

using Names = std::vector<std::string>;

// Builder arguments read from the preview map: numbers as reals, material names as texts.
struct Arg {
    // Name of the value in the merged form map, and so also the name the user sees in a refusal.
    std::string key;
    // Chooses the reader and with it the kind held by the Value: a text when true, a double when
    // false.
    bool material = false;
};
using Value = std::variant<double, std::string>;

// Reals come first and materials after them, in the order given, and that must be the builder's
// own parameter order because call_with matches by position. The 11 names of kStatorReals with
// StatorSteel make a list of 12, the steel last.
std::vector<Arg> args(const Names& reals, const Names& materials) {
    std::vector<Arg> out;
    for (const auto& k : reals) out.push_back({k, false});
    for (const auto& k : materials) out.push_back({k, true});
    return out;
}

// Keeps the order of `list`, one value per entry. The first entry that cannot be read throws, so a
// result is always complete.
std::vector<Value> read_all(const std::vector<Arg>& list, const Json& values) {
    std::vector<Value> out;
    out.reserve(list.size());
    for (const Arg& a : list) {
        if (a.material) out.emplace_back(preview_material(values, a.key));
        else out.emplace_back(preview_real(values, a.key));
    }
    return out;
}

template <class... P>
void call_with(const std::function<void(P...)>& f, const std::vector<Value>& v, const std::string& builder) {
    if (!f) throw std::logic_error(builder + " is not available");
    // Needed before the unpacking below, which indexes the vector without a bounds check.
    if (v.size() != sizeof...(P)) throw std::logic_error(builder + ": argument list of the wrong length");
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        f(std::get<std::decay_t<P>>(v[I])...);
    }(std::index_sequence_for<P...>{});
}

// The geometry's refusal, once every text has been read.
void check_geometry(builders::GeometryCheck check, const Json& values) {
    // A set problem carries the refusal text. Throwing it as PreviewInputError sends it down the
    // same path as an unreadable field.
    if (const builders::GeometryProblem problem = check(values)) throw PreviewInputError(*problem);
}

// Makes the row of a builder whose arguments are plain reals followed by materials. The slot is
// kept as a pointer to member and looked up in the PreviewBuilders given at run time, so one
// static row serves whatever builders the page holds then.
template <class Fn>
PreviewRow positional(std::string line, std::string builder, Fn PreviewBuilders::*slot, std::vector<Arg> list,
                      builders::GeometryCheck check) {
    // `builder` is copied into the closure, not moved, because the row built below still needs it
    // for its own field.
    auto run = [slot, list = std::move(list), builder, check](const PreviewBuilders& b, const Json& values) {
        const std::vector<Value> v = read_all(list, values);  // all of them before any call
        check_geometry(check, values);
        call_with(b.*slot, v, builder);
    };
    return PreviewRow{std::move(line), std::move(builder), std::move(run)};
}

// The order is the argument order of the inner and outer rotor stator builders, not one of
// display. Moving a name would pass a dimension to the wrong parameter without any error.
const Names kStatorReals = {"NumSlots", "StatorOD", "StatorID", "Hs0", "Hs1", "Hs2",
                            "Bs0",      "Bs1",      "Bs2",      "R1",  "R2"};
// Three common dimensions, then two sets of slot dimensions, suffixed _m and _a. Only the _a set
// has an R3, which makes 8 and 9 names and 20 in all.
const Names kCeilingFanReals = {"NumSlots", "StatorOD", "StatorID", "Hs0_m", "Hs1_m", "Hs2_m", "Bs0_m",
                                "Bs1_m",    "Bs2_m",    "R1_m",     "R2_m",  "Hs0_a", "Hs1_a", "Hs2_a",
                                "Bs0_a",    "Bs1_a",    "Bs2_a",    "R1_a",  "R2_a",  "R3_a"};
// Shared by both cage rotors. The slot dimensions carry the suffix _r, which keeps them apart from
// the stator's Hs0 or Bs0 when the two forms are merged into one map for the check.
const Names kCageReals = {"NumSlots_r", "RotorOD", "RotorID", "Hs01_r", "Hs0_r", "Hs1_r",
                          "Hs2_r",      "Bs0_r",   "Bs1_r",   "Bs2_r",  "R1_r",  "R2_r"};

// The V-shaped magnet rotor takes whole numbers for the pole and layer counts and reads
// only the layers it draws; the others go as zeros.
void run_vipm(const PreviewBuilders& b, const Json& values) {
    // Read as a whole number and held against the int range before the cast in the call below,
    // which could otherwise change the value silently.
    const long long poles = preview_whole(values, "NumPoles");
    if (poles < INT_MIN || poles > INT_MAX)
        throw PreviewInputError("NumPoles: " + std::to_string(poles) + " is out of range");
    const double rotor_od = preview_real(values, "RotorOD");
    const double rotor_id = preview_real(values, "RotorID");
    // Unlike the pole count, a layer count that is absent, unreadable or outside int is not
    // refused: it stays at 1.
    int layers = 1;
    if (const Json* v = find(values, "NumMagnetLayers"))
        if (const auto n = builders::read_whole_text(text_of(*v)); n && *n >= INT_MIN && *n <= INT_MAX)
            layers = int(*n);
    builders::VLayer L[3];
    for (int n = 1; n <= 3; ++n) {
        // Layer 1 is read whatever the count says. With layers = 2 the loop reads layers 1 and 2
        // and stops at n = 3, so a leftover or bad text in a layer 3 field cannot refuse the
        // preview.
        if (n > 1 && layers < n) break;
        // Builds the row label used as key: "Magnet Post" with n = 2 becomes "Magnet Post (Layer
        // 2)". The wording and spacing must match the form's labels exactly, since an absent key
        // reads as 0.0 and not as an error.
        auto field = [&](const char* parameter) {
            return preview_real(values, std::string(parameter) + " (Layer " + std::to_string(n) + ")");
        };
        builders::VLayer& l = L[n - 1];
        l.MagVAngle = field("Magnet V angle");
        l.MagCAngle = field("Mag centre angle");
        l.BridgeLength = field("Bridge Length");
        l.WebLength = field("Web Length");
        l.WebThickness = field("Web Thickness");
        l.MagLength = field("Magnet Length");
        l.MagThickness = field("Magnet Thickness");
        l.MagSeparation = field("Magnet Separation");
        l.MagPost = field("Magnet Post");
    }
    const std::string magnet = preview_material(values, "Magnet");
    const std::string steel = preview_material(values, "RotorSteel");
    // Comes after the last read, as in the positional rows, so an unreadable text is reported
    // before any complaint about the shape.
    check_geometry(builders::check_rotor_vipm, values);
    // This row does not pass through call_with, so it tests for an empty slot itself.
    if (!b.Geo_Rotor_IR_VIPM) throw std::logic_error("Geo_Rotor_IR_VIPM is not available");
    b.Geo_Rotor_IR_VIPM(int(poles), rotor_od, rotor_id, layers, L[0], L[1], L[2], magnet, steel);
}

bool is_induction(const std::string& f) {
    return f == "Three phase Induction motor" || f == "Single phase Induction motor";
}

}  // namespace

// The rows are static: built at the first call and valid until the program ends, so callers may
// keep the pointer. Null means that the configuration has no stator builder. The motor type
// matters only for the single phase outer rotor, where it decides between the ordinary outer rotor
// stator and the ceiling fan one.
const PreviewRow* stator_preview_row(const std::string& family, const std::string& io, const std::string& type) {
    static const PreviewRow ir = positional("RunningGeo_stator_IR", "Geo_Stator_IR", &PreviewBuilders::Geo_Stator_IR,
                                            args(kStatorReals, {"StatorSteel"}), builders::check_stator_ir);
    static const PreviewRow outer = positional("Running Geo_Stator_OR", "Geo_Stator_OR",
                                               &PreviewBuilders::Geo_Stator_OR, args(kStatorReals, {"StatorSteel"}),
                                               builders::check_stator_or);
    static const PreviewRow cf = positional("Running Geo_Stator_CF", "Geo_Stator_CF", &PreviewBuilders::Geo_Stator_CF,
                                            args(kCeilingFanReals, {"StatorSteel"}), builders::check_stator_cf);
    const bool single = family == "Single phase Induction motor";
    if ((family == "PMSM" || is_induction(family)) && io == "Inner Rotor") return &ir;
    if ((family == "PMSM" || family == "Three phase Induction motor") && io == "Outer Rotor") return &outer;
    if (single && io == "Outer Rotor" && type == "Outer Rotor Induction motor (PSC)") return &outer;
    // Both texts must match to the letter; another single phase outer rotor type falls through to
    // null.
    if (single && io == "Outer Rotor" && type == "Ceiling fan stator Induction motor (PSC)") return &cf;
    return nullptr;
}

// Same lifetime and null rule as stator_preview_row. The order of the two materials differs by
// builder: SPM and flat IPM take RotorSteel then Magnet, the spoke and outer rotor PMSM ones
// Magnet then RotorSteel. Both are texts, so call_with cannot notice a swap.
const PreviewRow* rotor_preview_row(const std::string& family, const std::string& io, const std::string& type) {
    static const PreviewRow spm =
        positional("Running Geo_Rotor_IR_SPM", "Geo_Rotor_IR_SPM", &PreviewBuilders::Geo_Rotor_IR_SPM,
                   args({"NumPoles", "RotorOD", "RotorID", "MagThickness", "MagReduction", "Embrace"},
                        {"RotorSteel", "Magnet"}),
                   builders::check_rotor_spm);
    static const PreviewRow flat = positional(
        "Running Geo_Rotor_IR_FlatIPM", "Geo_Rotor_IR_FlatIPM", &PreviewBuilders::Geo_Rotor_IR_FlatIPM,
        args({"NumPoles", "RotorOD", "RotorID", "MagThickness", "MagWidth", "BridgeThickness", "WebThickness",
              "WebLength", "MagnetSeperation", "MagnetPost", "MagnetCenterAngle"},
             {"RotorSteel", "Magnet"}),
        builders::check_rotor_flat_ipm);
    // Has a runner of its own because its builder takes ints and VLayer structs, which the
    // reals-and-materials list cannot express.
    static const PreviewRow vipm{"Running Geo_Rotor_IR_VIPM", "Geo_Rotor_IR_VIPM", run_vipm};
    static const PreviewRow spoke = positional(
        "Running Geo_Rotor_IR_SpokePM", "Geo_Rotor_IR_SpokePM", &PreviewBuilders::Geo_Rotor_IR_SpokePM,
        args({"NumPoles", "RotorOD", "RotorID", "mag_ir", "mag_or", "th_mag_ir", "th_mag_or", "mag_ir2", "hol_pos",
              "hol_r"},
             {"Magnet", "RotorSteel"}),
        builders::check_rotor_spoke);
    static const PreviewRow outer_pm =
        positional("Running Geo_Rotor_OR_PMSM", "Geo_Rotor_OR_PMSM", &PreviewBuilders::Geo_Rotor_OR_PMSM,
                   args({"NumPoles", "RotorOD", "RotorID", "MagThickness", "Embrace", "RotSteelDepth"},
                        {"Magnet", "RotorSteel"}),
                   builders::check_rotor_or_pm);
    static const PreviewRow ir_im = positional("Running Geo_Rotor_IR_IM", "Geo_Rotor_IR_IM",
                                               &PreviewBuilders::Geo_Rotor_IR_IM, args(kCageReals, {"RotorBar", "RotorSteel"}),
                                               builders::check_rotor_ir_cage);
    static const PreviewRow or_im = positional("Running Geo_Rotor_OR_IM", "Geo_Rotor_OR_IM",
                                               &PreviewBuilders::Geo_Rotor_OR_IM, args(kCageReals, {"RotorBar", "RotorSteel"}),
                                               builders::check_rotor_or_cage);
    if (family == "PMSM" && io == "Inner Rotor") {
        if (type == "SPM") return &spm;
        if (type == "Flat IPM") return &flat;
        if (type == "V IPM") return &vipm;
        if (type == "Spoke Motor") return &spoke;
    }
    // Here the type is tested as well as the family and side, while the cage rotors below are
    // chosen without looking at it.
    if (family == "PMSM" && io == "Outer Rotor" && type == "Outer Rotor PMSM") return &outer_pm;
    if (is_induction(family) && io == "Inner Rotor") return &ir_im;
    if (is_induction(family) && io == "Outer Rotor") return &or_im;
    return nullptr;
}

}  // namespace geom

// ---- the page's preview commands -----------------------------------------------------

void GeometryPage::set_run_check(std::function<bool()> check) { _run_check = std::move(check); }

bool GeometryPage::_refuse_while_running() {
    // The empty function is tested first, because calling an empty std::function throws.
    if (!_run_check || !_run_check()) return false;
    QMessageBox::warning(this, QStringLiteral("Simulation running"),
                         QStringLiteral("Stop the running simulation first."));
    return true;
}

namespace {

using RowOf = const geom::PreviewRow* (*)(const std::string&, const std::string&, const std::string&);

// The form of one section followed by the material section; materials win a shared key.
Json preview_values(geom::CollapsibleSection* form_section, geom::CollapsibleSection* materials) {
    Json values = GeometryPage::get_form_values(form_section->content_area->widget());
    const Json m = GeometryPage::get_form_values(materials->content_area->widget());
    for (auto it = m.begin(); it != m.end(); ++it) values[it.key()] = it.value();
    return values;
}

// The values one preview builds from: the section's form with the materials over it and,
// under them, `also_checked` (the stator's form, for a rotor), which adds values the
// geometry check reads and the builder does not. `shown` gets the part the console line
// prints.
Json part_values(GeometryPage& page, geom::CollapsibleSection* form_section, geom::CollapsibleSection* also_checked,
                 Json* shown = nullptr) {
    // The copy for the console is taken before the merge, so the printed line shows the section's
    // own form and the materials but not the values added for the check.
    const Json own = preview_values(form_section, page.material_selection);
    if (shown) *shown = own;
    Json values = also_checked ? GeometryPage::get_form_values(also_checked->content_area->widget()) : Json::object();
    // Laid over the other form, so on a shared key the previewed section wins.
    for (auto it = own.begin(); it != own.end(); ++it) values[it.key()] = it.value();
    return values;
}

// Stamped after each stator draw and compared in _stator_model_stale.
constexpr const char* kStatorModelFile = "temp_stator.FEM";

// Reads, dispatches and runs one preview; a failure after the values line ends in the
// "Error" box and nothing else. True when the builder ran through. `part` names the
// preview the user pressed, which may need the other part drawn first.
bool run_preview(GeometryPage& page, const std::string& part, const std::string& title_word,
                 geom::CollapsibleSection* form_section, RowOf row_of,
                 geom::CollapsibleSection* also_checked = nullptr) {
    Json shown;
    const Json values = part_values(page, form_section, also_checked, &shown);
    infra::print_line(title_word + " Values: " + infra::quoted_form(shown));
    // Names the stage for the log line of a failure. It becomes the builder's name once a row is
    // found.
    std::string where = "reading the configuration";
    try {
        const geom::PreviewRow* row =
            row_of(page.current_mot_family, page.current_inner_outer, page.current_motor_type);
        if (!row) {
            // No row is not treated as an error: no box appears, and the caller sees false. `part`
            // is still "rotor" when the stator is drawn on behalf of a rotor preview, so this line
            // is then not printed.
            if (part == "stator") infra::print_line("Program still in progress");
            return false;
        }
        where = row->builder;
        infra::print_line(row->console_line);
        row->run(page.preview_builders, values);
        return true;
    } catch (const std::exception& e) {
        // The log names what was being drawn and the box what the user pressed. If the stator
        // drawn ahead of a rotor preview fails, the log says "Stator preview failed" and the box
        // "Failed to run rotor preview".
        infra::print_line("[Page2] " + title_word + " preview failed in " + where + ": " + e.what());
        QMessageBox::critical(&page, QStringLiteral("Error"),
                              QString::fromStdString("Failed to run " + part + " preview:\n" + e.what()));
    } catch (...) {
        infra::print_line("[Page2] " + title_word + " preview failed in " + where + ": unknown error");
        QMessageBox::critical(&page, QStringLiteral("Error"),
                              QString::fromStdString("Failed to run " + part + " preview:\nunknown error"));
    }
    return false;
}

}  // namespace

// The configuration is added because equal dimensions can belong to different stators, such as an
// inner and an outer rotor one. The material section is part of the values too, so a changed
// material also makes a drawn stator count as out of date.
Json GeometryPage::_stator_inputs() {
    Json from = part_values(*this, stator_section, nullptr);
    from["Mot_Family"] = current_mot_family;
    from["Inner_Outer"] = current_inner_outer;
    from["Motor_Type"] = current_motor_type;
    return from;
}

bool GeometryPage::_stator_model_stale() {
    // An import outweighs the record, which may still describe a stator drawn before it.
    if (_stator_file_imported) return true;
    // A file the page knows nothing against (the one a project brought, or none) is taken
    // as it is: the rotor builder says when there is none.
    if (!_stator_model) return false;
    // Either difference is enough: the form has changed since the draw, or the file is no longer
    // the one stamped then. Changing Bs0 after a stator preview makes the first test true, and a
    // file rewritten by something else is left to the second.
    return _stator_model->from != _stator_inputs() ||
           _stator_model->file != infra::model_file_stamp(kStatorModelFile);
}

void GeometryPage::on_stator_preview() {
    // An imported geometry replaces both builders; the build asks the run check itself.
    if (_geometry_source == "custom_dxf") {
        build_custom_femm();
        return;
    }
    if (_refuse_while_running()) return;
    // Taken before the draw, while the stamp is taken after it: the record pairs the inputs the
    // draw started from with the file it left.
    const Json from = _stator_inputs();
    // Only a draw that ran through changes the record and clears the import mark. After a failure
    // both stay as they were.
    if (run_preview(*this, "stator", "Stator", stator_section, &geom::stator_preview_row)) {
        _stator_model = DrawnStator{from, infra::model_file_stamp(kStatorModelFile)};
        _stator_file_imported = false;
    }
}

void GeometryPage::on_rotor_preview() {
    if (_geometry_source == "custom_dxf") {
        build_custom_femm();
        return;
    }
    if (_refuse_while_running()) return;
    // The rotor is drawn into temp_stator.FEM: one this form did not make (an import's, or
    // an earlier configuration's or stator's) is drawn again first.
    if (_stator_model_stale()) {
        const Json from = _stator_inputs();
        // Without its stator the rotor is not attempted. The failure has already been shown by
        // run_preview, under the name of the rotor preview.
        if (!run_preview(*this, "rotor", "Stator", stator_section, &geom::stator_preview_row)) return;
        _stator_model = DrawnStator{from, infra::model_file_stamp(kStatorModelFile)};
        _stator_file_imported = false;
    }
    // The stator form goes along for the geometry check, which can then compare the rotor with the
    // stator around or inside it.
    run_preview(*this, "rotor", "Rotor", rotor_section, &geom::rotor_preview_row, stator_section);
}

// Failures come back as text for the caller to show. For a parametric source the whole motor is
// checked first, so a refusal there leaves both model files and the stator record untouched. This
// path does not ask the run check, unlike the previews.
std::optional<std::string> GeometryPage::rebuild_model() {
    if (_geometry_source == "custom_dxf") {
        // The source can say custom while no payload is held; there is then nothing to write, and
        // the forms are not used in its place.
        if (!cad_payload) return std::string("No CAD geometry is loaded: import it again with Import CAD.");
        try {
            write_custom_model(*cad_payload);
            return std::nullopt;
        } catch (const std::exception& e) {
            return std::string("The imported geometry could not be written: ") + e.what();
        }
    }
    // The whole motor as the engine checks it, before either part is drawn again.
    if (const builders::GeometryProblem problem = builders::check_model_geometry(get_values())) return *problem;
    // One pass of the loop below; a null `also` marks the stator, which is checked without a
    // second form.
    struct Part {
        const char* name;
        geom::CollapsibleSection* form;
        geom::CollapsibleSection* also;
        RowOf row_of;
    };
    // The stator has to come first, since the rotor is drawn into its file. It is always drawn
    // again here, even when _stator_model_stale would have let a preview reuse it.
    for (const Part& part : {Part{"stator", stator_section, nullptr, &geom::stator_preview_row},
                             Part{"rotor", rotor_section, stator_section, &geom::rotor_preview_row}}) {
        const geom::PreviewRow* row = part.row_of(current_mot_family, current_inner_outer, current_motor_type);
        // Where a preview without a row ends quietly, the caller here needs a reason, so the
        // configuration is spelled out.
        if (!row)
            return "No " + std::string(part.name) + " of this configuration can be built (" + current_mot_family +
                   ", " + current_inner_outer + ", " + current_motor_type + ").";
        try {
            infra::print_line(row->console_line);
            const bool stator = part.also == nullptr;
            const Json from = stator ? _stator_inputs() : Json();
            // Dropped before the builder starts, so a draw that throws halfway leaves no record
            // claiming that the file matches the form.
            if (stator) _stator_model.reset();
            row->run(preview_builders, part_values(*this, part.form, part.also));
            // Reached only when the builder returned. If it threw after an import, the import mark
            // is still set and the next rotor preview draws the stator again.
            if (stator) {
                _stator_model = DrawnStator{from, infra::model_file_stamp(kStatorModelFile)};
                _stator_file_imported = false;
            }
        } catch (const std::exception& e) {
            infra::print_line("[Page2] " + std::string(part.name) + " rebuild failed in " + row->builder + ": " + e.what());
            // Ends the rebuild at the first failure, so a failed stator leaves the rotor undrawn.
            // The builder's name goes to the console only.
            return e.what();
        }
    }
    return std::nullopt;
}
