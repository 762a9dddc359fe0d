// The page's frame: construction and layout, the navigator, the display states, the
// dispatch and the panel theme.
#include "app/graphs/graphs_page.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/graphs/colormap_scale_widget.hpp"
#include "app/graphs/graph_registry.hpp"
#include "app/graphs/graph_tables.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/results/active_family.hpp"
#include "app/shell/line_label.hpp"
#include "app/shell/theme.hpp"

// Builds the page's widgets and routes each drawing through show_graph, which makes sure results
// are loaded, finds the plot function for a key and runs it on the page. A navigator click travels
// from the leaf's stored label through the family's table to that key. The key last accepted stays
// in _current_graph, and rescaling and theme changes use it to draw the same graph again. The
// right-hand side shows either the placeholder text or the canvas, with the scale bar added for
// maps. Colours come from a replaceable theme service, and the workbook and report actions from
// slots shared by all pages.
std::optional<GraphsThemeService>& graphs_theme() {
    // One instance for the program, handed out by reference, so assigning to or resetting the
    // result changes what later callers see. is_dark asks the theme at each call, so no stale look
    // is kept here.
    static std::optional<GraphsThemeService> service = GraphsThemeService{
        [] { return theme::is_dark(); }, [](QCustomPlot* fig) { theme::style_mpl_figure(fig); }};
    return service;
}

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const QString kChooseAGraph = QStringLiteral(
    "Select a graph from the navigator on the left.\n\nGraphs will appear here once simulation data is loaded.");

QFont arial(int size, bool bold) {
    QFont f(QStringLiteral("Arial"), size);
    f.setBold(bold);
    return f;
}

// One title-bar button. An empty tip means that no tooltip is set.
struct ButtonSpec {
    const char* text;
    const char* style;
    const char* tip;
};

// A function-local static is built at its first use, so an action can be installed from another
// file's static initialiser without depending on initialisation order. It stays empty until
// something is installed.
GraphsPage::PageAction& export_data_body() {
    static GraphsPage::PageAction action;
    return action;
}

GraphsPage::PageAction& report_body() {
    static GraphsPage::PageAction action;
    return action;
}

}  // namespace

