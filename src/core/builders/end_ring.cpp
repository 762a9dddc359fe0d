/*
 * Works in stages: three dimensions are read from the record, checked for sign, the bar material's
 * conductivity is looked up by name, and only then is resistivity times length over area computed.
 * A stage that fails prints its own message and returns no value, so the order of the checks
 * decides which message appears. Nothing is kept between calls; the material library is asked for
 * again on each lookup.
 */
#include "core/builders/end_ring.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "core/builders/field_numbers.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/library.hpp"

namespace builders {
namespace {

// A number as it is, a decimal text read strictly; anything else, zero and false
// included (they count as an empty entry), does not convert.
std::optional<double> as_real(const Json& v) {
    if (v.is_boolean()) {
        if (!v.get<bool>()) return std::nullopt;
        return 1.0;
    }
    if (v.is_number()) {
        const double x = v.get<double>();
        // A numeric zero ends here as an empty entry, while the text "0" goes through
        // read_real_text and comes back as 0.0.
        if (x == 0.0 || !std::isfinite(x)) return std::nullopt;
        return x;
    }
    if (v.is_string()) return read_real_text(v.get<std::string>());
    return std::nullopt;
}

std::optional<double> member_real(const Json& data, const char* key) {
    if (!data.is_object()) return std::nullopt;
    auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    return as_real(*it);
}

std::optional<double> conductivity_of(const std::string& name) {
    // The library stays in a local for the whole search because the iterators below point into it.
    const Json lib = materials::load_material_lib();
    if (!lib.is_object()) return std::nullopt;
    auto list = lib.find("winding");
    if (list == lib.end() || !list->is_array()) return std::nullopt;
    for (const Json& rec : *list) {
        if (!rec.is_object()) continue;
        auto n = rec.find("name");
        // The first record with a matching name decides. If its conductivity is absent or
        // unreadable the search ends there, and a later record of the same name is not tried.
        if (n == rec.end() || !n->is_string() || n->get<std::string>() != name) continue;
        auto c = rec.find("conductivity");
        if (c == rec.end()) return std::nullopt;
        if (c->is_number() && !c->is_boolean()) {
            const double x = c->get<double>();
            // Unlike as_real, this lets zero and negative numbers through; the caller refuses
            // them.
            return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
        }
        if (c->is_string()) return read_real_text(c->get<std::string>());
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> calc_end_ring_resistance(const Json& data) {
    const auto h = member_real(data, "EndRingHeight");
    const auto t = member_real(data, "EndRingThickness");
    const auto d = member_real(data, "RotorID");
    if (!h || !t || !d) {
        infra::print_line("[Page2] EndRing resistance: missing/invalid geometry inputs — skipping");
        return std::nullopt;
    }
    // A zero arrives here only from text such as "0", since as_real has already turned a numeric 0
    // into a missing value. These checks also keep the area out of zero before it divides.
    if (*h <= 0 || *t <= 0 || *d <= 0) {
        infra::print_line("[Page2] EndRing resistance: zero/negative geometry value — skipping");
        return std::nullopt;
    }
    std::string bar;
    if (data.is_object()) {
        auto it = data.find("RotorBar");
        if (it != data.end() && it->is_string()) bar = it->get<std::string>();
    }
    if (bar.empty()) {
        infra::print_line("[Page2] EndRing resistance: no RotorBar material selected — skipping");
        return std::nullopt;
    }
    const auto sigma = conductivity_of(bar);
    if (!sigma || *sigma <= 0) {
        infra::print_line("[Page2] EndRing resistance: conductivity not found for '" + bar +
                          "' — skipping");
        return std::nullopt;
    }
    // Everything is brought to SI units first: MS/m by 1e6, mm² by 1e-6, mm by 1e-3. With
    // conductivity 58, a 10 by 5 mm section and diameter 100, rho is 1.724e-8, area 5e-5 and
    // length 0.3142, so one ring has about 1.083e-4 Ω and the pair 2.167e-4 Ω.
    const double rho = 1.0 / (*sigma * 1e6);
    const double area = (*h * *t) * 1e-6;
    const double length = (std::numbers::pi * *d) * 1e-3;
    const double r_one = (rho * length) / area;
    const double r_total = 2.0 * r_one;
    infra::print_line("[Page2] EndRing: ρ=" + infra::format_sci(rho, 4) + " Ω·m, A=" + infra::format_sci(area, 4) +
                      " m², L=" + infra::format_fixed(length, 4) + " m, R_one=" + infra::format_fixed(r_one, 6) +
                      " Ω, R_total=" + infra::format_fixed(r_total, 6) + " Ω");
    return r_total;
}

}  // namespace builders
