#pragma once
// DXF export of the drawing: every segment as a LINE and every arc as an ARC (mm),
// one layer per group ("group_<g>"). Written atomically.
#include <filesystem>

#include "fem/model/document.hpp"

namespace fem::io {

// Throws std::runtime_error when the file cannot be written.
void save_dxf(const model::Document& doc, const std::filesystem::path& path);

}  // namespace fem::io
