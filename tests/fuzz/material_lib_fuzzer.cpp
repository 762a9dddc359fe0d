// Feeds random bytes to the material library as its file material_lib.json: the checked
// load, the name lists, the lookups by name, and the definition of every record found in a
// solver document of an engine session. Each fails only with the errors it declares.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/infra/femm/client.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "core/infra/text_form.hpp"
#include "large_seeds.hpp"

namespace fs = std::filesystem;

namespace {

struct Setup {
    fs::path folder;
    femm::FemmClient client{&femm::make_engine_endpoint};
    Setup() {
        folder = fs::temp_directory_path() / ("qvl_fuzz_material_lib_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        materials::set_resource_folder(folder.string());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// n steels of 40 B-H points each, n / 4 magnets and n / 4 windings.
std::string library_text(int n) {
    std::string s = "{\n    \"steel\": [";
    for (int k = 0; k < n; ++k) {
        s += std::string(k ? "," : "") + "\n        {\"type\": \"steel\", \"name\": \"Steel " + std::to_string(k) +
             "\", \"bh_curve_type\": \"nonlinear\", \"ux\": 1, \"uy\": 1, \"phihx\": 0, \"phihy\": 0, "
             "\"conductivity\": 1.9, \"density\": 7650, \"phihmax\": 0, \"special_attributes\": \"Laminated in-plane\", "
             "\"lam_thickness\": 0.35, \"lam_fill_factor\": 0.98, \"bh_data\": [";
        for (int i = 0; i < 40; ++i)
            s += (i ? ", [" : "[") + infra::format_real(0.05 * i) + ", " + infra::format_real(i * i * (10.0 + k % 7)) + "]";
        s += "]}";
    }
    s += "\n    ],\n    \"magnet\": [";
    for (int k = 0; k < n / 4; ++k)
        s += std::string(k ? "," : "") + "\n        {\"type\": \"magnet\", \"name\": \"N" + std::to_string(k) +
             "\", \"bh_curve_type\": \"linear\", \"ux\": 1.05, \"uy\": 1.05, \"phihx\": 0, \"phihy\": 0, \"Br\": 1.3, "
             "\"Hc\": -990000, \"Hcj\": -1100000, \"conductivity\": 0.667, \"density\": 7500, \"phihmax\": 0, "
             "\"special_attributes\": \"Non laminated or stranded\", \"lam_thickness\": null, \"lam_fill_factor\": null}";
    s += "\n    ],\n    \"winding\": [";
    for (int k = 0; k < n / 4; ++k)
        s += std::string(k ? "," : "") + "\n        {\"type\": \"winding\", \"name\": \"Copper " + std::to_string(k) +
             "\", \"bh_curve_type\": \"linear\", \"ux\": 1, \"uy\": 1, \"phihx\": 0, \"phihy\": 0, \"conductivity\": 58, "
             "\"density\": 8960, \"temp_coeff_resistance\": 0.00393, \"temp_coeff_ref_temp\": 20}";
    return s + "\n    ]\n}\n";
}

}  // namespace

// A library of about a megabyte.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] { return fuzz_seeds::Seeds{{"large_library.json", fuzz_seeds::largest(2000, library_text)}}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
    Setup& s = setup();
    std::ofstream(s.folder / "material_lib.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const materials::LibraryLoad load = materials::load_material_lib_checked();
    if (!load.lib.is_object()) __builtin_trap();
    // A fresh session each time: a session keeps every document made in it, and one input
    // must not depend on the ones before it.
    s.client.openfemm(1, s.folder.string());
    s.client.newdocument(0);
    int looked_up = 0;
    for (const char* category : {"steel", "magnet", "winding"}) {
        for (const std::string& name : materials::material_names(load.lib, category)) {
            // Each lookup reads the library file again: a few for a large one.
            if (++looked_up > (size > 65536 ? 1 : 16)) return 0;
            materials::get_material_density(name);
            Json record;
            try {
                record = materials::_find_material(name);
            } catch (const std::runtime_error&) {
                continue;
            } catch (const std::invalid_argument&) {
                continue;
            }
            if (!record.is_object()) continue;
            try {
                materials::add_material_to_femm(s.client, record);
            } catch (const std::runtime_error&) {
            } catch (const std::invalid_argument&) {
            }
        }
    }
    return 0;
}
