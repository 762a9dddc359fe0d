/*
 * Builds the page's widgets and gives the rest of the class access to its sections. The
 * constructor walks the section catalogue, creates each section with its rows, stores it through a
 * member pointer and places it in one of two scrolling columns; the named map that loading and
 * clearing walk is filled after that. The Load Results button and update_fields both lead to
 * load_all_results, and a theme change restyles the existing widgets without reading a file.
 */
#include "app/results/results_page.hpp"
#include "app/shell/line_label.hpp"
#include "app/shell/theme.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/results/page_bridge.hpp"
#include "app/results/section_catalogue.hpp"
#include "core/infra/log.hpp"

namespace {

// The strip naming the solver and file of the results on show, in the saved theme's colours.
void style_info_strip(QLabel* strip) {
    const bool dark = theme::is_dark();
    strip->setStyleSheet(
        QStringLiteral("color: %1; font-size: 9pt; padding: 2px 6px; background: %2; border-radius: 3px;")
            .arg(QLatin1String(dark ? "#dcdcdc" : "#555"), QLatin1String(dark ? "#2d3a4a" : "#f0f4f8")));
}

}  // namespace

ResultsPage::ResultsPage(MainWindow* parent_window)
    : ResultsPageInterface(parent_window), bridge_(std::make_unique<Bridge>(*this)) {
    // applicationDirPath needs a running application object; without one the folder stays empty.
    if (QCoreApplication::instance()) program_dir = QCoreApplication::applicationDirPath().toStdString();
    // Widgets and layouts are created without a parent here and adopted by Qt as they are added,
    // so the page deletes them and this class must not.
    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(20, 20, 20, 20);

    auto* title_layout = new QHBoxLayout;
    auto* title_label = new QLabel(QStringLiteral("Simulation Results"));
    QFont title_font(QStringLiteral("Arial"), 18);
    title_font.setBold(true);
    title_label->setFont(title_font);
    title_layout->addWidget(title_label);
    title_layout->addStretch();
    reload_btn = new QPushButton(QStringLiteral("\U0001F504 Load Results"));
    reload_btn->setMinimumSize(150, 35);
    reload_btn->setStyleSheet(QStringLiteral("background-color: #4CAF50; color: white; font-weight: bold;"));
    reload_btn->setToolTip(QStringLiteral("Load simulation results from JSON files"));
    connect(reload_btn, &QPushButton::clicked, this, [this] { load_all_results(); });
    title_layout->addWidget(reload_btn);
    main_layout->addLayout(title_layout);

    status_label = new QLabel(QStringLiteral("Click 'Load Results' to load simulation data"));
    status_label->setStyleSheet(
        QString::fromStdString("color: " + theme::text_colour("#666") + "; font-style: italic; padding: 5px;"));
    keep_within_width(status_label);
    main_layout->addWidget(status_label);

    solver_info_label = new QLabel;
    style_info_strip(solver_info_label);
    solver_info_label->hide();
    keep_within_width(solver_info_label);
    main_layout->addWidget(solver_info_label);

    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the view, so the two columns share whatever room the
    // window gives.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* scroll_content = new QWidget;
    auto* columns_layout = new QHBoxLayout(scroll_content);
    auto* left_column = new QVBoxLayout;
    auto* right_column = new QVBoxLayout;
    left_column->setSpacing(10);
    right_column->setSpacing(10);
    // Catalogue order is the order on screen within each column.
    for (const results::SectionSpec& spec : results::section_catalogue()) {
        auto* section = new Section(QString::fromUtf8(spec.title));
        // The loading code uses these members without a null check, so each section it touches
        // needs a catalogue entry.
        this->*spec.member = section;
        for (const results::RowSpec& row : spec.rows)
            section->add_field(QString::fromUtf8(row.label), row.key, QString::fromUtf8(row.unit), true,
                               QString::fromUtf8(row.placeholder), row.shown);
        // Just the starting state; load_all_results sets visibility anew for the family it loads.
        if (!spec.visible_at_start) section->hide();
        (spec.column == results::Column::Left ? left_column : right_column)->addWidget(section);
    }
    // The stretch takes up spare height, so the shorter column's sections stay packed at the top.
    left_column->addStretch();
    right_column->addStretch();
    columns_layout->addLayout(left_column, 1);
    columns_layout->addLayout(right_column, 1);
    // Done once the content has its layout; Qt does not show a widget whose layout is added after
    // this call.
    scroll->setWidget(scroll_content);
    main_layout->addWidget(scroll);

    auto* button_layout = new QHBoxLayout;
    button_layout->addStretch();
    export_btn = new QPushButton(QStringLiteral("Export Results"));
    export_btn->setMinimumSize(150, 40);
    export_btn->setStyleSheet(QStringLiteral("background-color: #2196F3; color: white; font-weight: bold;"));
    connect(export_btn, &QPushButton::clicked, this, [this] { export_results(); });
    button_layout->addWidget(export_btn);
    main_layout->addLayout(button_layout);

    // Registered after the catalogue loop, since the pointers are null until it has run. The
    // back-EMF and static sections are left out and handled by name in the loading code.
    sections.put("drive", drive_section);
    sections.put("material", material_section);
    sections.put("torque", torque_section);
    sections.put("flux_no_load", flux_no_load_section);
    sections.put("flux_load", flux_load_section);
    sections.put("winding", winding_section);
    sections.put("power", power_section);
}

// Defined here, where Bridge is a complete type; the unique_ptr could not delete it from the
// header's forward declaration.
ResultsPage::~ResultsPage() = default;

ResultsPage::Section* ResultsPage::im_section(results::ImSection which) const {
    // The enum value is the index into the member table, so the two must keep the same order and
    // length.
    return this->*results::im_section_members()[static_cast<std::size_t>(which)];
}

std::vector<ResultsPage::Section*> ResultsPage::im_sections() const {
    // A new list on each call; the pointers in it do not own the sections.
    std::vector<Section*> out;
    for (auto member : results::im_section_members()) out.push_back(this->*member);
    return out;
}

void ResultsPage::update_fields(const Json& /*data*/) {
    infra::print_line("update_fields called - triggering JSON load");
    // With no results file at all this opens the "File Not Found" box, which holds the caller up
    // until it is closed.
    load_all_results();
}

void ResultsPage::refresh_theme() {
    style_info_strip(solver_info_label);
    for (Section* section : findChildren<Section*>()) {
        // A header that fails to restyle is passed over so that the remaining ones still get the
        // new colours.
        try {
            section->apply_header_style();
        } catch (...) {
        }
    }
}
