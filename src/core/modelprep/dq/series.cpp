/*
 * Checks map and index access for the d-q code, turning a missing phase or short series into an
 * out_of_range whose text names the phase, and builds the small JSON pieces its records share.
 */
#include "core/modelprep/dq/series.hpp"
#include "fem/text/excerpt.hpp"

#include <stdexcept>

namespace modelprep::dq {

// The returned reference points into m, so it lasts only as long as that map entry.
const std::vector<double>& phase_series(const PhaseSeries& m, const std::string& phase, const char* what) {
    auto it = m.find(phase);
    if (it == m.end()) throw std::out_of_range(std::string("no ") + what + " for phase '" + fem::text::excerpt(phase) + "'");
    return it->second;
}

double step_value(const std::vector<double>& v, std::size_t k, const std::string& phase, const char* noun) {
    // Steps count from zero: three values serve k = 0 to 2.
    if (k >= v.size())
        throw std::out_of_range("phase '" + fem::text::excerpt(phase) + "' has " + std::to_string(v.size()) + " " + noun + ", step " +
                                std::to_string(k) + " is missing");
    return v[k];
}

Json error_record(const std::string& text, const std::string& type) {
    Json r = Json::object();
    r["error"] = text;
    r["type"] = type;
    return r;
}

Json plain_list(const std::vector<double>& a) {
    Json out = Json::array();
    for (double v : a) out.push_back(v);
    return out;
}

}  // namespace modelprep::dq
