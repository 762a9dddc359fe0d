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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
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
            if (++looked_up > 16) return 0;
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
