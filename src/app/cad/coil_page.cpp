// The Coil Regions step: coil roles for closed slot polygons (proposed once, then by hand)
// and the drawn slot template measured into the winding's slot values.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/cad/background_task.hpp"
#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/status_style.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "core/dxf/coil_suggestion.hpp"
#include "core/dxf/import_limits.hpp"
#include "core/dxf/slot_template.hpp"
#include "core/dxf/slots.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

namespace {

// A value that is not a number, null included, shows as "?", so the status line can still be built
// from an incomplete measurement.
QString two_places(const Json& v) {
    return v.is_number() ? QString::fromStdString(infra::format_fixed(v.get<double>(), 2)) : QStringLiteral("?");
}

}  // namespace

// Builds the page once and keeps as members just the widgets that are changed later: the view, the
// status label, the three draw buttons and the SPIM group. The page is returned without a parent,
// so the caller has to place it in a widget that will own it; the rest is owned through the page's
// layouts.
QWidget* CadImportWizard::_page_coil_regions() {
    auto* page = new QWidget;
    auto* lay = new QHBoxLayout(page);
    // The view shows the scene that the handlers below draw in and read the selection from, so the
    // scene has to exist before this page is built.
    coil_view = new GeometryView(scene.get());
    lay->addWidget(coil_view, 1);
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(QString::fromUtf8("<b>Step 4 of 6 — Coil regions.</b>")));
    col->addWidget(new QLabel("<b>Draw one slot template (first slot, on +x axis).</b>"));
    col->addWidget(new QLabel("Left-click to add vertices; double-click to close.<br>"
                              "Vertices snap to nearby DXF nodes automatically.<br>"
                              "The template defines the slot area and the winding<br>"
                              "rectangles drawn by FEMM on Page 3."));
    coil_status = new QLabel("No template drawn.");
    set_status_look(coil_status, StatusLook::Emphasis);
    coil_status->setWordWrap(true);
    col->addWidget(coil_status);
    col->addSpacing(6);

    auto* draw = new QGroupBox("Draw slot template");
    auto* draw_lay = new QVBoxLayout(draw);
    btn_draw_coil = wizard_button(QString::fromUtf8("▶ Start drawing (generic / PMSM)"));
    // A click flips the checked state by itself. _toggle_draw therefore unchecks all three buttons
    // and checks one again only if drawing has really started.
    btn_draw_coil->setCheckable(true);
    auto* finish = wizard_button(QString::fromUtf8("✓ Finish polygon"));
    auto* cancel = wizard_button(QString::fromUtf8("✕ Cancel drawing"));
    auto* clear = wizard_button("Clear all templates");
    for (QPushButton* b : {btn_draw_coil, finish, cancel, clear}) draw_lay->addWidget(b);
    col->addWidget(draw);

    coil_spim_group = new QGroupBox(QString::fromUtf8("SPIM — draw Main / Aux separately"));
    auto* spim_lay = new QVBoxLayout(coil_spim_group);
    btn_draw_main = wizard_button(QString::fromUtf8("▶ Draw Main winding slot"));
    btn_draw_aux = wizard_button(QString::fromUtf8("▶ Draw Aux winding slot"));
    for (QPushButton* b : {btn_draw_main, btn_draw_aux}) {
        b->setCheckable(true);
        spim_lay->addWidget(b);
    }
    coil_spim_group->hide();
    col->addWidget(coil_spim_group);
    col->addSpacing(6);
    col->addWidget(new QLabel("<small><i>You may also click existing closed regions below<br>"
                              "to tag them (useful when slots ARE closed in the DXF).</i></small>"));
    col->addSpacing(4);
    auto* tag_row = new QHBoxLayout;
    auto* tag_coil = wizard_button("Tag selected as Coil");
    auto* untag = wizard_button("Untag selected");
    tag_row->addWidget(tag_coil);
    tag_row->addWidget(untag);
    col->addLayout(tag_row);
    col->addStretch(1);
    lay->addLayout(col);

    // The three draw buttons differ only in the tag they pass. That tag stays with the drawing and
    // later decides which set of slot values the measurement fills.
    connect(btn_draw_coil, &QPushButton::clicked, this, [this] { _toggle_draw(dxf::TAG_COIL); });
    connect(btn_draw_main, &QPushButton::clicked, this, [this] { _toggle_draw(dxf::TAG_COIL_MAIN); });
    connect(btn_draw_aux, &QPushButton::clicked, this, [this] { _toggle_draw(dxf::TAG_COIL_AUX); });
    connect(finish, &QPushButton::clicked, this, &CadImportWizard::_finish_draw_clicked);
    connect(cancel, &QPushButton::clicked, this, &CadImportWizard::_cancel_draw_clicked);
    connect(clear, &QPushButton::clicked, this, &CadImportWizard::_clear_templates_clicked);
    connect(tag_coil, &QPushButton::clicked, this, [this] { _apply_coil_tag(dxf::TAG_COIL); });
    // Untagging shares the tagging path. It resets whatever role a selected region has, not only a
    // coil role.
    connect(untag, &QPushButton::clicked, this, [this] { _apply_coil_tag(dxf::TAG_UNASSIGNED); });
    return page;
}

