#pragma once
// Short ways to append to a report's story.
#include <algorithm>
#include <string>
#include <variant>

#include "app/reports/pdf/elements.hpp"
#include "app/reports/report_kit.hpp"
#include "core/infra/text_form.hpp"

namespace reports {

inline const ReportStyles& st() { return report_styles(); }
inline void para(pdf::Story& s, const std::string& text, const pdf::ParagraphStyle& style) {
    s.push_back(pdf::Paragraph{text, style});
}
inline void space(pdf::Story& s, double mm) { s.push_back(pdf::Spacer{mm}); }
inline void page_break(pdf::Story& s) { s.push_back(pdf::PageBreak{}); }
inline void image(pdf::Story& s, const std::string& path, double height, const std::string& what) {
    s.push_back(pdf::Image{path, kPageWidth, height, what});
}
// A dash in a table stands for a figure the results file does not hold as a number: said
// once, at the end, so no reader takes it for a zero.
inline void note_missing_figures(pdf::Story& s) {
    const auto dashed = [](const pdf::Element& e) {
        const auto* t = std::get_if<pdf::Table>(&e);
        if (!t) return false;
        for (const auto& row : t->rows)
            for (const std::string& cell : row)
                if (cell == infra::kMissingFigure) return true;
        return false;
    };
    if (std::none_of(s.begin(), s.end(), dashed)) return;
    space(s, 4);
    para(s,
         std::string(infra::kMissingFigure) + " in a table: the results file holds no figure there (a study not run, a "
                                              "figure not computed, or a value that is not a finite number).",
         st().body);
}
// The title block of both reports: 30 mm, the title, the subtitle, a navy rule, the date
// line, a page break.
inline void title_block(pdf::Story& s, const std::string& title, const std::string& subtitle) {
    space(s, 30);
    para(s, title, st().title);
    para(s, subtitle, st().subtitle);
    s.push_back(pdf::HRule{1.5, kNavy, 1.0, 1, 4});
    space(s, 4);
    para(s, generated_line(), st().gen_date);
    page_break(s);
}

}  // namespace reports
