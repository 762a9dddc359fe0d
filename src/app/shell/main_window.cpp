/*
 * Builds the main window and carries values between its six pages. Pages 1 to 4 hand out their
 * inputs as JSON; on a switch to page 3 or 4 these are merged, later sources overwriting earlier
 * ones, and passed to the page before it is shown. Page 1 owns the motor's identity, so that is
 * written over the data after the merging. The constructor also connects page 1's signals and its
 * question about lost values to the other pages, which is why pages, buttons and connections are
 * made in a fixed order.
 */
#include "app/shell/main_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <chrono>
#include <sstream>
#include <string>

#include "app/femview/fem_viewer.hpp"
#include "app/geometry/custom_leftovers.hpp"
#include "app/project/file_manager.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/selection/resource_path.hpp"
#include "app/shell/page_factory.hpp"
#include "core/infra/json/objects.hpp"
#include "core/infra/log.hpp"

namespace {

// Page 1's value for one identity item: the first key of the chain that is present.
std::string first_present(const Json& values, std::initializer_list<const char*> keys) {
    // Presence decides, not content: if the first key found holds null, the result is empty and
    // later keys are not tried. A value that is neither text nor null comes back as its JSON text,
    // so the number 5 gives "5".
    for (const char* k : keys) {
        auto it = values.find(k);
        if (it == values.end()) continue;
        if (it->is_string()) return it->get<std::string>();
        return it->is_null() ? std::string() : it->dump();
    }
    return {};
}

// A new map holding `base` with `over` written over it; keys keep their first position.
Json merged(Json base, const Json& over) {
    // A base that is not an object, such as null, is replaced by an empty one so that the merge
    // starts from a map.
    if (!base.is_object()) base = Json::object();
    infra::merge_json(base, over);
    return base;
}

// How long closing the window waits for a running simulation to stop.
constexpr std::chrono::seconds kExitStopBound{10};

}  // namespace

MainWindow::MainWindow(PageFactory* factory) : QMainWindow(nullptr) {
    PageFactory default_factory;
    PageFactory& pages = factory ? *factory : default_factory;

    setWindowTitle(QStringLiteral("Quorvel - New Project"));
    setGeometry(100, 100, 1000, 700);
    setWindowIcon(QIcon(resource_path({"icon.ico"})));
    // Made before the menu bar and the pages, so that code they run while being built can already
    // reach it through this window.
    file_manager = std::make_unique<FileManager>(this);
    _create_menu_bar();

    auto* central = new QWidget;
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    stack = new QStackedWidget;

    // The unique_ptr gives the page up because addWidget makes the stack its parent and owner. The
    // order of the addWidget calls fixes the indexes 0 to 5 that finish_on and show_page5 rely on.
    motor_selection_page = pages.make_motor_selection_page().release();
    stack->addWidget(motor_selection_page);
    geometry_page = pages.make_geometry_page().release();
    stack->addWidget(geometry_page);
    geometry_page->set_run_check([this] { return simulation_running(); });
    winding_page = pages.make_winding_page().release();
    stack->addWidget(winding_page);
    winding_page->set_run_check([this] { return simulation_running(); });
    simulation_page = pages.make_simulation_page(this).release();
    stack->addWidget(simulation_page);
    results_page = pages.make_results_page(this).release();
    stack->addWidget(results_page);
    graphs_page = pages.make_graphs_page(this).release();
    stack->addWidget(graphs_page);

    auto* nav = new QHBoxLayout;
    // Addresses of the button members, in the stack's page order, so that one loop can create all
    // six.
    QPushButton** buttons[] = {&page1_btn, &page2_btn, &page3_btn,
                               &page4_btn, &page5_btn, &page6_btn};
    const char* texts[] = {"Motor Type", "Motor Geometry", "Winding",
                           "Simulation Setup", "Results", "Graphs"};
    for (int i = 0; i < 6; ++i) {
        *buttons[i] = new QPushButton(QString::fromUtf8(texts[i]));
        (*buttons[i])->setCheckable(true);
        nav->addWidget(*buttons[i]);
    }
    // Matches the stack, which shows the first page added to it.
    page1_btn->setChecked(true);
    nav->addStretch();

    layout->addWidget(stack, 1);
    layout->addLayout(nav, 0);

    connect(page1_btn, &QPushButton::clicked, this, [this] { show_page1(); });
    connect(page2_btn, &QPushButton::clicked, this, [this] { show_page2(); });
    connect(page3_btn, &QPushButton::clicked, this, [this] { show_page3(); });
    connect(page4_btn, &QPushButton::clicked, this, [this] { show_page4(); });
    connect(page5_btn, &QPushButton::clicked, this, [this] { show_page5(); });
    connect(page6_btn, &QPushButton::clicked, this, [this] { show_page6(); });
    // textEdited reports typing only; a setText from code does not raise the flag.
    connect(motor_selection_page->speed_input, &QLineEdit::textEdited, this, [this] { _rated_speed_typed = true; });
    connect(motor_selection_page, &MotorSelectionPage::pmsm_only_changed, this,
            [this](bool enabled) { _set_non_pmsm_pages_enabled(enabled); });

    // A change of family, arrangement or type empties the geometry and winding fields the
    // new forms lack, and may change the coil table.
    motor_selection_page->values_lost_on_change = [this](const Json& identity) {
        MotorSelectionPage::LostValues lost;
        lost.emptied = geometry_page->values_lost_to(identity);
        const auto it = identity.find("Mot_Family");
        const std::string family = it != identity.end() && it->is_string() ? it->get<std::string>() : "";
        // Both winding questions below depend on the slot count the geometry page gives for the
        // new identity, so it is fetched first.
        const std::optional<std::string> slot_count = geometry_page->slot_count_after(identity);
        for (std::string& k : winding_page->values_lost_to(family, slot_count)) lost.emptied.push_back(std::move(k));
        if (auto change = winding_page->table_change_to(family, slot_count)) lost.changed.push_back(std::move(*change));
        return lost;
    };

    // The page's first signal came while it was being built, before the connection existed.
    _set_non_pmsm_pages_enabled(
        MotorSelectionPage::supported_families().count(motor_selection_page->motor_family->currentText()) > 0);
}