// Works directly on the shared regions. Neither the scene's colours nor the status text is
// refreshed here, so a caller that already shows them has to do that.
void CadImportWizard::_auto_suggest_coil_regions() { dxf::suggest_coil_regions(regions); }

// Tags the selected regions one by one: those that pass the checks take the tag at once, and the
// refused ones keep their role and are counted for a single message at the end. A mixed selection
// is therefore applied in part, not rejected as a whole.
void CadImportWizard::_apply_coil_tag(const std::string& tag) {
    const std::vector<dxf::Region*> selected = scene->selected_regions();
    if (selected.empty()) return;
    // A coil side lies in a slot: the bore's air, the air gap or a core (each round the
    // axis) would become a slot of their own on the winding page.
    std::optional<dxf::SlotZone> zone;
    // The zone is built from the first stator region, and only for a coil tag. With no stator
    // tagged it stays empty, and only the axis check below can refuse a region.
    if (dxf::is_coil_tag(tag))
        for (const auto& r : regions)
            if (r->tag == dxf::TAG_STATOR) {
                zone.emplace(r->poly);
                break;
            }
    int round_axis = 0, outside = 0;
    for (dxf::Region* r : selected) {
        // The axis check comes first and skips the other one, so a region that fails both is
        // counted once and the two counts add up to the number refused.
        if (dxf::is_coil_tag(tag) && dxf::surrounds_axis(r->poly)) {
            ++round_axis;
            continue;
        }
        if (zone && !zone->holds(r->poly)) {
            ++outside;
            continue;
        }
        r->tag = tag;
    }
    // Colours and status are brought up to date before the message opens, so the page behind it
    // already shows what was accepted.
    scene->refresh_colors();
    _update_coil_status();
    if (round_axis + outside == 0) return;
    const auto count = [](int n) { return QString::fromStdString(infra::format_fixed(double(n), 0)); };
    QStringList why;
    if (round_axis > 0)
        why << count(round_axis) + (round_axis == 1 ? " goes" : " go") +
                   " round the machine's axis (the bore's air, the air gap or a core)";
    if (outside > 0) why << count(outside) + (outside == 1 ? " lies" : " lie") + " outside the stator's slots";
    // With one region round the axis and two outside the slots, the text reads "1 goes round the
    // machine's axis (...) and 2 lie outside the stator's slots; they keep their roles."
    dialogs_->information(this, "Not a coil region",
                          "Coil regions lie in the stator's slots. Of the selected regions, " + why.join(" and ") +
                              (round_axis + outside == 1 ? "; it keeps its role." : "; they keep their roles."));
}