GraphsPage::GraphsPage(MainWindow* parent_window) : GraphsPageInterface(parent_window) {
    // Has to come before the first drawing: show_graph finds its plot function by key in this
    // registry and plots nothing for a key that isn't there.
    graphs::register_graphs();
    program_dir = QCoreApplication::applicationDirPath();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    // The title has a line of its own: beside the buttons it would not fit the window's usual
    // width. The buttons' row sets no minimum width, so the page never widens the window.
    auto* title = new QLabel(QStringLiteral("Simulation Graphs & Visualizations"), this);
    title->setFont(arial(13, true));
    root->addWidget(title);
    auto* title_row = new QWidget(this);
    title_row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* title_bar = new QHBoxLayout(title_row);
    title_bar->setContentsMargins(0, 0, 0, 0);
    title_bar->addStretch();
    const ButtonSpec specs[] = {
        {"Refresh", "background-color: #2196F3; color: white; font-weight: bold; padding: 4px 12px;", ""},
        {"Export All Graphs", "background-color: #4CAF50; color: white; font-weight: bold; padding: 4px 12px;", ""},
        {"Export Data", "background-color: #00796B; color: white; font-weight: bold; padding: 4px 12px;",
         "Export all simulation data to an Excel (.xlsx) file"},
        {"Generate Report", "background-color: #C62828; color: white; font-weight: bold; padding: 4px 12px;",
         "Generate a full PDF simulation report with graphs and results"},
        {"Flux Density \u2013 No Load",
         "background-color: #9C27B0; color: white; font-weight: bold; padding: 4px 10px;", ""},
        {"Flux Density \u2013 On Load",
         "background-color: #FF5722; color: white; font-weight: bold; padding: 4px 10px;", ""},
        {"NVH / Acoustics", "background-color: #3F51B5; color: white; font-weight: bold; padding: 4px 10px;",
         "Open the NVH / acoustic analysis window (force spectrum + audio synthesis)"},
    };
    // specs, targets and handlers are matched by index, and the loop below takes its length from
    // specs. A new button needs an entry at the same position in all three, or the loop reads past
    // the end of the shorter arrays. Index 2, for example, joins "Export Data", export_data_btn
    // and export_data_to_excel.
    QPushButton** targets[] = {&refresh_btn,    &export_graphs_btn, &export_data_btn, &report_btn,
                             &fd_no_load_btn, &fd_on_load_btn,    &nvh_btn};
    const std::function<void()> handlers[] = {
        [this] { refresh_graphs(); },           [this] { export_all_graphs(); },
        [this] { export_data_to_excel(); },     [this] { generate_pdf_report(); },
        [this] { show_flux_density_no_load(); }, [this] { show_flux_density_on_load(); },
        [this] { show_nvh_window(); }};
    for (std::size_t i = 0; i < std::size(specs); ++i) {
        auto* b = new QPushButton(QString::fromUtf8(specs[i].text), title_row);
        b->setMinimumHeight(30);
        b->setStyleSheet(QString::fromUtf8(specs[i].style));
        if (*specs[i].tip) b->setToolTip(QString::fromUtf8(specs[i].tip));
        // The handler is copied into the connection, so it outlives the local array. Passing this
        // as the context ends the connection when the page is destroyed.
        connect(b, &QPushButton::clicked, this, handlers[i]);
        title_bar->addWidget(b);
        *targets[i] = b;
    }
    nvh_btn->hide();
    _nvh_datasets = Json::object();
    root->addWidget(title_row);

    solver_info_label = new QLabel(QString(), this);
    solver_info_label->hide();
    keep_within_width(solver_info_label);
    root->addWidget(solver_info_label);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(4);

    left_panel = new QWidget(splitter);
    auto* left = new QVBoxLayout(left_panel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    nav_title = new QLabel(QStringLiteral("Graph Navigator"), left_panel);
    nav_title->setFont(arial(10, true));
    left->addWidget(nav_title);
    tree = new QTreeWidget(left_panel);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIndentation(16);
    tree->setAnimated(true);
    // Needs tree to exist, since groups are created as its children. It fills in the navigator for
    // motors other than induction ones; the induction groups come in through _rebuild_tree.
    _build_tree();
    connect(tree, &QTreeWidget::itemClicked, this, &GraphsPage::_on_tree_item_clicked);
    // Expands just the items present at this moment, so it has to follow the build, here and after
    // each rebuild.
    tree->expandAll();
    left->addWidget(tree);
    left_panel->setMinimumWidth(210);
    left_panel->setMaximumWidth(280);
    splitter->addWidget(left_panel);

    auto* right_panel = new QWidget(splitter);
    auto* right = new QVBoxLayout(right_panel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    scale_widget = new ColormapScaleWidget(this);
    scale_widget->hide();
    // The layout belongs to right_panel, so adding the widget also moves it there from the page it
    // was created under.
    right->addWidget(scale_widget);
    graph_frame = new QFrame(right_panel);
    graph_frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(graph_frame);
    inner->setContentsMargins(4, 4, 4, 4);
    placeholder_label = new QLabel(kChooseAGraph, graph_frame);
    placeholder_label->setAlignment(Qt::AlignCenter);
    placeholder_label->setFont(arial(11, false));
    // Styles the tree, the frame and three labels without testing their pointers, so it can't run
    // before placeholder_label, the last of them, is created. The canvas isn't needed yet.
    _apply_panel_theme();
    inner->addWidget(placeholder_label);
    canvas = new graphs::MplCanvas(graph_frame, 9, 6, 100);
    // Looks the service up at each call instead of capturing it, so a service replaced or removed
    // later is respected. Without one the figure is left as it is.
    canvas->theme_styler = [](QCustomPlot* fig) {
        if (auto& service = graphs_theme()) service->style_mpl_figure(fig);
    };
    if (auto& service = graphs_theme()) service->style_mpl_figure(canvas->fig.canvas());
    // The page opens in the placeholder state: canvas and scale bar hidden, text showing.
    canvas->hide();
    inner->addWidget(canvas);
    // The stretch of 1 gives spare height to the graph frame, so the scale bar above it doesn't
    // grow with the window.
    right->addWidget(graph_frame, 1);
    splitter->addWidget(right_panel);
    // The first width must lie within the 210 to 280 pixels allowed for the left panel; 230 does.
    splitter->setSizes({230, 870});
    root->addWidget(splitter, 1);
}

GraphsPage::~GraphsPage() = default;

// Keyed by the full label, "Phase A" to "Phase F". A seventh phase has no entry, and at() would
// throw for it.
const std::map<std::string, QString>& GraphsPage::PHASE_COLORS() {
    static const std::map<std::string, QString> colors = {
        {"Phase A", QStringLiteral("#1f77b4")}, {"Phase B", QStringLiteral("#ff7f0e")}, {"Phase C", QStringLiteral("#2ca02c")},
        // The phases past three (a switched-reluctance motor has four or more) each a colour of
        // their own, none of the first three's.
        {"Phase D", QStringLiteral("#d62728")}, {"Phase E", QStringLiteral("#9467bd")}, {"Phase F", QStringLiteral("#8c564b")}};
    return colors;
}

// Hands back the action that was installed before, so a caller can restore it later. The slot is
// static: the change holds for every page at once.
GraphsPage::PageAction GraphsPage::set_export_data_action(PageAction action) {
    return std::exchange(export_data_body(), std::move(action));
}

GraphsPage::PageAction GraphsPage::set_report_action(PageAction action) {
    return std::exchange(report_body(), std::move(action));
}

// Refers to the live slot, not a copy, and may be an empty function, so it has to be tested before
// it is called.
const GraphsPage::PageAction& GraphsPage::export_data_action() { return export_data_body(); }
const GraphsPage::PageAction& GraphsPage::report_action() { return report_body(); }

// ---- navigator ----

QTreeWidgetItem* GraphsPage::_make_group(const QString& label, const QString& color_hex) {
    auto* item = new QTreeWidgetItem(tree);
    item->setText(0, label);
    item->setFont(0, arial(9, true));
    item->setForeground(0, QColor(color_hex));
    // A heading can't be selected, so the highlight stays with the graphs. It also gets no
    // UserRole data, which is how the click handler tells it from a leaf.
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    return item;
}

QTreeWidgetItem* GraphsPage::_make_leaf(QTreeWidgetItem* parent_item, const QString& label) {
    auto* item = new QTreeWidgetItem(parent_item);
    item->setText(0, QStringLiteral("  ") + label);
    item->setFont(0, arial(9, false));
    item->setForeground(0, QColor(QStringLiteral("#1a237e")));
    // The bare label, without the two leading spaces used for display, because the key table is
    // searched with exactly this text.
    item->setData(0, Qt::UserRole, label);
    return item;
}

namespace {

// Appends groups and leaves in table order and removes nothing, so a tree that is already filled
// must be cleared first, as _rebuild_tree does.
void build(GraphsPage& page, const std::vector<graphs::NavGroup>& groups) {
    for (const auto& g : groups) {
        QTreeWidgetItem* group = page._make_group(QString::fromUtf8(g.label), QString::fromUtf8(g.color));
        for (const char* leaf : g.leaves) page._make_leaf(group, QString::fromUtf8(leaf));
    }
}

}  // namespace

void GraphsPage::_build_tree() { build(*this, graphs::pmsm_navigator_for(_active_family())); }
void GraphsPage::_build_im_tree() { build(*this, graphs::kImNavigator); }
void GraphsPage::_build_im_1ph_tree() { build(*this, graphs::kIm1phNavigator); }

void GraphsPage::_rebuild_tree(bool is_im, bool is_1ph) {
    // Deletes the items themselves, so no QTreeWidgetItem pointer may be kept across a rebuild.
    // is_1ph counts only when is_im is set.
    tree->clear();
    if (is_im)
        is_1ph ? _build_im_1ph_tree() : _build_im_tree();
    else
        _build_tree();
    tree->expandAll();
}

// The namespace is needed: the bare name would find this member, which takes no arguments.
std::string GraphsPage::_active_family() const { return results::_active_family(parent_window(), results_dir); }

void GraphsPage::_on_tree_item_clicked(QTreeWidgetItem* item, int /*column*/) {
    if (!item) return;
    const QVariant data = item->data(0, Qt::UserRole);
    // Group headings end here, since they hold no label.
    if (!data.isValid()) return;
    const std::string label = data.toString().toStdString();
    // Drawing may reload the results and rebuild the navigator, which frees the item: the
    // dispatch runs once the click has been handled, with the label alone.
    QMetaObject::invokeMethod(
        this,
        [this, label] {
            // The family is read when the queued call runs, not at the click, so the table fits
            // the results loaded by then. A label missing from that table gives "" and the click
            // is ignored.
            const std::string key = graphs::key_of(graphs::table_for(_active_family()), label);
            if (!key.empty()) show_graph(key);
        },
        Qt::QueuedConnection);
}

// Leaves _current_graph alone, so a graph that could not be shown is tried again at the next
// refresh. Hiding the canvas is also the sign by which the image export skips a graph.
void GraphsPage::_show_placeholder(const QString& msg) {
    canvas->hide();
    scale_widget->hide();
    placeholder_label->setText(msg);
    placeholder_label->show();
}

void GraphsPage::_show_again(const std::optional<std::string>& before) {
    if (before && !before->empty()) return show_graph(*before);
    // Forgets the last graph drawn for the export; otherwise a refresh or theme change would bring
    // up a graph the user never picked.
    _current_graph.reset();
    _show_placeholder(kChooseAGraph);
}

void GraphsPage::_show_canvas(bool is_map) {
    placeholder_label->hide();
    canvas->show();
    scale_widget->setVisible(is_map);
}

// ---- dispatch ----

void GraphsPage::show_graph(const std::string& graph_type) {
    // A lambda because the test runs twice: the second run tells whether update_fields brought any
    // results in.
    const auto empty = [this] { return simulation_results.is_null() || simulation_results.empty(); };
    if (empty()) update_fields(Json(nullptr));
    if (empty()) {
        _show_placeholder(QStringLiteral("No simulation results found.\n\n"
                                         "Please run a simulation first via 'Simulation Setup'."));
        return;
    }
    // Set before plotting, so the key is kept even if the plot throws. Callers often pass
    // *_current_graph itself, which makes this a harmless self-assignment. With no results the
    // function has already returned and the earlier key stands.
    _current_graph = graph_type;
    // Turned off for every graph and on again below for contour graphs, so zoom from a map doesn't
    // carry over to a line plot.
    canvas->disable_zoom();
    if (const graphs::GraphEntry* entry = graphs::find_graph(graph_type)) {
        const graphs::PlotFn plot = entry->plot;  // a plot may register others
        plot(*this);
    }
    if (graphs::contour_graphs().count(graph_type)) canvas->enable_zoom();
}

void GraphsPage::_replot_with_scale(std::optional<double> vmin, std::optional<double> vmax) {
    if (!_current_graph || _current_graph->empty()) return;
    // Limits are kept per graph, so rescaling one map leaves the others alone. With vmin 0.5 and
    // no vmax, the stored pair is {0.5, nullopt}, and _get_scale returns it for this key.
    _scale_override[*_current_graph] = {vmin, vmax};
    show_graph(*_current_graph);
}

GraphsPage::ScalePair GraphsPage::_get_scale(const std::string& graph_type) const {
    // Uses find because the method is const and must not add an entry. A graph that was never
    // rescaled gets two empty limits.
    const auto it = _scale_override.find(graph_type);
    return it == _scale_override.end() ? ScalePair{} : it->second;
}

// ---- theme ----

void GraphsPage::_apply_panel_theme() {
    const bool dark = graphs_theme() && graphs_theme()->is_dark();
    const char* t_bg = dark ? "#232323" : "#fafafa";
    const char* t_border = dark ? "#55595f" : "#cccccc";
    const char* t_fg = dark ? "#dcdcdc" : "#222222";
    const char* t_hbg = dark ? "#2d3a4a" : "#e3f2fd";
    const char* t_hfg = dark ? "#90caf9" : "#0d47a1";
    const char* t_sbg = dark ? "#2a82da" : "#bbdefb";
    const char* t_sfg = dark ? "#ffffff" : "#0d47a1";
    const char* gf_bg = dark ? "#2b2b2b" : "white";
    const char* gf_border = dark ? "#55595f" : "#cccccc";
    // The std::string at the front makes each + a concatenation; two plain char pointers can't be
    // added. Each call replaces the widget's whole style sheet, so every rule has to be repeated
    // here.
    tree->setStyleSheet(qs(std::string("QTreeWidget { border: 1px solid ") + t_border +
                           "; border-radius: 4px; background-color: " + t_bg + "; font-size: 9pt; }\n" +
                           "QTreeWidget::item { padding: 5px 4px; color: " + t_fg + "; }\n" +
                           "QTreeWidget::item:hover { background-color: " + t_hbg + "; color: " + t_hfg + "; }\n" +
                           "QTreeWidget::item:selected { background-color: " + t_sbg + "; color: " + t_sfg +
                           "; font-weight: bold; }"));
    graph_frame->setStyleSheet(qs(std::string("QFrame { background-color: ") + gf_bg + "; border: 2px solid " +
                                  gf_border + "; border-radius: 5px; }"));
    // Readable on either look: the light greys would sink into the dark panels.
    nav_title->setStyleSheet(qs(std::string("color: ") + (dark ? "#dcdcdc" : "#333") + "; padding: 4px 2px 2px 2px;"));
    placeholder_label->setStyleSheet(qs(std::string("color: ") + (dark ? "#b0b0b0" : "#888888") + ";"));
    solver_info_label->setStyleSheet(qs(std::string("color: ") + (dark ? "#dcdcdc" : "#555") +
                                        "; font-size: 8pt; padding: 1px 6px; background: " +
                                        (dark ? "#2d3a4a" : "#eff3f7") + "; border-radius: 3px;"));
}

void GraphsPage::refresh_theme() {
    _apply_panel_theme();
    if (_current_graph && !_current_graph->empty()) {
        try {
            // Draws the graph anew instead of just restyling it, so colours chosen inside the plot
            // function can follow the new theme too. The return is reached only if that worked.
            show_graph(*_current_graph);
            return;
        } catch (...) {
            // Drawn again it failed: the figure on the canvas is re-coloured below instead.
        }
    }
    // Reached when no graph is current or the redraw threw. The figure is restyled in place and
    // then rendered, so that the new colours appear.
    if (graphs_theme() && canvas) {
        try {
            graphs_theme()->style_mpl_figure(canvas->fig.canvas());
            canvas->fig.render();
        } catch (...) {
        }
    }
}
