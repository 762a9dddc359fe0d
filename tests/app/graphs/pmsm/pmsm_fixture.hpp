#pragma once
// The permanent-magnet graphs drawn on the real page from the golden results of
// tests/data/graphs/pmsm/, and what the facade's axes then hold.
#include <QImage>

#include "app/graphs/graphs_fixture.hpp"
#include "app/plot/annotation.hpp"
#include "app/plot/axes3d.hpp"
#include "app/plot/colorbar.hpp"
#include "app/plot/contours.hpp"
#include "core/infra/json/reader.hpp"

namespace gtest_graphs {

inline Json pmsm_golden(const std::string& name) {
    return infra::read_json(golden("pmsm/" + name), infra::JsonEncoding::Utf8);
}

class PmsmGraphs : public GraphsWindow {
protected:
    PmsmGraphs() { set_family("PMSM"); }
    // Writes `record` as the working folder's results file and loads it.
    void load(const Json& record) {
        put_pmsm(record.dump());
        console([&] { page->update_fields(Json(nullptr)); });
    }
    void load(const char* name) { load(pmsm_golden(name)); }
    const plot::Line& line(std::size_t i) const { return ax().all_lines().at(i); }
    QImage shot() const {
        page->canvas->fig.render();
        return page->canvas->fig.canvas()->toPixmap(0, 0, 1.0).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The 9 x 6 in figure as the export sees it, whatever the window's layout gave it.
    void full_size() {
        page->canvas->fig.canvas()->resize(900, 600);
        page->canvas->fig.canvas()->setViewport(QRect(0, 0, 900, 600));
    }
};

inline bool near_rgb(const QColor& c, int r, int g, int b, int tol = 1) {
    return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

inline std::string plot_color(const QColor& c) {
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

}  // namespace gtest_graphs
