#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fem/mesh/mesh.hpp"

namespace fem::solve {

using Hints = std::shared_ptr<const std::vector<mesh::SizeHint>>;

// Size hints kept for the process by the whole text of the drawing they were found for
// (reference_hints.hpp), so that a drawing's hints are found once and no other drawing meets
// them. The first hints stored for a key stay; the oldest keys are forgotten.
Hints recall_hints(const std::string& key);
Hints remember_hints(const std::string& key, std::vector<mesh::SizeHint> hints);
// Replaces the key's hints (a drawing whose refined mesh failed keeps its first: none).
void replace_hints(const std::string& key, std::vector<mesh::SizeHint> hints);
void forget_all_hints();

// Hints as C-locale text, a line "x y size" each, and back (lines that do not read are left out).
std::string encode_hints(const std::vector<mesh::SizeHint>& hints);
std::vector<mesh::SizeHint> decode_hints(const std::string& text);

}  // namespace fem::solve
