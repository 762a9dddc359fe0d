#pragma once
// Sweeps of the parametric geometry forms by rule. Each kind of stator and rotor the
// builders draw has drawable designs; each field of a design is moved on its own through
// values found from the geometry checks themselves (where the check's answer turns, found by
// halving, and a little inside that edge), zero and multiples of the design's value, and
// whole designs are drawn at random over wide ranges. Every set of values the checks pass is
// drawn by the builders and meshed as the studies mesh ("Medium"); a drawing fails when a
// builder throws, a region holds two labels, a label lies in no region, the drawing leaves a
// region unlabelled that the design has no reason to leave so (beyond the air gap and
// closed slots, which the winding fills), or the mesher refuses it.
//
// Used by the tests: no test framework here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/builders/check/geometry_check.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/json.hpp"
#include "fem/io/fem_file.hpp"
#include "fem/mesh/mesh.hpp"
#include "fem/solve/analyze.hpp"
#include "support/motor_table_rotors.hpp"
#include "support/region_audit.hpp"

namespace test_support::sweep {

struct Kind {
    std::string name;
    Json design;                      // numbers; the stator's keys beside a rotor's
    std::vector<std::string> fields;  // the keys swept
    builders::GeometryCheck check;
    bool rotor = true;   // draws onto a stator (built from the design's stator keys first)
    bool outer = false;  // an outer-rotor stator (slots open outwards)
    bool fan = false;    // the ceiling-fan stator
};

inline double num(const Json& d, const std::string& key) { return d.contains(key) ? d.at(key).get<double>() : 0.0; }

// Fields whose values are counts, stepped through lists in place of halving.
inline bool is_count(const std::string& key) { return key == "NumSlots" || key == "NumPoles"; }

inline std::string v_key(const char* p, int n) { return std::string(p) + " (Layer " + std::to_string(n) + ")"; }
inline const char* const kVParts[] = {"Magnet V angle", "Mag centre angle", "Bridge Length",
                                      "Web Length",     "Web Thickness",    "Magnet Length",
                                      "Magnet Thickness", "Magnet Separation", "Magnet Post"};

inline builders::VLayer v_layer(const Json& d, int n) {
    const auto f = [&](const char* p) { return num(d, v_key(p, n)); };
    return {f("Magnet V angle"), f("Mag centre angle"), f("Bridge Length"),     f("Web Length"), f("Web Thickness"),
            f("Magnet Length"),  f("Magnet Thickness"), f("Magnet Separation"), f("Magnet Post")};
}

inline void put_v_layer(Json& d, int n, const builders::VLayer& L) {
    const double v[] = {L.MagVAngle,   L.MagCAngle,    L.BridgeLength,  L.WebLength, L.WebThickness,
                        L.MagLength,   L.MagThickness, L.MagSeparation, L.MagPost};
    for (int k = 0; k < 9; ++k) d[v_key(kVParts[k], n)] = v[k];
}

// The stators the rotors are drawn on, and the kinds' designs.
inline Json stator_ir() {
    return Json{{"NumSlots", 36}, {"StatorOD", 150}, {"StatorID", 102}, {"Hs0", 0.5}, {"Hs1", 1}, {"Hs2", 12},
                {"Bs0", 2.5},     {"Bs1", 3.5},      {"Bs2", 5},        {"R1", 1},    {"R2", 0.5}};
}
inline Json stator_or() {
    return Json{{"NumSlots", 12}, {"StatorOD", 96}, {"StatorID", 40}, {"Hs0", 1}, {"Hs1", 2}, {"Hs2", 15},
                {"Bs0", 3},       {"Bs1", 8},       {"Bs2", 6},       {"R1", 0},  {"R2", 0}};
}
inline Json stator_cf() {
    return Json{{"NumSlots", 12}, {"StatorOD", 90}, {"StatorID", 30}, {"Hs0_m", 0.5}, {"Hs1_m", 1},  {"Hs2_m", 14},
                {"Bs0_m", 2},     {"Bs1_m", 4},     {"Bs2_m", 6},     {"R1_m", 1},    {"R2_m", 0.5}, {"Hs0_a", 0.5},
                {"Hs1_a", 1},     {"Hs2_a", 10},    {"Bs0_a", 2},     {"Bs1_a", 3},   {"Bs2_a", 4.5}, {"R1_a", 0.8},
                {"R2_a", 0.4},    {"R3_a", 0.3}};
}

inline Json with(Json base, const Json& more) {
    for (auto it = more.begin(); it != more.end(); ++it) base[it.key()] = it.value();
    return base;
}

inline std::vector<std::string> keys_of(const Json& d, const Json& except = Json::object()) {
    std::vector<std::string> out;
    for (auto it = d.begin(); it != d.end(); ++it)
        if (!except.contains(it.key())) out.push_back(it.key());
    return out;
}

inline Json v_design(int poles, int layers) {
    Json d = with(stator_ir(), {{"NumPoles", poles}, {"RotorOD", 101}, {"RotorID", 30}, {"NumMagnetLayers", layers}});
    const double share = layers == 1 ? 0.6 : 0.4;
    // Each further layer deeper and wider than the one before.
    for (int n = 1; n <= layers; ++n) {
        const double bridge = 1 + 8 * (n - 1);
        const double c = std::min(0.85, share + 0.2 * (n - 1)) * 360.0 / poles;
        builders::VLayer L{poles <= 4 ? 140.0 : 120.0, c, bridge, 3, 2, 0, 3, 1, 2};
        L.MagLength = 0.7 * motor_table_detail::v_arm_room(101, L);
        put_v_layer(d, n, L);
    }
    return d;
}

inline std::vector<Kind> kinds() {
    using builders::check_rotor_flat_ipm, builders::check_rotor_or_pm, builders::check_rotor_spm,
        builders::check_rotor_spoke, builders::check_rotor_vipm;
    std::vector<Kind> out;
    out.push_back({"stator IR", stator_ir(), keys_of(stator_ir()), builders::check_stator_ir, false});
    out.push_back({"stator OR", stator_or(), keys_of(stator_or()), builders::check_stator_or, false, true});
    out.push_back({"stator CF", stator_cf(), keys_of(stator_cf()), builders::check_stator_cf, false, true, true});
    const Json spm = {{"NumPoles", 8}, {"RotorOD", 101}, {"RotorID", 30}, {"MagThickness", 3}, {"MagReduction", 1},
                      {"Embrace", 0.8}};
    out.push_back({"SPM", with(stator_ir(), spm), keys_of(spm), check_rotor_spm});
    const Json flat = {{"NumPoles", 8},      {"RotorOD", 101},       {"RotorID", 30},
                       {"MagThickness", 4},  {"MagWidth", 20},       {"BridgeThickness", 1},
                       {"WebThickness", 2},  {"WebLength", 5},       {"MagnetSeperation", 1},
                       {"MagnetPost", 2},    {"MagnetCenterAngle", 30}};
    out.push_back({"flat IPM", with(stator_ir(), flat), keys_of(flat), check_rotor_flat_ipm});
    for (const auto& [poles, layers] : {std::pair{4, 1}, std::pair{8, 1}, std::pair{6, 2}, std::pair{4, 3}}) {
        const Json d = v_design(poles, layers);
        out.push_back({"V IPM " + std::to_string(poles) + "p " + std::to_string(layers) + "L", d,
                       keys_of(d, with(stator_ir(), {{"NumMagnetLayers", 0}})), check_rotor_vipm});
    }
    const Json spoke = {{"NumPoles", 8}, {"RotorOD", 101}, {"RotorID", 20}, {"mag_ir", 14}, {"mag_or", 46},
                        {"th_mag_ir", 8}, {"th_mag_or", 6}, {"mag_ir2", 20}, {"hol_pos", 36}, {"hol_r", 3}};
    out.push_back({"spoke", with(stator_ir(), spoke), keys_of(spoke), check_rotor_spoke});
    const Json outer = {{"NumPoles", 8}, {"RotorOD", 120}, {"RotorID", 100}, {"MagThickness", 3}, {"Embrace", 0.8},
                        {"RotSteelDepth", 2}};
    out.push_back({"outer PM", with(stator_or(), outer), keys_of(outer), check_rotor_or_pm, true, true});
    return out;
}

// Values of one field by rule: the edges of the range the check passes around the design's
// value (found by halving between a passing and a refused value), the refused value beside
// each and a hundredth of the way inside it; with `wide`, a millionth of the way inside too,
// zero, a thousandth of the design's value and multiples of it.
inline std::vector<double> field_values(const Kind& k, const std::string& key, bool wide, bool thin = false) {
    const double b = num(k.design, key);
    if (is_count(key)) {
        std::vector<double> v = key == "NumPoles" ? std::vector<double>{2, 4, 6, 10, 16}
                                                  : std::vector<double>{3, 6, 24, 48};
        if (wide) v.insert(v.end(), {12, 14, 20, 30, 40, 72});
        if (thin) v = {v.front(), v.back()};
        return v;
    }
    const auto passes = [&](double x) {
        Json d = k.design;
        d[key] = x;
        return !k.check(d);
    };
    std::vector<double> v;
    const double cap = 100 * std::max(b, 1.0);
    // Halving between a passing value p and a refused one r: the passing side of the edge,
    // and the refused side beside it.
    const auto edge = [&](double p, double r) {
        for (int i = 0; i < 80; ++i) {
            const double m = 0.5 * (p + r);
            (passes(m) ? p : r) = m;
        }
        v.push_back(r);
        return p;
    };
    if (passes(b)) {
        const double lo = passes(0) ? 0.0 : edge(b, 0);
        const double hi = passes(cap) ? cap : edge(b, cap);
        for (double t : {0.0, wide ? 1e-6 : 0.0, thin ? 0.0 : 1e-2}) {
            v.push_back(lo + t * (b - lo));
            v.push_back(hi - t * (hi - b));
        }
    }
    if (wide)
        for (double f : {0.0, 1e-3, 0.25, 0.5, 0.9, 1.1, 1.5, 2.0, 4.0, 10.0}) v.push_back(f * b);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// A whole design drawn at random: every field between 0 and twice the design's value (counts
// from their lists).
inline Json random_design(const Kind& k, std::mt19937_64& g) {
    Json d = k.design;
    const auto u = [&] { return static_cast<double>(g() >> 11) * 0x1.0p-53; };
    for (const std::string& key : k.fields) {
        if (key == "NumPoles") d[key] = 2 * (1 + static_cast<int>(u() * 8));
        else if (key == "NumSlots") d[key] = 3 + static_cast<int>(u() * 70);
        else d[key] = 2 * u() * num(k.design, key);
    }
    return d;
}

// Regions the stator leaves unlabelled for the rotor and windings: the bore (inner rotor),
// and each slot whose opening is closed.
inline std::size_t stator_unlabelled(const Kind& k, const Json& d) {
    const double S = num(d, "NumSlots");
    std::size_t n = k.outer ? 0 : 1;
    const auto closed = [&](const char* bs0) { return num(d, bs0) == 0 ? static_cast<std::size_t>(S) : 0; };
    if (k.fan) n += closed("Bs0_m") + closed("Bs0_a");
    else n += closed("Bs0");
    return n;
}

inline void draw_stator(const Kind& k, const Json& d) {
    const auto f = [&](const char* key) { return num(d, key); };
    const std::string steel = "M-19 Steel";
    if (k.fan)
        builders::Geo_Stator_CF(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0_m"), f("Hs1_m"), f("Hs2_m"),
                                f("Bs0_m"), f("Bs1_m"), f("Bs2_m"), f("R1_m"), f("R2_m"), f("Hs0_a"), f("Hs1_a"),
                                f("Hs2_a"), f("Bs0_a"), f("Bs1_a"), f("Bs2_a"), f("R1_a"), f("R2_a"), f("R3_a"), steel);
    else if (k.outer)
        builders::Geo_Stator_OR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
    else
        builders::Geo_Stator_IR(f("NumSlots"), f("StatorOD"), f("StatorID"), f("Hs0"), f("Hs1"), f("Hs2"), f("Bs0"),
                                f("Bs1"), f("Bs2"), f("R1"), f("R2"), steel);
}

inline void draw_rotor(const Json& d) {
    const auto f = [&](const char* key) { return num(d, key); };
    const std::string steel = "M-19 Steel", magnet = "N42";
    const std::string type = d.value("Motor_Type", std::string());
    const double P = f("NumPoles");
    if (d.contains("MagReduction"))
        builders::Geo_Rotor_IR_SPM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("MagReduction"), f("Embrace"),
                                   steel, magnet);
    else if (d.contains("RotSteelDepth"))
        builders::Geo_Rotor_OR_PMSM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("Embrace"), f("RotSteelDepth"),
                                    magnet, steel);
    else if (d.contains("MagnetCenterAngle"))
        builders::Geo_Rotor_IR_FlatIPM(P, f("RotorOD"), f("RotorID"), f("MagThickness"), f("MagWidth"),
                                       f("BridgeThickness"), f("WebThickness"), f("WebLength"), f("MagnetSeperation"),
                                       f("MagnetPost"), f("MagnetCenterAngle"), steel, magnet);
    else if (d.contains("mag_ir"))
        builders::Geo_Rotor_IR_SpokePM(P, f("RotorOD"), f("RotorID"), f("mag_ir"), f("mag_or"), f("th_mag_ir"),
                                       f("th_mag_or"), f("mag_ir2"), f("hol_pos"), f("hol_r"), magnet, steel);
    else {
        const int layers = static_cast<int>(f("NumMagnetLayers"));
        builders::Geo_Rotor_IR_VIPM(static_cast<int>(P), f("RotorOD"), f("RotorID"), layers, v_layer(d, 1),
                                    layers >= 2 ? v_layer(d, 2) : builders::VLayer{},
                                    layers >= 3 ? v_layer(d, 3) : builders::VLayer{}, magnet, steel);
    }
}

