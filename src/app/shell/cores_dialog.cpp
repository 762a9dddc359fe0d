/*
 * Implements the main window's core-count dialog. It makes sure there is a settings path, reads
 * the limit and the current count, lets the user pick a number and stores it. The stored count is
 * then read back, so success is confirmed only when the settings service returns the same number.
 * Cancel leaves the setting untouched.
 */
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "app/shell/main_window.hpp"
#include "core/infra/core_config.hpp"

namespace {

// The settings service needs a home folder for its file; without one there is nothing
// the dialog could keep.
std::string settings_file() {
    std::string path = core_config::settings_path();
    if (path.empty()) throw std::runtime_error("the home folder cannot be found");
    return path;
}

}  // namespace

void MainWindow::_open_cores_dialog() {
    std::string path;
    // Checked before the dialog is built, so nobody is asked for a number that cannot be kept; the
    // path is used again in the failure message below.
    try {
        path = settings_file();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Cores"),
                             QStringLiteral("Core settings unavailable:\n") + QString::fromStdString(e.what()));
        return;
    }
    const int upper = core_config::max_cores();
    const int current = core_config::get_core_count();

    // The dialog lives on the stack; the layout, label, spin box and buttons are heap objects that
    // Qt's parent ownership deletes with it.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Simulation Cores"));
    auto* layout = new QVBoxLayout;
    dialog.setLayout(layout);
    auto* label = new QLabel(
        QStringLiteral("Number of CPU cores to use for simulation.\n"
                       "This machine has %1 logical core(s).\n\n"
                       "FEMM solves for each rotor step, skew slice and efficiency-map point run "
                       "independently, so more cores means faster runs. Each core launches its own FEMM "
                       "instance, so leave headroom for the rest of your system.")
            .arg(upper));
    // Unwrapped, the long last line made the dialog wider than the main window.
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* spin = new QSpinBox(&dialog);
    // The range goes first because a new spin box ends at 99: with 128 set before it, the value
    // would be cut to 99. A current count above the limit shows as the limit.
    spin->setRange(1, upper);
    spin->setValue(current);
    spin->setSuffix(QStringLiteral("  /  %1 cores").arg(upper));
    layout->addWidget(spin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted) return;
    // The count returned by the service, not the one in the spin box, is compared and reported
    // from here on.
    const int stored = core_config::set_core_count(spin->value());
    // The service does not report a failed write; a count the next run would not use
    // must not be confirmed.
    if (core_config::get_core_count() != stored) {
        QMessageBox::warning(this, QStringLiteral("Cores"),
                             QStringLiteral("The core count could not be saved to ") +
                                 QString::fromStdString(path) + QStringLiteral("."));
        return;
    }
    // For 1 the text ends in "1 core (single-core)", for 4 in "4 cores (parallel)".
    QMessageBox::information(this, QStringLiteral("Cores"),
                             QStringLiteral("Simulations will use %1 core%2 (%3).")
                                 .arg(stored)
                                 .arg(stored != 1 ? QStringLiteral("s") : QString())
                                 .arg(stored > 1 ? QStringLiteral("parallel") : QStringLiteral("single-core")));
}
