#pragma once
// An imported drawing written into the engine as the geometry page writes it (temp_rotor.FEM),
// then wound on it with the project data's table (temp_wdg.FEM); the placement's console
// lines are kept out of the test log.
#include <gtest/gtest.h>

#include "core/dxf/cad_payload.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/custom_dxf.h"

namespace test_support {

inline void wind_drawing(const dxf::CadPayload& payload, const Json& all_data) {
    dxf::write_cad_payload(payload, true);
    femm::mi_saveas("temp_rotor.FEM");
    testing::internal::CaptureStdout();
    try {
        winding::Drw_Wdg_custom(all_data);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace test_support
