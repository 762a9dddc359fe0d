#pragma once
// What opens and ends each page of a laid-out story, read from the layout's trace: a page
// must not end with a heading, and where a table runs on from one page to the next, neither
// page may hold a single body row of it.
#include <string>
#include <vector>

#include "app/reports/pdf/layout.hpp"

namespace test_support {

// The content of a page: its items without the footer and the spacers.
inline std::vector<const pdf::TraceItem*> page_content(const pdf::TracePage& page) {
    std::vector<const pdf::TraceItem*> out;
    for (const pdf::TraceItem& i : page.items)
        if (i.kind != "footer" && i.kind != "spacer") out.push_back(&i);
    return out;
}

inline bool is_heading(const pdf::TraceItem& i) { return i.kind == "paragraph" && !i.band.isNull(); }

// The body rows of a table piece (its rows below the one header row).
inline std::vector<int> body_rows(const pdf::TraceItem& t) {
    std::vector<int> out;
    for (int r : t.rows)
        if (r > 0) out.push_back(r);
    return out;
}

// The cells of the piece's row at `at` (an index into its rows), joined by " | ".
inline std::string row_text(const pdf::TraceItem& t, std::size_t at) {
    if (t.rows.empty()) return {};
    const std::size_t cols = t.texts.size() / t.rows.size();
    std::string out;
    for (std::size_t c = 0; c < cols && at * cols + c < t.texts.size(); ++c)
        out += (c ? " | " : "") + t.texts[at * cols + c];
    return out;
}

// One line per fault, naming the page (from 1) and what is wrong; empty when there is none.
inline std::vector<std::string> lone_page_edges(const pdf::LayoutTrace& trace) {
    std::vector<std::string> faults;
    for (std::size_t p = 0; p < trace.pages.size(); ++p) {
        const auto here = page_content(trace.pages[p]);
        if (here.empty()) continue;
        const std::string page = "page " + std::to_string(p + 1);
        if (is_heading(*here.back()))
            faults.push_back(page + " ends with the heading \"" + here.back()->texts[0] + "\"");
        if (p + 1 == trace.pages.size() || here.back()->kind != "table") continue;
        const auto next = page_content(trace.pages[p + 1]);
        if (next.empty() || next.front()->kind != "table") continue;
        const auto ending = body_rows(*here.back()), opening = body_rows(*next.front());
        // The next page carries on the same table: its first body row follows this page's last.
        if (ending.empty() || opening.empty() || opening.front() != ending.back() + 1) continue;
        if (ending.size() < 2)
            faults.push_back(page + " ends with one row of a table that goes on: " +
                             row_text(*here.back(), here.back()->rows.size() - 1));
        if (opening.size() < 2)
            faults.push_back("page " + std::to_string(p + 2) + " opens with one row of a table from the page before: " +
                             row_text(*next.front(), next.front()->rows.size() - 1));
    }
    return faults;
}

}  // namespace test_support
