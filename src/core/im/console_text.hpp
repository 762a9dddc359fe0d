#pragma once
// Small text pieces of the engine's console lines.
#include <cstddef>
#include <string>

namespace im {

// `s` right-aligned in `width` characters (longer texts stay whole).
inline std::string rjust(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace im
