// The wizard's preview of every phase over one cycle, its check on OK and its results.
#include <QMessageBox>
#include <QTableWidget>
#include "app/plot/qcp.hpp"

#include <cmath>

#include "app/plot/figure.hpp"
#include "app/simulation/waveform/current_waveform_wizard.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/waveform/cycle.hpp"
#include "core/waveform/payload.hpp"

namespace waveform {

namespace {

constexpr int kSamples = 200;  // 201 fractions, both ends of the cycle included

// An empty cell counts as blank too, since the search finds no character in it. Only spaces and
// tabs are ignored.
bool blank(const std::string& cell) { return cell.find_first_not_of(" \t") == std::string::npos; }

// Wraps the cells as a JSON array of strings, unparsed, which is how both callers hand them to
// normalize_cycle.
Json texts(const std::vector<std::string>& cells) {
    Json out = Json::array();
    for (const std::string& c : cells) out.push_back(c);
    return out;
}

}  // namespace

// Redraws the whole figure from the cell texts as they stand. Unlike the OK check it shows no
// message for an unreadable cell, so it can run on a half-filled table.
void CurrentWaveformWizard::_update_preview() {
    _fig->clear();
    plot::Axes& ax = _fig->add_axes();
    std::vector<double> xs(kSamples + 1);
    // Dividing by a double keeps the fractions: 0, 0.005, 0.01 and so on up to 1. Integer division
    // would give 0 for all but the last.
    for (int i = 0; i <= kSamples; ++i) xs[std::size_t(i)] = i / double(kSamples);

    bool any_data = false;
    for (const std::string& phase : _phases) {
        const auto [times, currents] = _read_table(_tables.at(phase));
        const Cycle cycle = normalize_cycle(texts(times), texts(currents));
        // A curve needs two points, so a phase with fewer is left out of the plot and the legend.
        if (cycle.frac.size() < 2) continue;
        ax.plot(xs, resample_phase(cycle.frac, cycle.cur, xs),
                {QColor(_phase_color(phase)), 1.6, QString::fromStdString(phase)});
        any_data = true;
    }
    ax.axhline(0.0, QColor("#aaaaaa"), 0.6);
    ax.set_xlabel(QString::fromUtf8("Cycle fraction (0\u20131 = one electrical period)"), 8);
    ax.set_ylabel(QStringLiteral("Current (A)"), 8);
    if (any_data)
        ax.legend(7);
    else
        ax.text_axes(0.5, 0.5, QStringLiteral("Enter at least 2 points per phase"), QColor("#888888"), 9);
    ax.grid(0.3);
    _fig->tight_layout();
    _fig->draw();
}

// Each phase is read once and used in two ways: the normalised cycle decides only whether the
// phase is usable, while the payload receives the numbers as typed. _payload is set after the last
// check, so a refused OK leaves the previous value and the dialog open.
void CurrentWaveformWizard::_on_accept() {
    Json payload = Json::object();
    bool valid_phase = false;
    for (const std::string& phase : _phases) {
        const auto [times, currents] = _read_table(_tables.at(phase));
        const Cycle cycle = normalize_cycle(texts(times), texts(currents));
        Json tf = Json::array(), cf = Json::array();
        for (std::size_t r = 0; r < times.size(); ++r) {
            // A row left blank is no point; a point is two finite numbers, never a guess.
            if (blank(times[r]) && blank(currents[r])) continue;
            // Rows are reported counting from 1, blank ones included: with row 2 blank, an error
            // in the next row is reported as row 3.
            if (const auto why = inputs::waveform_point_refusal(phase, r + 1, times[r], currents[r])) {
                QMessageBox::warning(this, QStringLiteral("Unreadable waveform point"), QString::fromStdString(*why));
                return;
            }
            // The dereference relies on the refusal check above having returned for any cell that
            // does not read as a number.
            tf.push_back(*_to_float(times[r]));
            cf.push_back(*_to_float(currents[r]));
        }
        // Only the points kept count towards the length, not the blank rows.
        if (const auto why = inputs::waveform_length_refusal(phase, tf.size())) {
            QMessageBox::warning(this, QStringLiteral("Waveform too long"), QString::fromStdString(*why));
            return;
        }
        // Every phase gets an entry; one with only blank rows gets two empty lists.
        payload[phase] = Json{{"time", std::move(tf)}, {"current", std::move(cf)}};
        if (cycle.frac.size() >= 2) valid_phase = true;
    }
    if (!valid_phase) {
        QMessageBox::warning(this, QStringLiteral("No usable waveform"),
                             QStringLiteral("Enter at least two valid (time, current) points for at least one phase, "
                                            "or cancel."));
        return;
    }
    _payload = std::move(payload);
    accept();
}

Json CurrentWaveformWizard::get_payload() const {
    // Before an accepted OK the optional is empty, and the caller gets an empty object rather than
    // null.
    return _payload && _payload->is_object() && !_payload->empty() ? *_payload : Json::object();
}

Json CurrentWaveformWizard::get_values() { return Json{{"CustomWaveform", serialize(get_payload())}}; }

}  // namespace waveform
