#pragma once
// The pictures the PDF reports embed: a solver screenshot of the assembled model, a
// flux-density plot of a solution and the winding diagram, each written into the caller's
// folder. A capture that cannot make its picture prints one "[report_images] ..." line and
// gives nothing; it never throws.
//
// The solver captures run on the calling thread's own connection, opened and closed by the
// capture (a simulation thread's connection is never touched); they only read the model
// and the solution, so they may run beside a simulation. The engine renders inside
// mi_savebitmap / mo_savebitmap at the main_resize size, so the wait before the screenshot
// (0.5 s for the reports) is a parameter; tests and benchmarks pass 0.
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

// The absolute form of `path` (a relative one taken against the current folder), with
// every backslash turned into "/".
std::string _femm_path(const std::string& path);

// "temp_wdg.FEM" from the working folder, else from the program's folder, as "geom.png"
// (the bitmap "geom.bmp" stays beside it).
std::optional<std::string> capture_geometry_image(const std::string& tmp_dir, double wait_s = 0.5);
// The flux-density magnitude of the solution `ans_path` on the fixed range 0 to `upper_B`
// tesla, as "fd_<label>.png" with every space, "/" and "-" of the label turned into "_".
std::optional<std::string> capture_flux_density_image(const std::string& ans_path, const std::string& tmp_dir,
                                                      const std::string& label, double upper_B = 2.0,
                                                      double wait_s = 0.5);
// The project's winding diagram in its light colours, 150 dpi, cropped to what is drawn,
// as "winding_diagram.png".
std::optional<std::string> capture_winding_diagram_image(const Json& all_data, const std::string& tmp_dir);

// Throws std::runtime_error when the bitmap is missing or under 1000 bytes.
void _check_bmp(const std::string& bmp_path);
// Writes the bitmap as a PNG and returns `png_path`; returns `bmp_path` when this build
// reads no BMP or writes no PNG. Throws std::runtime_error when either file fails.
std::string _bmp_to_png(const std::string& bmp_path, const std::string& png_path);

// The folder searched after the working folder for the model: the program's own, unless
// a test has set another (an empty text restores the program's).
std::string report_program_folder();
void set_report_program_folder(const std::string& folder);
