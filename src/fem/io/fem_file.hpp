#pragma once
// The model file (.FEM): a line-oriented text format of the engine's own.
//
//   quorvel-fem 1
//   [problem]            frequency, units, type, precision, depth, minangle,
//                        acsolver, smartmesh, previous <type> "<file name as given>"
//   [materials] <n>      material "<name>" <13 values in mi_addmaterial order> <k>
//                        followed by k lines: bh <B> <H>
//   [boundaries] <n>     boundary "<name>" <11 values in mi_addboundprop order>
//   [circuits] <n>       circuit "<name>" <re> <im> <type>
//   [nodes] <n>          node <x> <y> <group>
//   [segments] <n>       segment <n0> <n1> <group> <hidden> "<boundary>"
//   [arcs] <n>           arc <n0> <n1> <angle> <maxseg> <group> <hidden> "<boundary>"
//   [labels] <n>         label <x> <y> "<material>" <automesh> <meshsize> "<circuit>"
//                        <magdir> <group> <turns>
//
// Numbers are written in shortest round-trip form, names between double quotes
// verbatim (names never contain quotes or control characters). Node indices count
// from 0. Writing the same document twice gives the same bytes. Selection is not stored.
#include <filesystem>
#include <string>
#include <string_view>

#include "fem/model/document.hpp"

namespace fem::io {

std::string write_fem(const model::Document& doc);
// Throws std::runtime_error naming the line on malformed input.
model::Document read_fem(std::string_view text);

// Writes atomically (temporary sibling, then rename). Throws std::runtime_error.
void save_fem(const model::Document& doc, const std::filesystem::path& path);
model::Document load_fem(const std::filesystem::path& path);

// Writes `content` to `path` through a temporary sibling file and a rename.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace fem::io
