#pragma once
// A table of whole motors over the range of what the builders accept, made by rule: a
// seeded generator draws every dimension from a range scaled to the machine and keeps what
// the geometry checks accept. The table spans 12 to 72 slots, slot bodies with parallel,
// widening and narrowing sides, flat shoulders (Hs1 = 0) and wedges, fillets of 0 to 3 mm
// where the slot holds them, every rotor the builders draw (surface magnets, inset magnets
// in an outer rotor, flat, V and two- or three-layer V magnets, spokes, a cage) and the
// single-layer, double-layer and custom winding layouts, with balanced three-phase coil
// tables for the slot and pole counts drawn.
//
// Each motor carries the project data its builders, winding placement and model
// preparation read, and the smallest dimension it was drawn with: the smallest of the
// lengths given to the builders (openings, necks, wedges, fillets, bridges, webs, posts,
// separations, magnet thicknesses), the gaps they leave between neighbouring parts
// (between magnets, a pocket's end, the steel between two V layers or a hole and a spoke),
// the coils' clearance and the thickness of the rings beside the air-gap band.
//
// Used by the tests and the benchmarks alike: no test framework here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/check/geometry_check.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "core/winding/winding.h"
#include "support/motor_table_kinds.hpp"
#include "support/muted_cout.hpp"
#include "support/motor_table_rotors.hpp"
#include "support/motor_table_stator.hpp"
#include "support/motor_table_windings.hpp"

