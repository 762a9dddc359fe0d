// The d- and q-axis inductance over rotor position, at no load and on load, in mH.
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/dq/trajectory.hpp"
#include "core/pmsm/switches.hpp"

namespace graphs::pmsm {

namespace {

// What differs between the two graphs. It is filled by position in the functions at the end, so a
// change in field order must be carried over there. on_load also selects the angle source, the
// undefined check, the labels and the title.
struct Twin {
    bool on_load;
    const char* section_name;
    QString missing;
    QString first_line;
    QString hint;
    std::string default_type;
};

// Missing and null both become an empty text, which callers read as "not given". A value that is
// not a string is written out in plain form, so an error stored as a number or map still shows up.
std::string text_of(const Json* v) {
    if (!v || v->is_null()) return {};
    return v->is_string() ? v->get<std::string>() : infra::plain_form(*v);
}

// Reads one inductance list and converts henry to millihenry, so 0.0032 becomes 3.2. An empty list
// is let through; one with entries must have n of them, and `against` names the angle list it is
// compared with.
std::vector<double> millihenry(const Json& entry, const char* key, std::size_t n, const std::string& against) {
    std::vector<double> v = number_list(member(&entry, key), key);
    if (!v.empty()) expect_length(v, n, key, against);
    for (double& x : v) x *= 1000.0;
    return v;
}

bool any_finite(const std::vector<double>& v) {
    for (double x : v)
        if (std::isfinite(x)) return true;
    return false;
}

// Builds the legend text: an average of 0.00315 H gives "Ld  (avg 3.150 mH)". Without a finite
// average the on-load graph shows the undefined text and the no-load graph the bare axis name.
QString axis_label(const char* axis, const Json* avg, bool on_load, const char* undefined) {
    const double value = avg && !avg->is_null() ? cell_value(*avg, std::string(axis) + "_avg_H") : NAN;
    if (std::isfinite(value)) return qs(std::string(axis) + "  (avg " + infra::format_fixed(value * 1000.0, 3) + " mH)");
    return on_load ? QString::fromUtf8(undefined) : QString::fromUtf8(axis);
}

void inductance_plot(GraphsPage& page, const Json* s, const Twin& t) {
    if (!s || s->empty()) return page._show_placeholder(t.missing);
    const Json& section = as_section(s, t.section_name);
    const Json* raw = member(&section, "inductance");
    // Anything but a map is replaced by an empty one. A truthy value of another type is then
    // reported as malformed, while a null or falsy one falls through to the placeholder.
    const Json entry = raw && raw->is_object() ? *raw : Json::object();
    if (raw && !raw->is_null() && !raw->is_object() && ::pmsm::truthy(*raw))
        throw MalformedData("inductance is not a map");
    const Json* error = member(&entry, "error");
    const std::string error_text = text_of(error);
    // A recorded error takes the place of the hint, even when the entry also holds data.
    if (entry.empty() || !error_text.empty())
        return page._show_placeholder(t.first_line + QStringLiteral("\n") + (error_text.empty() ? t.hint : qs(error_text)));
    std::vector<double> x;
    // The no-load entry may carry angles of its own; without them, and on load in any case, the
    // section's list is used. `against` follows that choice, so a length error names the list
    // really compared.
    const std::vector<double> own = t.on_load ? std::vector<double>{} : number_list(member(&entry, "angles_degrees"), "inductance angles_degrees");
    const std::string against = own.empty() ? "angles_degrees" : "inductance angles_degrees";
    x = own.empty() ? number_list(member(&section, "angles_degrees"), "angles_degrees") : own;
    const Json* type = member(&entry, "type");
    const std::string method = type && !type->is_null() ? text_of(type) : t.default_type;
    const std::vector<double> ld = millihenry(entry, "Ld_H", x.size(), against);
    const std::vector<double> lq = millihenry(entry, "Lq_H", x.size(), against);
    // One finite value on either axis is enough to draw both curves. The check is for the on-load
    // graph, where a constant current leaves the incremental inductance undefined throughout.
    if (t.on_load && !any_finite(ld) && !any_finite(lq))
        return page._show_placeholder(qs(method + " inductance is undefined here.\n") +
                                      QStringLiteral("Incremental inductance needs a time-varying current (e.g. a custom "
                                                     "excitation waveform); it is undefined for a constant MTPA/0\u00b0 "
                                                     "operating point."));
    // These strings need names of their own because axis_label receives raw pointers into them,
    // which must stay valid during the calls below.
    const std::string ld_none = std::string("Ld  ") + modelprep::dq::kLdUndefined;
    const std::string lq_none = std::string("Lq  ") + modelprep::dq::kLqUndefined;
    const QString ld_label = axis_label("Ld", member(&entry, "Ld_avg_H"), t.on_load, ld_none.c_str());
    const QString lq_label = axis_label("Lq", member(&entry, "Lq_avg_H"), t.on_load, lq_none.c_str());
    // The canvas is cleared after the reading and checking, so a placeholder or an exception above
    // leaves its figure untouched.
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.plot(x, ld, curve(QColor("#d62728"), ld_label));
    ax.plot(x, lq, curve(QColor("#1f77b4"), lq_label));
    ax.set_xlabel(kRotorPosition, kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Inductance (mH)"), kAxisLabelPt);
    const QString title = t.on_load ? qs(method) + QString::fromUtf8(" d/q Inductance \u2013 On Load")
                                    : qs("No-Load d/q Inductance (" + method + ")");
    finish(page, ax, title);
}

}  // namespace

// The last field is used when the results name no type; the title then reads "No-Load d/q
// Inductance (Incremental (perturbation))".
void _plot_inductance_no_load(GraphsPage& page) {
    inductance_plot(page, page._get_bemf(),
                    {false, "back_emf", QStringLiteral("No Back-EMF results loaded."),
                     QStringLiteral("No no-load inductance data."),
                     QStringLiteral("Enable 'Calculate Incremental Inductance (perturbation)' under Back EMF on the "
                                    "Simulation page and re-run."),
                     "Incremental (perturbation)"});
}

// With no type in the results the title starts with "Apparent", and the same word opens the
// message about undefined inductance.
void _plot_inductance_on_load(GraphsPage& page) {
    inductance_plot(page, page._get_torque(),
                    {true, "torque_ripple", QStringLiteral("No Torque-Ripple results loaded."),
                     QStringLiteral("No inductance data."),
                     QStringLiteral("Enable 'Calculate d/q Inductance' on the Simulation page and re-run the "
                                    "torque-ripple simulation."),
                     "Apparent"});
}

}  // namespace graphs::pmsm