// Defined here because the header only declares FileManager, and destroying the unique_ptr needs
// the complete type.
MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
    // Waits only when a run is going on. Running out of time leads to a log entry and nothing
    // more; closing continues.
    if (simulation_running() && !simulation_page->stop_running_simulation(kExitStopBound))
        infra::get_logger("shell").warning("The simulation did not stop within " +
                                           std::to_string(kExitStopBound.count()) +
                                           " s of closing the window; exiting while it runs.");
    QMainWindow::closeEvent(event);
    // If the close was refused, the window stays open and so do the viewers.
    if (!event->isAccepted()) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<femview::FemViewer*>(w); viewer && viewer->isVisible()) viewer->close();
}

// A click has already toggled the checkable button, and no button group keeps them exclusive.
// Clearing all six and setting one gives the right row in each case; without it, a second click on
// the current page's button would leave it unchecked.
void MainWindow::finish_on(int index, QPushButton* button) {
    stack->setCurrentIndex(index);
    _uncheck_all_buttons();
    button->setChecked(true);
}

void MainWindow::show_page1() { finish_on(0, page1_btn); }

void MainWindow::show_page2() {
    // Page 1's current values are handed over on every visit, before the page becomes visible.
    geometry_page->update_fields(motor_selection_page->get_values());
    finish_on(1, page2_btn);
}

void MainWindow::show_page3() {
    std::ostringstream id;
    id << reinterpret_cast<std::uintptr_t>(winding_page);
    infra::print_line("DEBUG: WindingPage initialized, id=" + id.str());
    infra::print_line(std::string("DEBUG: winding_page has num_layers_input: ") +
                      (winding_page->num_layers_input() ? "True" : "False"));
    winding_page->update_fields(_winding_page_data());
    finish_on(2, page3_btn);
}

// Page 2 is merged twice. The first pass gives its keys their place ahead of page 3's; the second
// undoes what page 3 wrote over them. If both hold a key, with 36 on page 2 and an older 24 on
// page 3, the passes give 36, then 24, then 36 again.
Json MainWindow::_winding_page_data() {
    const Json motor_selection_values = motor_selection_page->get_values();
    const Json geometry_values = geometry_page->get_values();
    Json combined_values = merged(motor_selection_values, geometry_values);
    const Json current_p3 = winding_page->get_values();
    combined_values = merged(merged(std::move(combined_values), current_p3), geometry_values);
    geom::drop_custom_leftovers(combined_values, geometry_values);
    _apply_motor_identity(combined_values, motor_selection_values);
    return combined_values;
}

