#pragma once
// Bertotti coefficients of a steel from the material library, with the M-19 fallback.
//
// The record is {kh, kc, n, density, lam_fill_factor}, all reals, for the loss density
// p = kh·f·B^n + kc·f²·B² in W/kg (f electrical frequency in Hz, B peak flux density in T).
// The library is read afresh at every call; the lookup itself never fails (the stop
// request is not an ordinary failure and passes through).
#include <string_view>

#include "core/infra/json/json.hpp"

namespace pmsm {

// A fresh copy of the M-19 record: kh 0.0275, kc 0.000183, n 1.83, 7650 kg/m³, fill 0.97.
Json m19_fallback_coeffs();

// The first `steel` entry whose stripped name equals the stripped all_data[material_key]
// (case counting) and that has kh, kc and n; else the M-19 record. `label` tags the lines.
Json _get_steel_coreloss_coeffs(const Json& all_data, std::string_view material_key, std::string_view label);

// The lookup for ("StatorSteel", "Stator").
Json _get_stator_coreloss_coeffs(const Json& all_data);

}  // namespace pmsm
