#pragma once
// Short ways to append to a report's story.
#include <string>

#include "app/reports/pdf/elements.hpp"
#include "app/reports/report_kit.hpp"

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
