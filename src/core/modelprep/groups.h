#pragma once
// Group numbers of the model conventions, shared by the builders and model preparation.
// The two side sets are turned as wholes, their groups selected in the order given.
#include <array>

namespace modelprep {

inline constexpr int GROUP_AIR = 0;                // air, the band and the boundary arcs
inline constexpr int GROUP_STATOR = 1;             // stator iron and stator-side gap air
inline constexpr int GROUP_ROTOR = 2;              // rotor iron and rotor-side air
inline constexpr int GROUP_WINDING = 11;           // coil sides
inline constexpr int GROUP_STATOR_SPARE = 12;      // turned with the stator; nothing is put in it
inline constexpr int GROUP_STATOR_OUTER_AIR = 13;  // outer air ring of an inner-rotor model
inline constexpr int GROUP_MAGNET = 21;            // magnets and parametric cage bars
inline constexpr int GROUP_ROTOR_BAR = 22;         // bars of a DXF rotor
inline constexpr int GROUP_ROTOR_OUTER_AIR = 23;   // outer air ring of an outer-rotor model

inline constexpr std::array<int, 4> ROTOR_SIDE_GROUPS = {GROUP_ROTOR, GROUP_MAGNET, GROUP_ROTOR_BAR,
                                                         GROUP_ROTOR_OUTER_AIR};
inline constexpr std::array<int, 4> STATOR_SIDE_GROUPS = {GROUP_STATOR, GROUP_WINDING, GROUP_STATOR_SPARE,
                                                          GROUP_STATOR_OUTER_AIR};

}  // namespace modelprep
