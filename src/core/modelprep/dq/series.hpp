#pragma once
// What the d-q inductance routines share: reading one phase's series out of a run's
// results and the plain parts of their records.
#include <cstddef>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/modelprep/dq/trajectory.hpp"

namespace modelprep::dq {

// m[phase]; std::out_of_range "no <what> for phase '<phase>'" when m lacks it.
const std::vector<double>& phase_series(const PhaseSeries& m, const std::string& phase, const char* what);

// v[k]; std::out_of_range "phase '<phase>' has <size> <noun>, step <k> is missing" past
// the end.
double step_value(const std::vector<double>& v, std::size_t k, const std::string& phase, const char* noun);

// {"error": text, "type": type}.
Json error_record(const std::string& text, const std::string& type);

// The entries as numbers, as they are.
Json plain_list(const std::vector<double>& a);

}  // namespace modelprep::dq
