// make_material_lib <material data .json> <steel loss .json> <material_lib.json>: writes
// the shipped material library from the material data and the steels' fitted core-loss
// coefficients (run after editing either).
#include <exception>
#include <iostream>
#include <string>

#include "core/infra/json/reader.hpp"
#include "core/infra/replace_file.hpp"
#include "core/materials/library.hpp"
#include "core/materials/standard.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_material_lib <material data .json> <steel loss .json> <material_lib.json>\n";
        return 2;
    }
    try {
        const auto read = [](const char* path) {
            return infra::read_json(materials::detail::read_file_bytes(path), infra::JsonEncoding::Detect);
        };
        if (!infra::replace_file(argv[3], materials::standard_material_lib_text(read(argv[1]), read(argv[2])))) {
            std::cerr << "make_material_lib: cannot write '" << argv[3] << "'\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_material_lib: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
