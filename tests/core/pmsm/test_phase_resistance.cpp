#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

#include "core/materials/library.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"

namespace {

namespace fs = std::filesystem;

// A resource folder holding `library` (none when empty) while it lives.
class Library {
public:
    explicit Library(const std::string& library) {
        std::string tmpl = (fs::temp_directory_path() / "qvl-rtemp-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        if (!library.empty()) std::ofstream(dir_ / "material_lib.json") << library;
        materials::set_resource_folder(dir_.string());
    }
    ~Library() {
        materials::set_resource_folder({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_;
};

// Standard output of `fn`, with the debug switch on so that the diagnostic lines show.
std::string console_of(const std::function<void()>& fn) {
    const char* old = std::getenv("VELDARO_DEBUG");
    const std::string saved = old ? old : "";
    ::setenv("VELDARO_DEBUG", "1", 1);
    testing::internal::CaptureStdout();
    fn();
    std::string out = testing::internal::GetCapturedStdout();
    if (old)
        ::setenv("VELDARO_DEBUG", saved.c_str(), 1);
    else
        ::unsetenv("VELDARO_DEBUG");
    return out;
}

const char* kLib = R"({"steel": [], "magnet": [], "winding": [
  {"name": "Copper", "temp_coeff_resistance": 0.00393, "temp_coeff_ref_temp": 20},
  {"name": "Plain"}
]})";

}  // namespace

TEST(PhaseResistance, MeanOfThePhases) {
    struct Case {
        Json text;
        double r;
        const char* line;
    };
    const Case cases[] = {
        {"Phase A: 0.5000, Phase B: 0.6000, Phase C: 0.7000", 0.6, "Average phase resistance: 0.6000 Ohm\n"},
        {"Phase A: 0.5, Phase B", 0.5, "Average phase resistance: 0.5000 Ohm\n"},
        {"0.4821", 0.1, ""},
        {"N/A", 0.1, ""},
        {"a:b:c", 0.1, ""},
        {"Phase A: 0.5, Phase B: abc", 0.1,
         "Error parsing phase_resistance: could not convert text to a number: 'abc'\n"},
        {"", 0.1, "Warning: No phase_resistance found. Using default 0.1 Ohm\n"},
        {Json(), 0.1, "Warning: No phase_resistance found. Using default 0.1 Ohm\n"},
    };
    for (const Case& c : cases) {
        double r = 0.0;
        const std::string out = console_of([&] { r = pmsm::get_average_phase_resistance({{"phase_resistance", c.text}}); });
        EXPECT_NEAR(r, c.r, 1e-15) << c.text.dump();
        EXPECT_EQ(out, c.line) << c.text.dump();
    }
}

TEST(PhaseResistance, CorrectedToTheMotorTemperature) {
    Library lib(kLib);
    const Json base = {{"phase_resistance", "Phase A: 0.6"}, {"Motor_Temperature", "120"}};
    struct Case {
        const char* winding;
        double r;
        const char* line;
    };
    const Case cases[] = {
        {"Copper", 0.6 * (1 + 0.00393 * 100),
         "Resistance at 120.0°C (Copper): 0.835800 Ω  [R_ref=0.600000 Ω @ 20°C, alpha=0.00393]\n"},
        {"Enamelled copper wire", 0.6 * (1 + 0.00393 * 100),
         "Material 'Enamelled copper wire' not found in material_lib.json. Trying name-based fallback.\n"
         "Resistance at 120.0°C (fallback 'copper'): 0.835800 Ω\n"},
        {"Plain aluminium", 0.6 * (1 + 0.00403 * 100),
         "Material 'Plain aluminium' not found in material_lib.json. Trying name-based fallback.\n"
         "Resistance at 120.0°C (fallback 'aluminium'): 0.841800 Ω\n"},
        {"Plain", 0.6,
         "Warning: 'temp_coeff_resistance' not found for 'Plain' in material_lib.json. Trying name-based fallback.\n"
         "Warning: No temperature coefficient found for 'Plain'. Returning base resistance unchanged: 0.600000 Ω\n"},
    };
    for (const Case& c : cases) {
        Json d = base;
        d["Winding"] = c.winding;
        double r = 0.0;
        const std::string out = console_of([&] { r = pmsm::Resistance_at_temp(d); });
        EXPECT_NEAR(r, c.r, 1e-12) << c.winding;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    Json no_temp = {{"phase_resistance", "Phase A: 0.6"}};
    EXPECT_NEAR(pmsm::Resistance_at_temp(no_temp), 0.6, 1e-15) << "20 °C by default, the reference";
}

TEST(PhaseResistance, MissingLibraryIsAnError) {
    Library none("");
    EXPECT_THROW(pmsm::Resistance_at_temp({{"phase_resistance", "Phase A: 0.6"}}), std::runtime_error);
}
