#pragma once
// What the table's motors cost and how well a mesh resolves them: each motor's study model
// prepared at a mesh density as the studies prepare it, meshed as its solve meshes it, and
// the fundamental of its phases' flux linkage on that mesh.
//
// Magnet motors: the back-EMF study's model (rotor at its start, band and air rings); the
// fundamental from the three phases' flux linkages at `steps` rotor positions spread evenly
// over 60 electrical degrees, taken in the rotor's frame: the mean of the space vector
// (2/3)(psi_A + a psi_B + a^2 psi_C) turned back by the electrical angle. Over that span the
// 5th, 7th, 11th, 13th, ... harmonics cancel, all but the (6 steps k +- 1)th, so 4 steps
// leave the 23rd and beyond. The back-EMF fundamental is this times the electrical speed.
//
// Cage motors, which have no back-EMF without a current: the induction motor's
// magnetostatic model (bars without conductivity, rotor on phase A's axis) with a direct
// current along phase A's axis (A carries i, B and C -i/2) sized for about 0.5 T in the gap;
// the same space vector's length at that one position.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "core/im/saturation_map.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/pmsm/study_sequence.hpp"
#include "fem/io/ans_file.hpp"
#include "fem/post/solution.hpp"
#include "support/motor_table.hpp"

namespace test_support {

// The model the motor's study prepares at `density` in the current folder (from
// temp_wdg.FEM); returns its file name. The connection is closed afterwards.
inline std::string prepare_table_motor(const TableMotor& m, const std::string& density) {
    motor_table_detail::Mute mute;
    Json d = m.data;
    d["Mesh_Density"] = density;
    if (m.rotor == TableRotor::Cage) {
        im::_build_im_femm_magnetostatic(d);
        return "temp_IM_magnetostatic.FEM";
    }
    d["Rotor_Position"] = 0;
    pmsm::prepare_study_file(d, "temp_Bemf.FEM");
    return "temp_Bemf.FEM";
}

struct MeshFigures {
    std::size_t elements = 0;
    double shortest_edge = 0;  // mm
};

inline MeshFigures figures_of(const fem::post::Solution& s) {
    MeshFigures f;
    f.elements = s.tris.size();
    f.shortest_edge = 1e300;
    for (const auto& t : s.tris)
        for (int k = 0; k < 3; ++k) {
            const auto& a = s.nodes[static_cast<std::size_t>(t[k])];
            const auto& b = s.nodes[static_cast<std::size_t>(t[(k + 1) % 3])];
            f.shortest_edge = std::min(f.shortest_edge, std::hypot(b.x - a.x, b.y - a.y));
        }
    return f;
}

// The solution file the last analysis of `model` wrote beside it.
inline std::string solution_of(const std::string& model) { return model.substr(0, model.size() - 4) + ".ans"; }

// The mesh of the last analysis of `model`, read from its solution file.
inline MeshFigures solved_figures(const std::string& model) {
    fem::post::Solution s;
    fem::io::read_ans(solution_of(model), s);
    return figures_of(s);
}

namespace motor_table_detail {

inline std::complex<double> space_vector(double a, double b, double c) {
    const std::complex<double> r = std::polar(1.0, 2 * kPi / 3);
    return (2.0 / 3.0) * (a + r * b + r * r * c);
}

inline std::complex<double> phase_space_vector() {
    double psi[3];
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    for (int k = 0; k < 3; ++k) psi[k] = femm::mo_getcircuitproperties(names[k]).flux_linkage.real();
    return space_vector(psi[0], psi[1], psi[2]);
}

// Turns in series per phase of the motor's table.
inline double series_turns(const TableMotor& m) {
    double n = 0;
    for (const Json& row : m.data.at("WindingTable"))
        if (row.at("Phase").get<std::string>() == "Phase A") n += num::to_real(row.at("Turns"));
    return n;
}

}  // namespace motor_table_detail

// The fundamental of the phases' flux linkage, Wb, on the prepared model `model`.
inline double flux_fundamental(const TableMotor& m, const std::string& model, int steps = 4) {
    using namespace motor_table_detail;
    femm::openfemm(1);
    femm::opendocument(model);
    double out = 0;
    if (m.rotor == TableRotor::Cage) {
        const double g = 0.5 * (m.num("StatorID") - m.num("RotorOD"));
        const double mu0 = 4e-7 * kPi;
        // Three phases' fundamental m.m.f. per pole, (3/2)(4/pi) k_w N i / p, over an
        // effective gap of 1.2 g for 0.5 T; k_w taken as 0.9.
        const double i = 0.5 * 1.2 * g * 1e-3 * m.poles / (mu0 * 1.5 * (4 / kPi) * 0.9 * series_turns(m));
        femm::mi_modifycircprop("Phase A", 1, i);
        femm::mi_modifycircprop("Phase B", 1, -i / 2);
        femm::mi_modifycircprop("Phase C", 1, -i / 2);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        out = std::abs(phase_space_vector());
    } else {
        const int band = m.outer ? 11 : 10;
        std::vector<std::complex<double>> v;
        for (int k = 0; k < steps; ++k) {
            femm::mi_modifyboundprop("SlidingBand", band, 60.0 * k / steps * 2.0 / m.poles);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            v.push_back(phase_space_vector());
        }
        // The vector turns with the rotor one way or the other, as the phases follow each
        // other round the stator.
        double turn = 0;
        for (std::size_t k = 0; k + 1 < v.size(); ++k) turn += std::imag(v[k + 1] * std::conj(v[k]));
        const double sense = turn >= 0 ? 1 : -1;
        std::complex<double> mean;
        for (int k = 0; k < steps; ++k) mean += v[static_cast<std::size_t>(k)] * std::polar(1.0, -sense * kPi / 3 * k / steps);
        out = std::abs(mean) / steps;
    }
    femm::closefemm();
    return out;
}

// The mesh the motor's solve makes: refined where its reference field (the magnets', or each
// winding's alone) asks, whatever the solve's own currents.
inline MeshFigures mesh_figures(const TableMotor& m, const std::string& model) {
    flux_fundamental(m, model, 1);
    return solved_figures(model);
}

}  // namespace test_support
