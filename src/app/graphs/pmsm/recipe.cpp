/*
 * Turns JSON sections into checked lists and holds the steps that the plots share. The strict
 * readers throw MalformedData when a section has the wrong shape, and guarded turns that exception
 * into a placeholder and a log line. The canvas keeps its earlier drawing only if a plot reads all
 * its data before it clears the canvas, so that order matters in each plot. The slice overlays are
 * lenient instead: a slice that cannot be read is skipped and the main curves stay.
 */
#include "app/graphs/pmsm/recipe.hpp"

#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/log.hpp"
#include "fem/text/excerpt.hpp"

namespace graphs::pmsm {

// The pointer leads into the caller's JSON and is valid only as long as that is. A null map gives
// null, so lookups can be chained without a test between them. A key that holds JSON null still
// gives a pointer, which is why callers test is_null() as well.
const Json* member(const Json* map, const char* key) {
    if (!map || !map->is_object()) return nullptr;
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &*it;
}

const Json& as_section(const Json* section, const std::string& name) {
    if (!section || !section->is_object()) throw MalformedData(name + " is not a map");
    return *section;
}

PhaseSeries phase_series(const Json& section, const char* key, std::size_t n, const std::string& against) {
    PhaseSeries out;
    const Json* map = member(&section, key);
    // A missing or null map counts as no data; anything else that is not a map is an error.
    if (!map || map->is_null()) return out;
    if (!map->is_object()) throw MalformedData(std::string(key) + " is not a map of phases");
    for (auto it = map->begin(); it != map->end(); ++it) {
        // A phase's name reaches messages and the legend by its excerpt.
        const std::string phase = fem::text::excerpt(it.key());
        const std::string what = std::string(key) + "['" + phase + "']";
        std::vector<double> values = number_list(&it.value(), what);
        // An empty list is put to this check too, while series() lets one through.
        expect_length(values, n, what, against);
        out.emplace_back(phase, std::move(values));
    }
    return out;
}

std::vector<double> series(const Json& section, const char* key, std::size_t n, const std::string& against) {
    std::vector<double> v = number_list(member(&section, key), key);
    // The result has either n values or none, so callers must be ready for an empty list.
    if (!v.empty()) expect_length(v, n, key, against);
    return v;
}

QColor phase_color(const std::string& name, const std::vector<std::string>& names) {
    const auto& colors = GraphsPage::PHASE_COLORS();
    if (const auto it = colors.find(name); it != colors.end()) return QColor(it->second);
    // None of the fixed colours: the phases without one take these in turn.
    static const char* const kFurther[] = {"#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#aec7e8",
                                           "#ffbb78", "#98df8a", "#ff9896", "#c5b0d5", "#c49c94"};
    // Counts the phases before this one that have no fixed colour. With names {"Phase A", "U",
    // "V"} and only "Phase A" fixed, U gets k = 0 (#e377c2) and V gets k = 1 (#7f7f7f). The
    // remainder keeps the index inside the ten entries, so an eleventh such phase starts again at
    // the first.
    std::size_t k = 0;
    for (const std::string& other : names) {
        if (other == name) break;
        if (!colors.contains(other)) ++k;
    }
    return QColor(kFurther[k % std::size(kFurther)]);
}

plot::LineStyle curve(const QColor& color, const QString& label, double width) {
    plot::LineStyle s;
    s.color = color;
    s.width_pt = width;
    s.label = label;
    s.pick_pt = kPick;
    return s;
}

void zero_line(plot::Axes& ax) {
    plot::LineStyle s;
    s.color = Qt::black;
    s.width_pt = 0.8;
    s.style = QStringLiteral("--");
    ax.axhline(0.0, s);
}

namespace {

// Thin, faint, dotted, one legend entry for all of them.
plot::LineStyle overlay_style(const QColor& color, bool& labelled) {
    plot::LineStyle s;
    s.color = color;
    s.width_pt = 0.9;
    s.style = QStringLiteral(":");
    s.alpha = 0.5;
    // The caller keeps one flag for the whole overlay, so only the first curve carries the label.
    // Ask for a style only when the curve will be drawn, or a skipped curve uses up the legend
    // entry.
    if (!labelled) s.label = QStringLiteral("skew slices");
    labelled = true;
    return s;
}

// A slice's list, or empty when it is no list of numbers.
std::vector<double> slice_list(const Json* v) {
    try {
        return number_list(v, "slice");
    } catch (const MalformedData&) {
        // A malformed slice costs only itself, as the exception would otherwise reach guarded and
        // replace the whole plot.
        return {};
    }
}

const Json* slices_of(const Json& data) {
    const Json* slices = member(&data, "slices");
    // A missing, non-list or empty value becomes null, so the overlays need a single test.
    return slices && slices->is_array() && !slices->empty() ? slices : nullptr;
}

}  // namespace

void _overlay_phase_slices(plot::Axes& ax, const Json& data, const std::string& series_key) {
    const Json* slices = slices_of(data);
    if (!slices) return;
    bool labelled = false;
    for (const Json& slice : *slices) {
        const std::vector<double> x = slice_list(member(&slice, "angles_degrees"));
        const Json* map = member(&slice, series_key.c_str());
        if (!map || !map->is_object()) continue;
        std::vector<std::string> names;
        // phase_color places a phase by its position in this list. Each slice builds its own, so
        // the further colours depend on which phases that slice holds.
        for (auto it = map->begin(); it != map->end(); ++it) names.push_back(it.key());
        for (auto it = map->begin(); it != map->end(); ++it) {
            const std::vector<double> y = slice_list(&it.value());
            // Without angles, or with a different number of values, there are no pairs to draw;
            // the other phases of the slice are still tried.
            if (x.empty() || y.empty() || x.size() != y.size()) continue;
            ax.plot(x, y, overlay_style(phase_color(it.key(), names), labelled));
        }
    }
}

void _overlay_torque_slices(plot::Axes& ax, const Json& data, const QColor& color) {
    const Json* slices = slices_of(data);
    if (!slices) return;
    bool labelled = false;
    for (const Json& slice : *slices) {
        const std::vector<double> x = slice_list(member(&slice, "angles_degrees"));
        const std::vector<double> y = slice_list(member(&slice, "torque_Nm"));
        if (x.empty() || y.empty() || x.size() != y.size()) continue;
        ax.plot(x, y, overlay_style(color, labelled));
    }
}

void finish(GraphsPage& page, plot::Axes& ax, const QString& title) {
    ax.set_title(title, kTitlePt, true);
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    page._show_canvas();
    page.canvas->redraw();
}

// Only MalformedData is caught; any other exception passes on to the caller.
void guarded(GraphsPage& page, const std::string& key, const std::function<void()>& draw) {
    try {
        draw();
    } catch (const MalformedData& e) {
        page._show_placeholder(QStringLiteral("Malformed data in the results file.\n\n") + QString::fromStdString(e.what()));
        infra::print_line("[Page6] " + key + ": malformed data: " + e.what());
    }
}

}  // namespace graphs::pmsm
