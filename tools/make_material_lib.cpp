// make_material_lib <material data .json> <material_lib.json>: writes the shipped
// material library from the material data (run after editing the data).
#include <exception>
#include <iostream>
#include <string>

#include "core/infra/json/reader.hpp"
#include "core/infra/replace_file.hpp"
#include "core/materials/library.hpp"
#include "core/materials/standard.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_material_lib <material data .json> <material_lib.json>\n";
        return 2;
    }
    try {
        const Json data = infra::read_json(materials::detail::read_file_bytes(argv[1]), infra::JsonEncoding::Detect);
        if (!infra::replace_file(argv[2], materials::standard_material_lib_text(data))) {
            std::cerr << "make_material_lib: cannot write '" << argv[2] << "'\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_material_lib: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
