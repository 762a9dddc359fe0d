// The window's construction, dataset choice, summary line and redraw, and its factory.
#include "app/nvh/nvh_results_window.hpp"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include "app/plot/qcp.hpp"

#include <cmath>

#include "app/nvh/nvh_window_registry.hpp"
#include "app/nvh/record_values.hpp"
#include "app/plot/figure.hpp"
#include "app/shell/theme.hpp"
#include "core/infra/json/objects.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/nvh/motor_sound.hpp"

namespace nvh {

namespace {

// Only a map without an error and with a non-empty spectrum is shown.
bool shown(const Json& record) {
    if (!record.is_object()) return false;
    const auto e = record.find("error");
    // The key alone does not reject a record; its value has to be truthy as well.
    if (e != record.end() && is_truthy(*e)) return false;
    const auto m = record.find("magnitude_Pa");
    return m != record.end() && m->is_array() && !m->empty();
}

QString text_of(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Wraps the free function in a struct so that synthesis can be passed in through the window's
// options, where a caller may put another function or null in its place.
std::shared_ptr<const NvhSound> build_nvh_sound() {
    auto sound = std::make_shared<NvhSound>();
    sound->synthesize_motor_audio = [](const Json& nvh, const std::string& out_path, const std::string& mode,
                                       double target_rpm, double max_rpm, double duration) {
        return synthesize_motor_audio(nvh, out_path, mode, target_rpm, max_rpm, duration);
    };
    return sound;
}

// The defaults of 8 by 5 inches at 100 dpi give a natural size of 800 by 500 pixels. Rounding
// comes before the cast because int() alone would cut 799.99 down to 799.
_Canvas::_Canvas(QWidget* parent, double width, double height, double dpi)
    : QWidget(parent), fig(std::make_unique<plot::Figure>(width, height, dpi)),
      natural_(int(std::lround(width * dpi)), int(std::lround(height * dpi))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fig->canvas());
    fig->tight_layout();
    // Expanding lets the layout stretch the canvas past its size hint, which stays at the natural
    // size.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Defined here, where plot::Figure is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
_Canvas::~_Canvas() = default;

QSize _Canvas::sizeHint() const { return natural_; }

NVHResultsWindow::NVHResultsWindow(const Json& datasets_in, QWidget* parent, NvhWindowOptions options)
    : QWidget(parent), options_(std::move(options)) {
    // Without this flag a widget that has a parent would be embedded in it instead of opening as a
    // window of its own.
    setWindowFlag(Qt::Window, true);
    // Closing frees the object, so the window has to be created on the heap, and a pointer kept
    // elsewhere should be one that clears itself, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("NVH / Acoustic Analysis Results"));
    resize(980, 760);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Electromagnetic Force Analysis (Maxwell Stress, 2D FFT)"), this);
    title->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    top->addWidget(title);
    top->addStretch();
    top->addWidget(new QLabel(QStringLiteral("Dataset:"), this));
    dataset_combo = new QComboBox(this);
    top->addWidget(dataset_combo);
    root->addLayout(top);

    info_label = new QLabel(this);
    info_label->setStyleSheet(QString::fromStdString("color: " + theme::text_colour("#555") + ";"));
    root->addWidget(info_label);

    tabs = new QTabWidget(this);
    force_canvas = new _Canvas(tabs);
    spec_canvas = new _Canvas(tabs);
    tabs->addTab(force_canvas, QString::fromUtf8("Force Density Map  P\u1D63(\u03B8, t)"));
    tabs->addTab(spec_canvas, QStringLiteral("Force Spectrum  (Spatial Order vs Frequency)"));
    root->addWidget(tabs, 1);

    auto* panel = new QGroupBox(QStringLiteral("Synthetic Motor Noise (30 s WAV)"), this);
    auto* row = new QHBoxLayout(panel);
    auto* form = new QFormLayout;
    // Left blank here, because _redraw() fills in the simulated speed only when it finds the field
    // empty.
    const_rpm_le = new QLineEdit(panel);
    max_rpm_le = new QLineEdit(QStringLiteral("12000"), panel);
    duration_le = new QLineEdit(QStringLiteral("30"), panel);
    for (const auto& [edit, field] : {std::pair{const_rpm_le, &inputs::sound::constant_speed},
                                      std::pair{max_rpm_le, &inputs::sound::sweep_speed},
                                      std::pair{duration_le, &inputs::sound::duration}})
        edit->setPlaceholderText(QString::fromStdString(inputs::placeholder("", *field)));
    form->addRow(QStringLiteral("Constant speed (RPM):"), const_rpm_le);
    form->addRow(QString::fromUtf8("Sweep 0 \u2192 max (RPM):"), max_rpm_le);
    form->addRow(QStringLiteral("Duration (s):"), duration_le);
    row->addLayout(form);
    auto* buttons = new QVBoxLayout;
    const_btn = new QPushButton(QString::fromUtf8("Generate Constant-Speed Audio\u2026"), panel);
    accel_btn = new QPushButton(QString::fromUtf8("Generate Acceleration Audio\u2026"), panel);
    buttons->addWidget(const_btn);
    buttons->addWidget(accel_btn);
    // Without multimedia play_btn stays null, so code that uses it has to test the pointer first,
    // as the connection below does.
    if (options_.has_multimedia) {
        play_btn = new QPushButton(QString::fromUtf8("\u25B6  Play Last File"), panel);
        play_btn->setEnabled(false);
        buttons->addWidget(play_btn);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    root->addWidget(panel);

    connect(dataset_combo, &QComboBox::currentTextChanged, this, [this](const QString&) { _redraw(); });
    connect(const_btn, &QPushButton::clicked, this, [this] { _generate_audio(QStringLiteral("constant")); });
    connect(accel_btn, &QPushButton::clicked, this, [this] { _generate_audio(QStringLiteral("acceleration")); });
    if (play_btn) connect(play_btn, &QPushButton::clicked, this, [this] { _play_last(); });
    // Comes last because it fills the combo box and, through _redraw(), writes to the label, the
    // speed field and both canvases, which all have to exist by then.
    set_datasets(datasets_in);
}

void NVHResultsWindow::set_datasets(const Json& datasets_in) {
    infra::JsonObjectBuilder kept_sets;
    // Input that is not an object adds no datasets, so it ends in the message below.
    if (datasets_in.is_object())
        for (const auto& [name, record] : datasets_in.items())
            if (shown(record)) kept_sets.member(name) = record;
    datasets = kept_sets.finish();
    // Has to be read before clear(), which empties the box and loses the title.
    const QString kept = dataset_combo->currentText();
    {
        // Filled quietly, so filling draws nothing; the redraw below draws once.
        const QSignalBlocker quiet(dataset_combo);
        dataset_combo->clear();
        for (const auto& [name, record] : datasets.items()) dataset_combo->addItem(text_of(name));
        // With "on-load" shown before and new titles "no-load" and "on-load", findText() gives 1
        // and that entry is chosen again. A title that is gone gives -1, and the box stays on the
        // first entry, which Qt selects when an empty box gets its first item.
        if (const int at = dataset_combo->findText(kept); at >= 0) dataset_combo->setCurrentIndex(at);
    }
    // The speed of the new run, not the one typed for the last.
    const_rpm_le->clear();
    // The signal was blocked during the refill, so the redraw has to be called here. It must
    // follow the clearing of the speed field, or the old speed would remain there.
    if (!datasets.empty())
        _redraw();
    else
        info_label->setText(
            QStringLiteral("No valid NVH data found. Re-run the simulation with the NVH Analysis option ticked."));
}

Json NVHResultsWindow::_current() const {
    const std::string name = dataset_combo->currentText().toStdString();
    const auto it = datasets.find(name);
    return it == datasets.end() ? Json::object() : *it;
}

void NVHResultsWindow::_redraw() {
    const Json nvh = _current();
    // A record that passed the filter holds at least its spectrum, so an empty one means that the
    // box matches no dataset; label and plots are then left alone.
    if (nvh.empty()) return;
    const double rpm = number_or(nvh, "rpm", 0.0);
    const std::string speed = infra::format_fixed(rpm, 0);
    // The stress is stored in pascals and divided by 1000 for display, so 25300 reads "25.3 kPa".
    info_label->setText(text_of("Simulated at " + speed + " RPM  |  electrical fundamental " +
                                infra::format_fixed(number_or(nvh, "f_elec_Hz", 0.0), 1) + " Hz  |  " +
                                std::to_string(count_or(nvh, "n_time")) + " time steps \u00D7 " +
                                std::to_string(count_or(nvh, "n_spatial")) + " air-gap points  |  mean radial stress " +
                                infra::format_fixed(number_or(nvh, "mean_radial_stress_Pa", 0.0) / 1000.0, 1) + " kPa"));
    // Blanks count as empty. A speed already in the field survives a change of dataset; only
    // set_datasets() clears it, so that a new run puts in its own.
    if (const_rpm_le->text().trimmed().isEmpty()) const_rpm_le->setText(text_of(speed));
    _plot_force_map(nvh);
    _plot_spectrum(nvh);
}

void install_nvh_window() {
    // The window is made without a parent and with default options, and the caller of the factory
    // owns it. This has to run before the first show_nvh_window(), which otherwise finds no
    // factory and throws.
    set_nvh_window_factory([](const Json& datasets) -> std::unique_ptr<QWidget> {
        return std::make_unique<NVHResultsWindow>(datasets);
    });
}

}  // namespace nvh
