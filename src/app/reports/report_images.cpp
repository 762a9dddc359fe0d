#include "app/reports/report_images.hpp"

#include "core/infra/femm/paths.hpp"

std::string _femm_path(const std::string& path) { return femm::_femm_path(path); }
