/*
 * Merges the force records of several slices into one by averaging their spectra and force maps.
 * combine_slices picks the usable records, copies the first and lets average_into overwrite the
 * averaged members in that copy. Errors thrown while averaging are caught there, and the untouched
 * first record is returned in place of the half-written copy.
 */
#include "core/nvh/combine_slices.hpp"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include "core/infra/num.hpp"
#include "core/infra/simlog.hpp"
#include "core/modelprep/readers.hpp"
#include "core/nvh/dominant.hpp"
#include "core/nvh/nd_array.hpp"

namespace nvh {

namespace {

bool truthy(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    if (v->is_string()) return !v->get_ref<const std::string&>().empty();
    if (v->is_array() || v->is_object()) return !v->empty();
    return true;
}

// An "error" member that is null or empty does not rule a slice out, but a missing or empty
// "magnitude_Pa" does.
bool usable(const Json& slice) {
    return slice.is_object() && !truthy(modelprep::find_member(slice, "error")) &&
           truthy(modelprep::find_member(slice, "magnitude_Pa"));
}

NdArray finite_array(const Json& v, const char* what) {
    NdArray a = to_nd_array(v, what);
    for (const double x : a.values)
        if (!std::isfinite(x)) throw std::invalid_argument(std::string(what) + " holds a value that is not finite");
    return a;
}

// The element-wise mean when every array has the first one's shape.
bool mean_of(const std::vector<NdArray>& arrays, NdArray& mean) {
    // Shapes are compared before `mean` is touched, so a false result leaves it as it was.
    // `arrays` must not be empty, since front() is read.
    for (const NdArray& a : arrays)
        if (a.shape != arrays.front().shape) return false;
    mean.shape = arrays.front().shape;
    mean.values.assign(arrays.front().values.size(), 0.0);
    for (const NdArray& a : arrays)
        for (std::size_t i = 0; i < a.values.size(); ++i) mean.values[i] += a.values[i];
    for (double& x : mean.values) x /= static_cast<double>(arrays.size());
    return true;
}

// Needs at least one record in `valid`. If the spectra differ in shape, the first slice's spectrum
// and ranking both stay, so the two still belong together. After averaging, the ranking is redone
// because the strongest waves of the mean need not be those of the first slice.
void average_into(Json& combined, const std::vector<const Json*>& valid) {
    std::vector<NdArray> spectra;
    for (const Json* s : valid) spectra.push_back(finite_array(s->at("magnitude_Pa"), "magnitude_Pa"));
    NdArray mean;
    if (mean_of(spectra, mean)) {
        combined["magnitude_Pa"] = nested_lists(mean.shape, mean.values);
        const Json* f = modelprep::find_member(combined, "f_elec_Hz");
        const Json* p = modelprep::find_member(combined, "num_poles");
        const double f_elec = f ? num::to_real(*f) : 0.0;
        const std::int64_t num_poles = p ? modelprep::to_integer(*p) : 4;
        if (mean.shape.size() != 2)
            throw std::invalid_argument("the averaged spectrum has shape " + shape_text(mean.shape) + ", not two axes");
        combined["dominant"] = rank_dominant(mean.values, mean.shape[0], mean.shape[1], f_elec, num_poles);
    }
    std::vector<NdArray> maps;
    // Slices without a map are left out, so the map's mean may cover fewer slices than
    // "num_slices_combined" tells.
    for (const Json* s : valid)
        if (truthy(modelprep::find_member(*s, "force_map_kPa")))
            maps.push_back(finite_array(s->at("force_map_kPa"), "force_map_kPa"));
    if (!maps.empty() && mean_of(maps, mean)) combined["force_map_kPa"] = nested_lists(mean.shape, mean.values);
}

}  // namespace

Json combine_slices(const Json& nvh_list) {
    if (nvh_list.is_null()) return Json::object();
    if (!nvh_list.is_array()) throw std::invalid_argument("combine_slices takes a list of slice results");
    std::vector<const Json*> valid;
    for (const Json& slice : nvh_list)
        if (usable(slice)) valid.push_back(&slice);
    if (valid.empty()) return Json::object();
    if (valid.size() == 1) return *valid.front();

    Json combined = *valid.front();
    try {
        average_into(combined, valid);
        combined["num_slices_combined"] = static_cast<std::int64_t>(valid.size());
        return combined;
    } catch (const std::exception& e) {
        // A failing print is swallowed too, so the caller still gets the first record.
        try {
            simlog::_real_print({std::string("[NVH] combine_slices failed (") + e.what() + "); using first slice result"});
        } catch (...) {
        }
        return *valid.front();
    }
}

}  // namespace nvh
