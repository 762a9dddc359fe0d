#pragma once
// NVH records for the window tests, made by the analysis itself from a field of two
// travelling stress waves, and the facade objects the tests read back.
#include <QApplication>
#include <QPushButton>
#include "app/plot/qcp.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "app/nvh/nvh_results_window.hpp"
#include "app/plot/bubbles.hpp"
#include "app/plot/colormaps.hpp"
#include "app/plot/figure.hpp"
#include "core/nvh/airgap_sampling.hpp"
#include "core/nvh/force_spectrum.hpp"

namespace nvhtest {

// 13 steps (12 after the repeated one) of 64 points: stress 1e5 + 2e4·cos(3ωt − 4θ) +
// 5e3·cos(ωt − 2θ) Pa.
inline Json spectrum_record(double rpm = 3000, int poles = 8) {
    constexpr double pi = std::numbers::pi;
    std::vector<std::vector<double>> br(13, std::vector<double>(64)), bt = br;
    for (int m = 0; m < 13; ++m)
        for (int n = 0; n < 64; ++n) {
            const double t = 2 * pi * (m % 12) / 12, a = 2 * pi * n / 64;
            const double p = 1e5 + 2e4 * std::cos(3 * t - 4 * a) + 5e3 * std::cos(t - 2 * a);
            br[m][n] = std::sqrt(2 * nvh::MU0 * p);
            bt[m][n] = 0.0;
        }
    return nvh::spectrum_from_rows(br, bt, rpm, poles);
}

inline QCustomPlot* plot_of(nvh::_Canvas* c) { return c->fig->canvas(); }

// The colour bars in the plot's layout: axes rects that name a colour table.
inline std::vector<QCPAxisRect*> colour_bars(QCustomPlot* p) {
    std::vector<QCPAxisRect*> out;
    for (QCPLayoutElement* e : p->plotLayout()->elements(true))
        if (auto* r = qobject_cast<QCPAxisRect*>(e); r && r->property(plot::kColormapProperty).isValid()) out.push_back(r);
    return out;
}

inline QString bar_label(QCPAxisRect* bar) { return bar->axis(QCPAxis::atRight)->label(); }

inline std::vector<QCPItemText*> texts(QCustomPlot* p) {
    std::vector<QCPItemText*> out;
    for (int i = 0; i < p->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(p->item(i))) out.push_back(t);
    return out;
}

inline std::vector<QString> button_texts(QWidget* w) {
    std::vector<QString> out;
    for (QPushButton* b : w->findChildren<QPushButton*>()) out.push_back(b->text());
    return out;
}

}  // namespace nvhtest
