#pragma once
// A magnetostatic solution as the post-processor holds it: mesh, nodal potential, the
// per-element field and material state, region and circuit data. Everything the mo_*
// commands answer comes from here (and so from the .ans file), never from the model.
#include <array>
#include <complex>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fem/mesh/mesh.hpp"
#include "fem/session.hpp"

namespace fem::post {

struct Recovered;

struct RegionInfo {
    int group = 0;
    double x = 0, y = 0;   // the label's point, or a point inside an unlabelled region
    bool labelled = false;
    std::string material;
    std::string circuit;   // "" = none
    int turns = 0;
    double jz = 0;         // source current density, A/m^2
    double sigma = 0;      // S/m
    // Time-harmonic: imaginary part of jz; whether the block carries induced current,
    // J = jz - j w sigma (A - phi), with phi its conductor group's potential.
    double jzi = 0;
    bool eddy = false;
    double phiRe = 0, phiIm = 0;
};

struct CircuitResult {
    std::string name;
    double current = 0;       // A
    double voltage = 0;       // V
    double fluxLinkage = 0;   // Wb, full depth
    double currentIm = 0, voltageIm = 0, fluxLinkageIm = 0;  // time-harmonic phasors
};

struct Solution : PostDocument {
    double unitToMetre = 1e-3;
    double depth = 1e-3;      // m
    double frequency = 0;
    std::vector<mesh::Vec2> nodes;           // drawing units
    std::vector<std::array<int, 3>> tris;
    std::vector<int> elemRegion;
    std::vector<RegionInfo> regions;
    std::vector<double> a;                   // nodal A_z, Wb/m
    std::vector<double> bx, by, hx, hy, muX, muY, energy;  // per element
    std::vector<CircuitResult> circuits;
    // Time-harmonic solutions (frequency > 0): imaginary parts of the peak phasors
    // (a, B, H, mu); energy holds the time average there.
    std::vector<double> ai, bxi, byi, hxi, hyi, muXi, muYi;
    bool harmonic() const { return frequency > 0; }
    std::vector<std::array<mesh::Vec2, 2>> outline;  // drawn edges, for pictures
    std::map<std::string, std::string> extra;        // sections other engine parts add
    // Answers other engine parts derive from their section on first use (not stored).
    mutable std::shared_ptr<const void> gapCache;
    // Point values interpolate B and H from values recovered at the element corners per block
    // material (smoothing.hpp), made on first use; mo_smooth("off") gives the element's own.
    bool smooth = true;
    const Recovered& recovered() const;

    // Derived after loading (not stored).
    void prepare();
    std::vector<mesh::Vec2> centroid;
    std::vector<double> area;                // drawing units^2
    std::vector<char> blockSelected;         // per region

    // Lowest-numbered element containing the point, or -1.
    int locate(double x, double y) const;

    // [A, Bx, By, Hx, Hy, mu_x, mu_y, energy density J/m^3, Jz A/mm^2]: A interpolated in the
    // element, B and H smoothed (or the element's own), the rest the element's own.
    std::array<double, 9> pointValues(int element, double x, double y) const;
    const CircuitResult* circuit(const std::string& name) const;
    // Integral of `type` over the selected blocks; false for an unknown type.
    bool blockIntegral(int type, double& out) const;
    // Time-harmonic forms: complex point values and integrals (0: 1/2 int A J*, 1: int A,
    // 2 and 17: time-average energy, 4: time-average loss 1/2 int |J|^2/sigma, 5, 10,
    // 7: total current, 18/19/22: time-average stress-tensor force and torque).
    std::array<std::complex<double>, 9> pointValuesHarmonic(int element, double x, double y) const;
    bool blockIntegralHarmonic(int type, std::complex<double>& out) const;
    // Current density at the nodes of an element (A/m^2), harmonic solutions.
    std::array<std::complex<double>, 3> nodalJ(int element) const;

private:
    // The point lookup's index (elements by centroid and a grid of cells), made on the first
    // locate(): a rotor step that reads only the torque and circuits never needs it.
    struct Locator;
    mutable std::shared_ptr<const Locator> locator_;
    const Locator& locator() const;
    mutable std::shared_ptr<const Recovered> recovered_;
    std::array<double, 3> weights(int e, double x, double y) const;
    bool inside(int e, double x, double y) const;
};

}  // namespace fem::post