// Recomputes the whole text from the regions, the scene's templates and the measured values, so it
// can be called after a change to any of them, in any order.
void CadImportWizard::_update_coil_status() {
    int coils = 0;
    for (const auto& r : regions) coils += dxf::is_coil_tag(r->tag);
    auto count = [](std::size_t n) { return QString::fromStdString(infra::format_fixed(double(n), 0)); };
    QStringList lines;
    lines << count(std::size_t(coils)) + " coil region(s) marked.  " + count(scene->_coil_templates.size()) +
                 " template(s) drawn.";
    const Json& d = _coil_template_data;
    // The start radius serves as the sign that a slot has been measured. Plain, "_m" and "_a" keys
    // are independent sets, so up to three lines can follow the count.
    if (d.contains("CoilRStart"))
        lines << "Slot: r=" + two_places(d["CoilRStart"]) + " mm, depth=" + two_places(d["CoilRDepth"]) +
                     " mm, hw=" + two_places(d["CoilHalfWidth"]) + " mm, area=" + two_places(d["SlotArea"]) +
                     QString::fromUtf8(" mm²");
    if (d.contains("CoilRStart_m"))
        lines << "Main: r=" + two_places(d["CoilRStart_m"]) + " mm, depth=" + two_places(d["CoilRDepth_m"]) +
                     " mm, hw=" + two_places(d["CoilHalfWidth_m"]) + " mm";
    if (d.contains("CoilRStart_a"))
        lines << "Aux: r=" + two_places(d["CoilRStart_a"]) + " mm, depth=" + two_places(d["CoilRDepth_a"]) +
                     " mm, hw=" + two_places(d["CoilHalfWidth_a"]) + " mm";
    coil_status->setText(lines.join("\n"));
}

// Starts drawing for the tag, or stops if that same tag is being drawn already. Pressing another
// draw button drops the unfinished polygon and starts a new one under the other tag.
void CadImportWizard::_toggle_draw(const std::string& tag) {
    QPushButton* button = tag == dxf::TAG_COIL_MAIN ? btn_draw_main : tag == dxf::TAG_COIL_AUX ? btn_draw_aux
                                                                                               : btn_draw_coil;
    // This has to be read before cancel_draw, which clears the draw mode; afterwards the
    // comparison would always be false and a second press could never stop the drawing.
    const bool same = scene->_draw_mode && scene->_draw_tag == tag;
    scene->cancel_draw();
    _reset_draw_buttons();
    if (same) return;
    scene->start_draw(tag);
    button->setChecked(true);
}

// The button's way to close a polygon. The scene's finish_draw emits no signal, so the measuring
// step is called directly here, while a double-click reaches it through the scene's signal.
void CadImportWizard::_finish_draw_clicked() {
    if (!scene->_draw_mode) return;
    const QString tag = QString::fromStdString(scene->_draw_tag);
    if (auto pts = scene->finish_draw(); pts && !pts->empty())
        _on_coil_draw_finished(QList<QPointF>(pts->begin(), pts->end()), tag);
    // Needed for a polygon of fewer than three points: finish_draw then drops it and returns
    // nothing, and the measuring step, which also resets the buttons, is not run.
    _reset_draw_buttons();
}

void CadImportWizard::_cancel_draw_clicked() {
    scene->cancel_draw();
    _reset_draw_buttons();
}

void CadImportWizard::_clear_templates_clicked() {
    // A drawing under way goes too: a template finished after "clear" would surprise.
    scene->cancel_draw();
    // The drawn shapes and the values measured from them go together. Region tags stay, so Finish
    // can measure the marked regions afresh, since no start radius is left to hold it back.
    scene->clear_templates();
    _coil_template_data = Json::object();
    _reset_draw_buttons();
    _update_coil_status();
}

void CadImportWizard::_reset_draw_buttons() {
    // The null test allows a call before the page has made its buttons. setChecked does not emit
    // clicked, so _toggle_draw is not entered again from here.
    for (QPushButton* b : {btn_draw_coil, btn_draw_main, btn_draw_aux})
        if (b) b->setChecked(false);
}