void MainWindow::show_page4() {
    const Json p1_data = motor_selection_page->get_values();
    const Json p2_data = geometry_page->get_values();
    const Json p3_data = winding_page->get_values();
    Json all_data = merged(merged(merged(p1_data, p2_data), p3_data), p2_data);
    const Json current_p4 = simulation_page->get_values();
    // Null and empty entries of page 4 are left out, so an unfilled box there cannot wipe a value
    // from pages 1 to 3. Its filled entries are merged last and win, except where the identity
    // step below overwrites them.
    Json current_p4_clean = Json::object();
    if (current_p4.is_object())
        for (auto it = current_p4.begin(); it != current_p4.end(); ++it)
            if (!it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty()))
                current_p4_clean[it.key()] = it.value();
    all_data = merged(std::move(all_data), current_p4_clean);
    geom::drop_custom_leftovers(all_data, p2_data);
    _apply_motor_identity(all_data, p1_data);
    // The induction-motor forms ask the rated speed again (Rated_Speed_RPM, which their runs
    // read): the one last typed, here or there, is the motor's.
    const auto typed = p1_data.find("Rated_Speed");
    // With 3000 newly typed on page 1 and 1500 kept on page 4, page 4 gets 3000; had nothing been
    // typed, 1500 would stay. An entry of only spaces or tabs does not replace page 4's figure.
    if (_rated_speed_typed && typed != p1_data.end() && typed->is_string() &&
        typed->get_ref<const std::string&>().find_first_not_of(" \t") != std::string::npos)
        all_data["Rated_Speed_RPM"] = *typed;
    // Cleared on every visit, used or not, so that a speed typed on page 4 afterwards survives the
    // next visit unless page 1's is typed again.
    _rated_speed_typed = false;
    simulation_page->update_fields(all_data);
    finish_on(3, page4_btn);
}

void MainWindow::show_page5() {
    // The results file is what the page shows, whether a run wrote it or an opened
    // project brought it; the run in memory may be gone (New) or older than the file.
    if (results_page->has_results()) {
        Json handed = Json::object();
        handed["simulation_results"] = simulation_page->get_simulation_results();
        results_page->update_fields(handed);
        finish_on(4, page5_btn);
        return;
    }
    QMessageBox::warning(
        this, QStringLiteral("No Results"),
        QStringLiteral("No simulation results available yet.\n\nPlease run a simulation first by "
                       "going to 'Simulation Setup' and clicking the 'Simulate' button."));
    // The click has toggled the Results button although the page did not change, so the mark goes
    // back to the button at the stack's current index.
    QPushButton* shown[] = {page1_btn, page2_btn, page3_btn, page4_btn, page5_btn, page6_btn};
    _uncheck_all_buttons();
    shown[stack->currentIndex()]->setChecked(true);
}

void MainWindow::show_page6() {
    // This page is given no values from the others, only a JSON null.
    graphs_page->update_fields(Json(nullptr));
    finish_on(5, page6_btn);
}

Json& MainWindow::_apply_motor_identity(Json& target, const Json& page1_values) {
    // An empty result leaves the target's own entries for that item as they are. The key order
    // matters only when page 1 holds more than one spelling.
    const std::string fam = first_present(page1_values, {"Mot_Family", "MotorFamily"});
    const std::string rotor = first_present(page1_values, {"Inner_Outer", "InnerOuter"});
    const std::string mtype =
        first_present(page1_values, {"Motor_Type", "MotorType", "Mot_Type"});
    if (!fam.empty()) {
        target["Mot_Family"] = fam;
        target["MotorFamily"] = fam;
    }
    if (!rotor.empty()) {
        target["Inner_Outer"] = rotor;
        target["InnerOuter"] = rotor;
    }
    if (!mtype.empty()) {
        target["Motor_Type"] = mtype;
        target["MotorType"] = mtype;
        target["Mot_Type"] = mtype;
    }
    // Page 1's two entries as they stand, blank included: the copy of them another page kept
    // from an earlier visit must not win the merge.
    if (page1_values.is_object())
        for (const char* key : {"Rated_Speed", "Pfw"})
            if (const auto it = page1_values.find(key); it != page1_values.end()) target[key] = *it;
    return target;
}

void MainWindow::_uncheck_all_buttons() {
    for (QPushButton* b : {page1_btn, page2_btn, page3_btn, page4_btn, page5_btn, page6_btn})
        b->setChecked(false);
}

// Switches every button but page 1's. On false, a user on a later page is taken back to page 1,
// the one place where another family can be picked. The stack and all buttons must exist before
// the first call.
void MainWindow::_set_non_pmsm_pages_enabled(bool enabled) {
    for (QPushButton* b : {page2_btn, page3_btn, page4_btn, page5_btn, page6_btn})
        b->setEnabled(enabled);
    if (!enabled && stack->currentIndex() != 0) show_page1();
}

// The null test matters during construction: pages 2 and 3 receive callbacks to this function
// before the simulation page is made, and get false until then.
bool MainWindow::simulation_running() const {
    return simulation_page != nullptr && simulation_page->simulation_running();
}

// On true the user has already been told why, so the caller just drops its action; on false
// nothing is shown.
bool MainWindow::refuse_while_simulation_running() {
    if (!simulation_running()) return false;
    QMessageBox::warning(this, QStringLiteral("Simulation running"),
                         QStringLiteral("Stop the running simulation first."));
    return true;
}
