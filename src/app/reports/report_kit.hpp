#pragma once
// The building blocks both PDF reports share: the cell-value formatter, the key-value and
// data tables, the page footer, the paragraph styles, the solution-file lookup, the picture
// captures (or stand-ins that make none), the clock of the date line and the rule that
// says whether a results section is there.
#include <QDateTime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reports/pdf/elements.hpp"
#include "app/reports/pdf/layout.hpp"
#include "core/infra/json/json.hpp"

namespace reports {

inline const QColor kNavy{0x1E, 0x3A, 0x5F};
inline const QColor kLight{0xD0, 0xE4, 0xF7};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};
inline const QColor kGrey{0x80, 0x80, 0x80};
inline const QColor kStripe{0xEE, 0xF4, 0xFB};

// W_PAGE: the width between the margins, by which pictures are sized.
constexpr double kPageWidth = pdf::mm(170.0);
constexpr double kGraphHeight = 0.55 * kPageWidth;
constexpr double kFluxHeight = 0.7 * kPageWidth;

// A cell's text: a real in fixed notation with `decimals` digits (ties to even, "nan",
// "inf", "-inf", "-0.0000"), true/false "Yes"/"No", null "—", anything else its plain form
// (an integer in digits, a text as it is).
std::string report_fmt(const Json& v, int decimals = 4);

// "Parameter" / "Value" over one row per item, the value through report_fmt. `items` is a
// list whose every entry is a list of exactly two values (label, value); any other entry
// throws std::invalid_argument. Default widths: 90 mm and 90 mm.
pdf::Table kv_table(const Json& items, const std::vector<double>& col_widths = {});
using Pairs = std::vector<std::pair<std::string, Json>>;
pdf::Table kv_table(const Pairs& pairs, const std::vector<double>& col_widths = {});

// A header row over ready-made cell texts; columns after the first are centred. Default
// widths: 180 mm shared equally (180 mm / max(1, headers)).
pdf::Table data_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                      const std::vector<double>& col_widths = {});

// "<title>  |  Page N" from the left margin and "Quorvel" ending at the right margin, on a
// baseline 12 mm above the bottom edge, Helvetica 8 pt grey.
pdf::PageHook report_footer(const std::string& report_title);

struct ReportStyles {
    pdf::ParagraphStyle title, subtitle, h1, h2, body, cap, gen_date;
};
const ReportStyles& report_styles();

// The exports' emptiness rule (null, false, 0, "", [] and {} are false).
bool counts_true(const Json& v);
// A results map counts when it holds an entry and its "error" entry is missing or false.
bool section_present(const Json& section);
// The entry `key` of an object, or null (also for a value that is not an object).
const Json& entry(const Json& map, const std::string& key);
// The entry `key` when it is there (whatever its value), else `fallback`.
Json value_or(const Json& map, const std::string& key, const Json& fallback);

// The folders searched for solution files: the working folder, then the program's
// (`report_program_folder()` of the report images, which tests may set).
std::vector<std::string> ans_candidates();
// The first candidate folder holding an entry named `fname` (a folder counts), joined
// with it; none when no folder has one.
std::optional<std::string> _resolve_ans(const std::string& fname);

// The picture captures of the reports. Each gives a file path or nothing and never throws.
struct ReportImages {
    std::function<std::optional<std::string>(const std::string& tmp_dir)> capture_geometry_image;
    std::function<std::optional<std::string>(const std::string& ans_path, const std::string& tmp_dir,
                                             const std::string& label, double upper_B)>
        capture_flux_density_image;
    std::function<std::optional<std::string>(const Json& all_data, const std::string& tmp_dir)>
        capture_winding_diagram_image;
};
// The service the reports use; when none is installed, `why` says so and the reports use
// stand-ins that make no picture.
// Installed from the report images at start; tests may take it away.
struct ImageService {
    std::optional<ReportImages> images;
    std::string why = "no report image service is installed";
};
ImageService& report_images_service();
// The installed captures, or the stand-ins; `reason` gets why there are none.
ReportImages load_report_images(std::string* reason);
ReportImages stub_report_images();

// The date line's clock (local time); tests set a fixed one.
std::function<QDateTime()>& report_clock();
// "Generated: 07 March 2025, 09:05", English month names whatever the locale.
std::string generated_line();

}  // namespace reports
