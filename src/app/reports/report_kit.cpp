/*
 * Supplies the parts from which the reports are put together: values become cell texts, cell texts
 * become styled tables, and shared styles, a footer hook and a date line give the pages one look.
 * Lookups in the results maps turn a missing entry into null or a fallback, so content code need
 * not test each step. The picture captures and the clock sit behind process-wide objects handed
 * out by reference; replacing one changes what later calls use.
 */
#include "app/reports/report_kit.hpp"

#include <QLocale>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/reports/report_images.hpp"
#include "core/export/json_truth.hpp"
#include "core/infra/text_form.hpp"

namespace fs = std::filesystem;

namespace reports {

namespace {

using K = pdf::TableCommand::Kind;

pdf::TableCommand cmd(K kind, pdf::CellRange cells) { return pdf::TableCommand{kind, cells, {}, 0, false, pdf::Align::Left}; }

std::vector<pdf::TableCommand> table_style(double side_padding, bool centre_after_first) {
    // A range reads first column, first row, last column, last row, with -1 for the last one. So
    // {0, 1, -1, -1} is everything below the header row.
    const pdf::CellRange header{0, 0, -1, 0}, all{0, 0, -1, -1}, body{0, 1, -1, -1};
    std::vector<pdf::TableCommand> s;
    auto add = [&s](K kind, pdf::CellRange cells, std::vector<QColor> colours, double value = 0, bool flag = false) {
        pdf::TableCommand c = cmd(kind, cells);
        c.colours = std::move(colours);
        c.value = value;
        c.flag = flag;
        s.push_back(c);
    };
    add(K::Background, header, {kNavy});
    add(K::TextColour, header, {kWhite});
    add(K::FontBold, header, {}, 0, true);
    add(K::FontSize, all, {}, 8);
    add(K::RowBackgrounds, body, {kWhite, kStripe});
    add(K::Grid, all, {kGrey}, 0.4);
    add(K::LeftPadding, all, {}, side_padding);
    add(K::RightPadding, all, {}, side_padding);
    add(K::TopPadding, all, {}, 3);
    add(K::BottomPadding, all, {}, 3);
    if (centre_after_first) {
        pdf::TableCommand c = cmd(K::Alignment, {1, 0, -1, -1});
        c.align = pdf::Align::Centre;
        s.push_back(c);
    }
    return s;
}

bool exists_entry(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

std::string report_fmt(const Json& v, int decimals) {
    // Only a JSON real gets decimals: with four of them 3.0 gives "3.0000", while the integer 3
    // goes on to the plain form and gives "3".
    if (v.is_number_float()) return infra::figure_fixed(v.get<double>(), decimals);
    if (v.is_boolean()) return v.get<bool>() ? "Yes" : "No";
    if (v.is_null()) return infra::kMissingFigure;
    return infra::plain_form(v);
}

pdf::Table kv_table(const Json& items, const std::vector<double>& col_widths) {
    pdf::Table t;
    t.rows.push_back({"Parameter", "Value"});
    if (!items.is_array()) throw std::invalid_argument("kv_table: the items are not a list");
    std::size_t n = 0;
    for (const Json& item : items) {
        ++n;
        // The count in the message starts at 1, and an item that is not a list is reported as one
        // value given.
        if (!item.is_array() || item.size() != 2)
            throw std::invalid_argument("kv_table: item " + std::to_string(n) + " does not hold exactly two values (" +
                                        std::to_string(item.is_array() ? item.size() : 1) + " given)");
        t.rows.push_back({infra::plain_form(item[0]), report_fmt(item[1])});
    }
    t.col_widths = col_widths.empty() ? std::vector<double>{pdf::mm(90), pdf::mm(90)} : col_widths;
    t.style = table_style(6, false);
    return t;
}

pdf::Table kv_table(const Pairs& pairs, const std::vector<double>& col_widths) {
    Json items = Json::array();
    // Each pair becomes a list of exactly two values, so the shape checks of the other overload
    // hold for whatever is passed here.
    for (const auto& [label, value] : pairs) items.push_back(Json::array({label, value}));
    return kv_table(items, col_widths);
}

pdf::Table data_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                      const std::vector<double>& col_widths) {
    pdf::Table t;
    t.rows.push_back(headers);
    t.rows.insert(t.rows.end(), rows.begin(), rows.end());
    if (col_widths.empty()) {
        // Four headers get 45 mm each. The lower bound of 1 avoids a division by zero when there
        // are no headers; the width list is then empty.
        const double w = pdf::mm(180.0) / static_cast<double>(std::max<std::size_t>(headers.size(), 1));
        t.col_widths.assign(headers.size(), w);
    } else {
        t.col_widths = col_widths;
    }
    t.style = table_style(4, true);
    return t;
}

pdf::PageHook report_footer(const std::string& report_title) {
    // The title is captured by value because the hook is called after this function has returned,
    // when the caller's text may be gone. The page number is read from the canvas at each call.
    return [report_title](pdf::PageCanvas& canvas) {
        const double baseline = pdf::mm(12);
        canvas.draw_string(pdf::mm(20), baseline, report_title + "  |  Page " + std::to_string(canvas.page_number()),
                           false, 8, kGrey);
        canvas.draw_right_string(pdf::Geometry::page_w - pdf::mm(20), baseline, "Quorvel", false, 8, kGrey);
    };
}

const ReportStyles& report_styles() {
    static const ReportStyles styles = [] {
        ReportStyles s;
        // These initialisers are positional: a field added to or moved within pdf::ParagraphStyle
        // shifts the values after it, so all seven lines must be changed together.
        s.title = {"DocTitle", true, 22, 22, kNavy, pdf::Align::Centre, 0, 0, 6, false, std::nullopt, 0, 0, 0, 0};
        s.subtitle = {"Subtitle", false, 11, 12, kGrey, pdf::Align::Centre, 0, 0, 4, false, std::nullopt, 0, 0, 0, 0};
        s.h1 = {"H1", true, 14, 22, kWhite, pdf::Align::Left, 4, 14, 6, true, kNavy, 4, 4, 6, 6};
        s.h2 = {"H2", true, 11, 18, kNavy, pdf::Align::Left, 2, 8, 4, true, kLight, 2, 2, 4, 4};
        s.body = {"Normal", false, 9, 12, Qt::black, pdf::Align::Left, 0, 0, 0, false, std::nullopt, 0, 0, 0, 0};
        s.cap = {"FigCaption", false, 9, 12, kNavy, pdf::Align::Centre, 0, 2, 4, false, std::nullopt, 0, 0, 0, 0};
        s.gen_date = {"GenDate", false, 9, 12, kGrey, pdf::Align::Centre, 0, 0, 0, false, std::nullopt, 0, 0, 0, 0};
        return s;
    }();
    return styles;
}

bool counts_true(const Json& v) { return export_util::truthy(v); }

bool section_present(const Json& section) {
    if (!section.is_object() || section.empty()) return false;
    const auto it = section.find("error");
    // The error entry is judged by its value, not its presence: {"error": null} counts as a
    // section, {"error": "no solution"} does not.
    return it == section.end() || !counts_true(*it);
}

const Json& entry(const Json& map, const std::string& key) {
    // A static null lets the function return a reference even when nothing is found. Otherwise the
    // reference points into `map`, which must outlive it, so do not keep the result of a call on a
    // temporary.
    static const Json null_value;
    if (!map.is_object()) return null_value;
    const auto it = map.find(key);
    return it == map.end() ? null_value : *it;
}

Json value_or(const Json& map, const std::string& key, const Json& fallback) {
    // An entry holding null is still there: {"x": null} with a fallback of 0 gives null. The
    // result is a copy, so the fallback may be a temporary.
    if (map.is_object())
        if (const auto it = map.find(key); it != map.end()) return *it;
    return fallback;
}

std::vector<std::string> ans_candidates() {
    std::error_code ec;
    return {fs::current_path(ec).string(), report_program_folder()};
}

std::optional<std::string> _resolve_ans(const std::string& fname) {
    for (const std::string& dir : ans_candidates()) {
        if (dir.empty()) continue;
        // Joining an absolute `fname` replaces the folder, so such a path is tested as it stands.
        const fs::path p = fs::path(dir) / fname;
        if (exists_entry(p)) return p.string();
    }
    return std::nullopt;
}

ImageService& report_images_service() {
    // The captures are wrapped in lambdas because a std::function does not carry default
    // arguments; the calls inside them leave out the wait and so take the declared 0.5 s.
    static ImageService service{
        ReportImages{[](const std::string& tmp) { return capture_geometry_image(tmp); },
                     [](const std::string& ans, const std::string& tmp, const std::string& label, double upper) {
                         return capture_flux_density_image(ans, tmp, label, upper);
                     },
                     [](const Json& data, const std::string& tmp) { return capture_winding_diagram_image(data, tmp); }},
        {}};
    return service;
}

ReportImages stub_report_images() {
    // All three captures are set, so callers can call them without first testing for an empty
    // std::function.
    ReportImages r;
    r.capture_geometry_image = [](const std::string&) { return std::optional<std::string>(); };
    r.capture_flux_density_image = [](const std::string&, const std::string&, const std::string&, double) {
        return std::optional<std::string>();
    };
    r.capture_winding_diagram_image = [](const Json&, const std::string&) { return std::optional<std::string>(); };
    return r;
}

ReportImages load_report_images(std::string* reason) {
    const ImageService& service = report_images_service();
    if (service.images) return *service.images;
    // `reason` may be null, and it is left untouched when the captures are installed.
    if (reason) *reason = service.why;
    return stub_report_images();
}

std::function<QDateTime()>& report_clock() {
    static std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

std::string generated_line() {
    const QDateTime now = report_clock()();
    return "Generated: " + QLocale::c().toString(now, QStringLiteral("dd MMMM yyyy, HH:mm")).toStdString();
}

}  // namespace reports
