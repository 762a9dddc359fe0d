#pragma once
// A driver run on a scripted recording connection in a fresh working folder, with a
// small material library of the design's materials and scripted studies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/json/json.hpp"
#include "core/materials/library.hpp"
#include "core/pmsm/study_table.hpp"
#include "support/engine_folder.hpp"

namespace pmsmtest {

// The design of the results-file example: 100 mm stack, one coil row of 10 turns, the
// drive values every study reads.
inline Json example_design() {
    return Json{{"Corelength", "100"},
                {"StatorID", "100"},
                {"RotorOD", "98"},
                {"StatorOD", "150"},
                {"Inner_Outer", "Inner Rotor"},
                {"StatorSteel", "M-19 Steel"},
                {"RotorSteel", "Stahl-\u00fc"},
                {"Magnet", "N30"},
                {"Speed_RPM", "3000"},
                {"Current (A)", "10"},
                {"Max Current (A)", "20"},
                {"DC Bus Voltage (V)", "300"},
                {"phase_resistance", "0.45 \u03a9"},
                {"fill_factor", "nan"},
                {"WindingTable", Json::array({Json{{"Turns", "10"}}})}};
}

// The library of example_design's materials, densities only.
inline const char* const kExampleLibrary =
    R"({"steel": [{"name": "M-19 Steel", "density": 7650.0}, {"name": "Stahl-\u00fc", "density": 7650.0}],
        "magnet": [{"name": "N30", "density": 7600.0}], "winding": []})";

// Volumes of groups 1, 2 and 21 answered in turn by every connection, each group of an
// area no air takes, and a flux linkage for every circuit read.
inline void answer_volumes(femm::RecordingEndpoint& ep) {
    for (const char* v : {"[0.0007]", "[0.0006]", "[3e-05]"})
        ep.answer_text("mo_blockintegral(10)", v, femm::RecordingEndpoint::Times::Once);
    ep.answer_text("mo_blockintegral(5)", "[0.01]");
    ep.answer_text("mo_blockintegral(7)", "[0]");
    ep.answer_name("mo_getcircuitproperties", "[0 0 0.01]");
}

class DriverFixture : public ::testing::Test {
protected:
    DriverFixture() {
        std::filesystem::create_directories(folder_.file("resources"));
        std::ofstream(folder_.file("resources/material_lib.json")) << kExampleLibrary;
        materials::set_resource_folder(folder_.file("resources").string());
    }
    ~DriverFixture() override { materials::set_resource_folder(""); }

    std::string dir() const { return folder_.dir().string(); }
    std::string results_bytes() const {
        return test_support::file_bytes(folder_.file("pmsm_simulation_results.json"));
    }
    // Commands of every connection, in the order the connections were made.
    std::vector<std::vector<std::string>> connections() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& ep : rec_.endpoints()) out.push_back(ep->commands());
        return out;
    }

    test_support::EngineFolder folder_{"driver"};
    femm::ScopedRecording rec_{&answer_volumes};
};

}  // namespace pmsmtest