// What is wrong with the drawing in `file`, which should leave `unlabelled` regions
// without a label; empty when nothing is.
inline std::string drawing_fault(const std::string& file, std::size_t unlabelled) {
    const fem::model::Document doc = fem::io::load_fem(file);
    const RegionAudit audit = audit_regions(doc);
    std::ostringstream why;
    for (const AuditFace& f : audit.faces)
        if (f.labels.size() > 1) why << "a region holds " << f.labels.size() << " labels; ";
    if (!audit.stray.empty()) why << audit.stray.size() << " labels lie in no region; ";
    if (audit.unlabelled() != unlabelled)
        why << audit.unlabelled() << " regions without a label where " << unlabelled << " are expected; ";
    fem::mesh::MeshInput in = fem::solve::mesh_input(doc);
    in.smartMesh = false;  // as "Medium" meshes
    in.minAngleDeg = 20;
    // A few times the studies' element budgets: a drawing that needs more is no model to
    // solve (and its refinement would run for minutes).
    in.maxNodes = 300'000;
    in.maxElements = 600'000;
    const fem::mesh::MeshResult mesh = fem::mesh::generate(in);
    if (!mesh.ok) why << "meshing failed: " << mesh.error;
    return why.str();
}

// Draws the values `d` of kind `k` (the stator, then the rotor onto it) in the current
// folder and judges the drawing; empty when it builds and meshes. The connection is closed
// afterwards.
inline std::string build_fault(const Kind& k, const Json& d) {
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    std::string fault;
    try {
        femm::openfemm(1);
        draw_stator(k, d);
        if (k.rotor) draw_rotor(d);
    } catch (const std::exception& e) {
        fault = std::string("the builder threw: ") + e.what();
    }
    if (femm::default_client().is_open()) femm::closefemm();
    std::cout.rdbuf(old);
    if (!fault.empty()) return fault;
    return drawing_fault(k.rotor ? "temp_rotor.FEM" : "temp_stator.FEM", stator_unlabelled(k, d) + (k.rotor && k.outer));
}

