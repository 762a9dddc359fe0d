#pragma once
// The stator and rotor previews of the geometry page: which builder a configuration
// runs, which form keys feed which of its arguments, and the strict reading of the form
// texts. The builders are reached through PreviewBuilders, so a page can be handed
// recording stand-ins; by default it holds the real builders.
#include <functional>
#include <stdexcept>
#include <string>

#include "core/builders/rotor/rotor.hpp"
#include "core/infra/json/json.hpp"

namespace geom {

struct PreviewBuilders {
    using Material = const std::string&;
    using Stator = std::function<void(double NumSlots, double StatorOD, double StatorID, double Hs0, double Hs1,
                                      double Hs2, double Bs0, double Bs1, double Bs2, double R1, double R2,
                                      Material StatorSteel)>;
    using CeilingFanStator = std::function<void(
        double NumSlots, double StatorOD, double StatorID, double Hs0_m, double Hs1_m, double Hs2_m, double Bs0_m,
        double Bs1_m, double Bs2_m, double R1_m, double R2_m, double Hs0_a, double Hs1_a, double Hs2_a,
        double Bs0_a, double Bs1_a, double Bs2_a, double R1_a, double R2_a, double R3_a, Material StatorSteel)>;
    using SurfaceRotor = std::function<void(double NumPoles, double RotorOD, double RotorID, double MagThickness,
                                            double MagReduction, double Embrace, Material RotorSteel,
                                            Material Magnet)>;
    using FlatIpmRotor = std::function<void(double NumPoles, double RotorOD, double RotorID, double MagThickness,
                                            double MagWidth, double BridgeThickness, double WebThickness,
                                            double WebLength, double MagnetSepration, double MagnetPost,
                                            double MagnetCenterAngle, Material RotorSteel, Material Magnet)>;
    using VIpmRotor = std::function<void(int NumPoles, double RotorOD, double RotorID, int NumMagnetLayers,
                                         const builders::VLayer& L1, const builders::VLayer& L2,
                                         const builders::VLayer& L3, Material Magnet, Material RotorSteel)>;
    using SpokeRotor = std::function<void(double NumPoles, double RotorOD, double RotorID, double mag_ir,
                                          double mag_or, double th_mag_ir, double th_mag_or, double mag_ir2,
                                          double hol_pos, double hol_r, Material Magnet, Material RotorSteel)>;
    using OuterMagnetRotor = std::function<void(double NumPoles, double RotorOD, double RotorID,
                                                double MagThickness, double Embrace, double RotSteelDepth,
                                                Material Magnet, Material RotorSteel)>;
    using CageRotor = std::function<void(double NumSlots_r, double RotorOD, double RotorID, double Hs01_r,
                                         double Hs0_r, double Hs1_r, double Hs2_r, double Bs0, double Bs1_r,
                                         double Bs2_r, double R1, double R2, Material RotorBar,
                                         Material RotorSteel)>;

    // The real builders.
    PreviewBuilders();

    Stator Geo_Stator_IR;
    Stator Geo_Stator_OR;
    CeilingFanStator Geo_Stator_CF;
    SurfaceRotor Geo_Rotor_IR_SPM;
    FlatIpmRotor Geo_Rotor_IR_FlatIPM;
    VIpmRotor Geo_Rotor_IR_VIPM;
    SpokeRotor Geo_Rotor_IR_SpokePM;
    OuterMagnetRotor Geo_Rotor_OR_PMSM;
    CageRotor Geo_Rotor_IR_IM;
    CageRotor Geo_Rotor_OR_IM;
};

// A form text that the preview cannot use; its message names the field and the text.
class PreviewInputError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One way of running a preview for a configuration: the console line written before the
// arguments are read, the builder's name for the report of a failure, and the run itself,
// which reads every argument and checks the geometry (throwing PreviewInputError at the
// first text it cannot use, or with the check's refusal) before it calls the builder.
// A rotor's values carry the stator form's too, for the air gap.
struct PreviewRow {
    std::string console_line;
    std::string builder;
    std::function<void(const PreviewBuilders&, const Json& values)> run;
};

// The row a configuration takes, or null when none covers it (texts compared exactly).
const PreviewRow* stator_preview_row(const std::string& mot_family, const std::string& inner_outer,
                                     const std::string& motor_type);
const PreviewRow* rotor_preview_row(const std::string& mot_family, const std::string& inner_outer,
                                    const std::string& motor_type);

// The readings of one value of the preview map. A missing key counts as 0 (numbers); a
// present one must hold a finite decimal (real) or digits with an optional sign (whole).
double preview_real(const Json& values, const std::string& key);
long long preview_whole(const Json& values, const std::string& key);
// A material name, passed on unchanged; a missing key is refused, as no model can be
// given a material without a name.
std::string preview_material(const Json& values, const std::string& key);

}  // namespace geom
