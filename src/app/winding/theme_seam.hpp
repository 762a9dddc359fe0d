#pragma once
// The page's one question to the application theme. Until the shell's theme module is
// in place it reads the saved setting itself; any failure counts as light.
#include <exception>

#include "core/infra/core_config.hpp"

namespace winding_theme {

inline bool is_dark() {
    try {
        const Json theme = core_config::get_setting("theme", "light");
        return theme.is_string() && theme.get<std::string>() == "dark";
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace winding_theme