// The values of `d` that differ from the kind's design, for messages.
inline std::string changes(const Kind& k, const Json& d) {
    std::ostringstream s;
    for (auto it = d.begin(); it != d.end(); ++it)
        if (!k.design.contains(it.key()) || k.design.at(it.key()) != it.value())
            s << it.key() << " = " << it.value().dump() << "; ";
    return s.str();
}

struct Tally {
    int drawings = 0, refused = 0;
    std::vector<std::string> failures;  // passed the check, then failed to build or mesh
};

// Checks `d` and, when the check passes it, builds and meshes it.
inline void try_design(const Kind& k, const Json& d, Tally& t) {
    ++t.drawings;
    if (k.check(d)) {
        ++t.refused;
        return;
    }
    const std::string fault = build_fault(k, d);
    if (!fault.empty()) t.failures.push_back(k.name + ": " + changes(k, d) + "-> " + fault);
}

// How many of a kind's fields a thin sweep takes: one in kThinStride.
inline constexpr std::size_t kThinStride = 4;

// Which one in kThinStride a thin sweep takes: the days since 1970 of the run's date (UTC),
// modulo kThinStride, so that four days' runs take every field and each run's set follows
// from its date alone; QVL_THIN_SWEEP_DAY (a day number) names another run's date, to run
// its set again.
inline std::size_t thin_sweep_offset() {
    long long day = std::chrono::duration_cast<std::chrono::days>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (const char* given = std::getenv("QVL_THIN_SWEEP_DAY")) day = std::atoll(given);
    return static_cast<std::size_t>(((day % static_cast<long long>(kThinStride)) + kThinStride) % kThinStride);
}

// The fields of `n` a thin sweep from `offset` takes.
inline std::size_t thin_field_count(std::size_t n, std::size_t offset) {
    return n > offset ? (n - offset + kThinStride - 1) / kThinStride : 0;
}

// Each field of the kind's design through its values; with `random_draws`, that many whole
// designs at random from `seed` too. A thin sweep takes the fields i with i % kThinStride ==
// `thin_offset`, each at the edges of its range only.
inline Tally sweep_kind(const Kind& k, bool wide, int random_draws = 0, std::uint64_t seed = 1, bool thin = false,
                        std::size_t thin_offset = 0) {
    Tally t;
    try_design(k, k.design, t);
    for (std::size_t i = 0; i < k.fields.size(); ++i) {
        if (thin && i % kThinStride != thin_offset) continue;
        const std::string& key = k.fields[i];
        for (double x : field_values(k, key, wide, thin)) {
            Json d = k.design;
            d[key] = x;
            try_design(k, d, t);
        }
    }
    std::mt19937_64 g(seed);
    for (int i = 0; i < random_draws; ++i) try_design(k, random_design(k, g), t);
    return t;
}

}  // namespace test_support::sweep