namespace test_support {

// The seed of the table the mesher's rules were developed on (the tests' table), and of one
// held out from that work, on which they are judged too.
constexpr std::uint64_t kTableSeed = 20240611;
constexpr std::uint64_t kHeldOutTableSeed = 7;

namespace motor_table_detail {

// The motor's slot count steps through the list with its index i; its pole count comes from
// what its layout can wind there with its rotor.
inline void slots_and_poles(Random& rnd, TableMotor& m, int i) {
    const int slot_counts[] = {12, 18, 24, 30, 36, 42, 48, 54, 60, 72};
    const bool cage = m.rotor == TableRotor::Cage;
    int p_lo = 2, p_hi = 16;
    switch (m.rotor) {
        case TableRotor::Surface: p_lo = 2, p_hi = 16; break;
        case TableRotor::Inset: p_lo = 4, p_hi = 20; break;
        case TableRotor::Flat: p_lo = 4, p_hi = 12; break;
        case TableRotor::V: p_lo = 4, p_hi = 10; break;
        case TableRotor::MultiV: p_lo = 4, p_hi = 8; break;
        case TableRotor::Spoke: p_lo = 6, p_hi = 16; break;
        case TableRotor::Cage: p_lo = 2, p_hi = 8; break;
    }
    std::vector<int> poles;
    for (int k = 0; k < 10 && poles.empty(); ++k) {
        m.slots = slot_counts[(3 * i + k) % 10];
        poles = pole_choices(m.slots, cage && m.layout != TableLayout::Single ? TableLayout::Single : m.layout,
                             p_lo, p_hi);
    }
    if (poles.empty()) throw std::runtime_error("no pole count for motor " + std::to_string(i));
    m.poles = poles[rnd.index(poles.size())];
}

// The motor's winding of `turns` a coil, its name (from its index i) and its smallest
// feature, from its drawn values `d` and features `f`.
inline void finish_motor(TableMotor& m, Json d, const Features& f, int turns, int i) {
    const bool cage = m.rotor == TableRotor::Cage;
    const bool single = m.layout == TableLayout::Single || (cage && m.layout != TableLayout::Double);
    d["WindingTable"] = single ? single_layer_table(m.slots, m.poles, turns) : double_layer_table(m.slots, m.poles, turns);
    d["num_layers"] = m.layout == TableLayout::Single ? "Single Layer"
                      : m.layout == TableLayout::Double ? "Double Layer"
                                                        : "Custom";
    m.data = d;
    m.smallest_feature = 1e300;
    for (const auto& [name, v] : f.list)
        if (v < m.smallest_feature) m.smallest_feature = v, m.smallest_name = name;
    std::ostringstream name;
    name << (i < 10 ? "0" : "") << i << " " << rotor_name(m.rotor) << " " << m.slots << "s" << m.poles << "p "
         << layout_name(m.layout);
    m.name = name.str();
}

}  // namespace motor_table_detail

// `count` motors from `seed`: the rotors in turn, each with the three layouts in turn.
inline std::vector<TableMotor> motor_table(std::uint64_t seed = kTableSeed, int count = 35) {
    using namespace motor_table_detail;
    Random rnd(seed);
    std::vector<TableMotor> table;
    for (int i = 0; i < count; ++i) {
        TableMotor m;
        m.rotor = kTableRotors[i % 7];
        m.layout = static_cast<TableLayout>((i / 7) % 3);
        m.outer = m.rotor == TableRotor::Inset;
        const bool cage = m.rotor == TableRotor::Cage;
        slots_and_poles(rnd, m, i);

        // Fillet targets spread over 0 to 3 mm along the table, some exactly 0.
        const double r1_target = i % 5 == 0 ? 0 : 3 * std::fmod(0.1 + 0.618034 * i, 1.0);
        const double r2_target = i % 4 == 1 ? 0 : 3 * std::fmod(0.5 + 0.381966 * i, 1.0);
        Features f;
        Json d;
        Stator s;
        bool done = false;
        for (int attempt = 0; attempt < 300 && !done; ++attempt) {
            s = draw_stator(rnd, m.slots, m.outer, cage, i % 3, i % 2 == 0, r1_target, r2_target);
            f = Features{};
            stator_features(s, f);
            d = stator_values(s);
            const double D = m.outer ? s.od : s.id;
            const double g = rnd.uniform(0.3, 0.7) + 0.003 * D;
            f.add("a third of the air gap", g / 3);
            d["NumPoles"] = m.poles;
            d["Corelength"] = std::round(rnd.uniform(0.3, 1.0) * D);
            d["Inner_Outer"] = m.outer ? "Outer Rotor" : "Inner Rotor";
            d["InnerOuter"] = d["Inner_Outer"];
            d["Mot_Family"] = cage ? "Three phase Induction motor" : "PMSM";
            d["StatorSteel"] = "M-19 Steel";
            d["RotorSteel"] = "M-19 Steel";
            d["Magnet"] = "N42";
            d["Winding"] = "Copper";
            const double P = m.poles;
            if (m.outer) {
                if (!draw_inset_rotor(rnd, d, f, s.od, g, P)) continue;
            } else {
                const double rod = s.id - 2 * g;
                d["RotorOD"] = rod;
                bool fits = false;
                switch (m.rotor) {
                    case TableRotor::Surface: fits = draw_surface_rotor(rnd, d, f, rod, P); break;
                    case TableRotor::Flat: fits = draw_flat_rotor(rnd, d, f, rod, P); break;
                    case TableRotor::V:
                    case TableRotor::MultiV: fits = draw_v_rotor(rnd, m, i, d, f, rod, P); break;
                    case TableRotor::Spoke: fits = draw_spoke_rotor(rnd, d, f, rod, P); break;
                    case TableRotor::Cage: fits = draw_cage_rotor(rnd, m.slots, d, f, rod); break;
                    case TableRotor::Inset: break;
                }
                if (!fits) continue;
            }
            done = !builders::check_model_geometry(d);
        }
        if (!done) throw std::runtime_error("no rotor fits motor " + std::to_string(i));

        const int turns = 6 + static_cast<int>(rnd.uniform(0, 30));
        finish_motor(m, d, f, turns, i);
        table.push_back(std::move(m));
    }
    return table;
}

namespace motor_table_detail {

using Mute = MutedCout;

}  // namespace motor_table_detail

// Draws the motor into the current folder: temp_stator.FEM, temp_rotor.FEM and the
// assembled temp_wdg.FEM. The connection is closed afterwards, also on an error.
inline void draw_table_motor(const TableMotor& m) {
    motor_table_detail::Mute mute;
    const auto f = [&](const char* key) { return m.num(key); };
    const std::string steel = "M-19 Steel", magnet = "N42";
    try {
        femm::openfemm(1);
        if (m.outer)
            builders::Geo_Stator_OR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                    f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
        else
            builders::Geo_Stator_IR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                    f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
        const double P = m.poles;
        switch (m.rotor) {
            case TableRotor::Surface:
                builders::Geo_Rotor_IR_SPM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("MagReduction"),
                                           f("Embrace"), steel, magnet);
                break;
            case TableRotor::Inset:
                builders::Geo_Rotor_OR_PMSM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("Embrace"),
                                            f("RotSteelDepth"), magnet, steel);
                break;
            case TableRotor::Flat:
                builders::Geo_Rotor_IR_FlatIPM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("MagWidth"),
                                               f("BridgeThickness"), f("WebThickness"), f("WebLength"),
                                               f("MagnetSeperation"), f("MagnetPost"), f("MagnetCenterAngle"), steel,
                                               magnet);
                break;
            case TableRotor::V:
            case TableRotor::MultiV:
                builders::Geo_Rotor_IR_VIPM(m.poles, f("RotorOD"), f("RotorID"), m.layer_count, m.layers[0],
                                            m.layers[1], m.layers[2], magnet, steel);
                break;
            case TableRotor::Spoke:
                builders::Geo_Rotor_IR_SpokePM(P, f("RotorOD"), f("RotorID"), f("mag_ir"), f("mag_or"), f("th_mag_ir"),
                                               f("th_mag_or"), f("mag_ir2"), m.data.value("hol_pos", 0.0),
                                               m.data.value("hol_r", 0.0), magnet, steel);
                break;
            case TableRotor::Cage:
                builders::Geo_Rotor_IR_IM(f("NumSlots_r"), f("RotorOD"), f("RotorID"), f("Hs01_r"), f("Hs0_r"),
                                          f("Hs1_r"), f("Hs2_r"), f("Bs0_r"), f("Bs1_r"), f("Bs2_r"), f("R1_r"),
                                          f("R2_r"), "Aluminium", steel);
                break;
        }
        const winding::Rotor side = m.outer ? winding::Rotor::Outer : winding::Rotor::Inner;
        if (m.layout == TableLayout::Single)
            winding::single_layer(m.data, side);
        else if (m.layout == TableLayout::Double)
            winding::double_layer(m.data, side);
        else
            winding::custom_layer(m.data, side);
    } catch (...) {
        if (femm::default_client().is_open()) femm::closefemm();
        throw;
    }
    femm::closefemm();
}

}  // namespace test_support
