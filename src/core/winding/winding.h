#pragma once
// The winding placements: temp_rotor.FEM in, temp_wdg.FEM out, on the calling thread's
// solver connection. Each returns the warnings about coil sides that carry no current of
// their own (empty when every coil side got its own label); every failure throws and
// leaves temp_wdg.FEM as it was.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace winding {

enum class Rotor { Inner, Outer };

std::vector<std::string> single_layer(const Json& all_data, Rotor rotor);
std::vector<std::string> double_layer(const Json& all_data, Rotor rotor);
std::vector<std::string> custom_layer(const Json& all_data, Rotor rotor);

inline std::vector<std::string> Drw_Wdg_SL_IR(const Json& d) { return single_layer(d, Rotor::Inner); }
inline std::vector<std::string> Drw_Wdg_SL_OR(const Json& d) { return single_layer(d, Rotor::Outer); }
inline std::vector<std::string> Drw_Wdg_DL_IR(const Json& d) { return double_layer(d, Rotor::Inner); }
inline std::vector<std::string> Drw_Wdg_DL_OR(const Json& d) { return double_layer(d, Rotor::Outer); }
inline std::vector<std::string> Drw_Wdg_CW_IR(const Json& d) { return custom_layer(d, Rotor::Inner); }
inline std::vector<std::string> Drw_Wdg_CW_OR(const Json& d) { return custom_layer(d, Rotor::Outer); }

}  // namespace winding