// Expects points in drawing coordinates, y upwards; the scene has already turned them back from
// its own downward y.
void CadImportWizard::_on_coil_draw_finished(const QList<QPointF>& pts_data, const QString& tag) {
    dxf::PointList pts;
    pts.reserve(std::size_t(pts_data.size()));
    for (const QPointF& p : pts_data) pts.push_back({p.x(), p.y()});
    const Json measured = dxf::_coil_scalars_from_pts(pts, tag.toStdString());
    // Merged key by key, so measuring a Main slot leaves the values of an Aux slot in place, while
    // a second drawing under the same tag overwrites the first one's values.
    for (auto it = measured.begin(); it != measured.end(); ++it) _coil_template_data[it.key()] = it.value();
    _reset_draw_buttons();
    _update_coil_status();
}

// Fills in slot values for each coil tag that has marked regions but no measurement yet; values
// already present win. Returns false only when the user cancels, and true also when there was
// nothing to do. An error from the worker is thrown on to the caller.
bool CadImportWizard::_derive_missing_templates() {
    std::vector<std::pair<const char*, const dxf::Region*>> wanted;
    for (const char* tag : {dxf::TAG_COIL, dxf::TAG_COIL_MAIN, dxf::TAG_COIL_AUX}) {
        // The tags are C strings here, so one side is made a std::string to compare the text and
        // not the addresses.
        const std::string sfx = tag == std::string(dxf::TAG_COIL_MAIN)  ? "_m"
                                : tag == std::string(dxf::TAG_COIL_AUX) ? "_a"
                                                                          : "";
        if (_coil_template_data.contains("CoilRStart" + sfx)) continue;
        if (std::any_of(regions.begin(), regions.end(), [&](const auto& r) { return r->tag == tag; }))
            wanted.emplace_back(tag, nullptr);
    }
    if (wanted.empty()) return true;
    // Outlines of many thousand vertices take a while to measure: off the window's thread.
    // The regions stay as they are meanwhile, the dialog blocking the wizard.
    Json measured_all = Json::object();
    // The worker writes only to the local variables wanted and measured_all. The member is changed
    // after the run has ended, so a cancelled or failed run leaves the earlier values untouched.
    const BackgroundRun run = run_in_background(this, "Slot templates", QString::fromUtf8("Measuring the coil regions…"), [&] {
        for (auto& [tag, first] : wanted) {
            // The marked slot nearest +x stands for them all, as a drawn template would; a
            // sliver marked with them is no slot's shape.
            double largest = 0;
            // The largest area has to be known before the next loop starts, because slivers are
            // judged against it.
            for (const auto& r : regions)
                if (r->tag == tag) largest = std::max(largest, r->poly.area());
            double nearest = 0;
            for (const auto& r : regions) {
                if (r->tag != tag || dxf::is_sliver(r->poly.area(), largest)) continue;
                dxf::check_import_cancel();
                const dxf::Point c = r->centroid();
                // The angle from +x without its sign, between 0 and pi: centroids at (50, 5) and
                // (50, -5) both give about 0.1. On such a tie the earlier region stays, as the
                // comparison below is strict.
                const double off = std::abs(std::atan2(c.y, c.x));
                if (!first || off < nearest) {
                    first = r.get();
                    nearest = off;
                }
            }
            dxf::PointList outline = first->exterior();
            // A ring may repeat its first point at the end; a rectangle stored as five points is
            // measured as four.
            if (outline.size() > 1 && outline.front().x == outline.back().x && outline.front().y == outline.back().y)
                outline.pop_back();
            // Too few points to span an area: this tag gets no values, and the other tags are
            // still measured.
            if (outline.size() < 3) continue;
            const Json measured = dxf::_coil_scalars_from_pts(outline, tag);
            for (auto it = measured.begin(); it != measured.end(); ++it) measured_all[it.key()] = it.value();
        }
    });
    if (run.cancelled) return false;
    if (run.error) std::rethrow_exception(run.error);
    for (auto it = measured_all.begin(); it != measured_all.end(); ++it) _coil_template_data[it.key()] = it.value();
    if (!measured_all.empty()) _update_coil_status();
    return true;
}

}  // namespace cad
