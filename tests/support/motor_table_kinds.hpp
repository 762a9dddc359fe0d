#pragma once
// The kinds of motor the table of motors holds (support/motor_table.hpp), what each motor
// carries, and what the table's draws share: uniform numbers and the dimensions recorded.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/winding/frame.h"

namespace test_support {

enum class TableRotor { Surface, Inset, Flat, V, MultiV, Spoke, Cage };
enum class TableLayout { Single, Double, Custom };

inline constexpr TableRotor kTableRotors[] = {TableRotor::Surface, TableRotor::Inset,  TableRotor::Flat,
                                              TableRotor::V,       TableRotor::MultiV, TableRotor::Spoke,
                                              TableRotor::Cage};

inline const char* rotor_name(TableRotor r) {
    switch (r) {
        case TableRotor::Surface: return "surface";
        case TableRotor::Inset: return "inset";
        case TableRotor::Flat: return "flat";
        case TableRotor::V: return "V";
        case TableRotor::MultiV: return "multi-V";
        case TableRotor::Spoke: return "spoke";
        case TableRotor::Cage: return "cage";
    }
    return "?";
}

inline const char* layout_name(TableLayout l) {
    return l == TableLayout::Single ? "single" : l == TableLayout::Double ? "double" : "custom";
}

struct TableMotor {
    std::string name;
    TableRotor rotor = TableRotor::Surface;
    TableLayout layout = TableLayout::Single;
    bool outer = false;  // an outer rotor: the stator's slots open outwards
    int slots = 0, poles = 0;
    Json data;  // project data, numbers as numbers
    builders::VLayer layers[3];
    int layer_count = 0;
    double smallest_feature = 0;  // mm
    std::string smallest_name;

    double num(const char* key) const { return data.at(key).get<double>(); }
    // The coils' clearance from the slot body, as the placements draw it.
    double clearance() const { return winding::kCoilClearance * num("Bs0"); }
    // The element budget at "Medium".
    double element_budget() const { return std::max(45000.0, 1800.0 * slots); }
};

namespace motor_table_detail {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

// Uniform numbers from the engine's raw 64-bit output, so the table is the same with every
// standard library (the distributions' algorithms are the library's own).
class Random {
public:
    explicit Random(std::uint64_t seed) : g_(seed) {}
    double uniform(double a, double b) { return a + (b - a) * static_cast<double>(g_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return uniform(0, 1) < p; }
    std::size_t index(std::size_t n) { return std::min(n - 1, static_cast<std::size_t>(uniform(0, double(n)))); }

private:
    std::mt19937_64 g_;
};

// What one motor's draw records: a dimension named and its size.
struct Features {
    std::vector<std::pair<std::string, double>> list;
    void add(const std::string& name, double v) {
        if (v > 0) list.emplace_back(name, v);
    }
};

}  // namespace motor_table_detail

}  // namespace test_support
