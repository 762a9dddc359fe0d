#include "app/materials/material_text.hpp"

#include <atomic>
#include <cmath>

#include "core/infra/text_form.hpp"
#include "core/materials/bh.hpp"

namespace material_text {

std::optional<double> finite_number(const QString& text) {
    const std::optional<double> v = materials::parse_number_text(text.toStdString());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

QString general(double value, int digits) { return QString::asprintf("%.*g", digits, value); }

QString value_text(const Json& value) { return QString::fromStdString(infra::plain_form(value)); }

}  // namespace material_text

namespace {
std::atomic<bool> g_plotting{true};
}

bool plotting_available() { return g_plotting.load(); }
void set_plotting_available_for_tests(bool available) { g_plotting.store(available); }
