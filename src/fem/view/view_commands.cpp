// View and picture commands: zoom, density plot, bitmaps. They draw through
// fem/view/view.hpp, so bitmaps render in hidden sessions without a display.
#include "fem/interp/command.hpp"
#include "fem/io/fem_file.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/text/excerpt.hpp"
#include "fem/view/view.hpp"

namespace fem::interp {

namespace {
// The cast is unchecked and relies on the session's result really being a post::Solution.
post::Solution& solution(Session& s) { return static_cast<post::Solution&>(s.post()); }

// Corners may come in any order: (5, 5, 1, 1) becomes 1 to 5 both ways. A window flat in one
// direction is refused too, and the negated tests refuse NaN.
view::Box window(const Args& a) {
    double x0 = a.num(0), y0 = a.num(1), x1 = a.num(2), y1 = a.num(3);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) throw CommandError("empty zoom window");
    return {x0, y0, x1, y1};
}

void save(Session& s, const std::string& path, const view::Image& img) {
    if (path.empty()) throw CommandError("empty file name");
    io::write_file_atomically(s.resolve(path), view::encode_bmp(img));
}
}  // namespace

void register_view_commands() {
    register_command("mi_zoomnatural", "", [](Session& s, const Args&) {
        s.document();
        // No stored box means the natural extent, worked out afresh at each drawing, so it follows
        // later edits of the model.
        view::state(s).pre.reset();
        return std::string();
    });
    register_command("mi_zoom", "nnnn", [](Session& s, const Args& a) {
        s.document();
        view::state(s).pre = window(a);
        return std::string();
    });
    // Builds the handler for one factor, copied into the lambda because the handler runs after
    // preZoom has returned. Zooming starts from the stored box, or the natural one, and stores the
    // result, so two mi_zoomin calls show a quarter of the width.
    auto preZoom = [](double f) {
        return [f](Session& s, const Args&) {
            auto& v = view::state(s);
            v.pre = v.pre.value_or(view::natural_box(s.document())).zoomed(f);
            return std::string();
        };
    };
    register_command("mi_zoomin", "", preZoom(2));
    register_command("mi_zoomout", "", preZoom(0.5));
    register_command("mi_savebitmap", "t", [](Session& s, const Args& a) {
        model::Document& d = s.document();
        auto& v = view::state(s);
        // An empty Box makes render_model choose the natural extent.
        save(s, a.text(0), view::render_model(d, v.pre.value_or(view::Box{}), s.view_width, s.view_height));
        return std::string();
    });

    register_command("mo_zoomnatural", "", [](Session& s, const Args&) {
        solution(s);
        view::state(s).post.reset();
        return std::string();
    });
    register_command("mo_zoom", "nnnn", [](Session& s, const Args& a) {
        solution(s);
        view::state(s).post = window(a);
        return std::string();
    });
    register_command("mo_showdensityplot", "nnnnt", [](Session& s, const Args& a) {
        solution(s);
        // Filled apart from the session state and stored only after both checks, so a refused
        // command leaves the present plot as it was.
        view::DensityPlot dp;
        dp.shown = true;
        dp.legend = a.num(0) != 0;
        dp.grey = a.num(1) != 0;
        dp.upper = a.num(2);
        dp.lower = a.num(3);
        dp.type = a.text(4);
        if (!view::known_plot_type(dp.type)) throw CommandError("unknown plot type \"" + text::excerpt(dp.type) + "\"");
        // band_of divides by this difference; NaN bounds fail the test as well.
        if (!(dp.upper > dp.lower)) throw CommandError("upper bound must exceed the lower bound");
        view::state(s).density = dp;
        return std::string();
    });
    register_command("mo_hidedensityplot", "", [](Session& s, const Args&) {
        solution(s);
        view::state(s).density.shown = false;
        return std::string();
    });
    register_command("mo_savebitmap", "t", [](Session& s, const Args& a) {
        auto& sol = solution(s);
        // Going through state() drops a box or plot settings left from an earlier solution before
        // they are used.
        auto& v = view::state(s);
        save(s, a.text(0), view::render_solution(sol, v.post.value_or(view::Box{}), v.density, s.view_width, s.view_height));
        return std::string();
    });
}

}  // namespace fem::interp
