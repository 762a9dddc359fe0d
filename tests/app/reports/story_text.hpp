#pragma once
// A story as lines a test can search: a paragraph's text, a table row's cells joined by
// " | ", "[space N]" for a spacer, "[page]" for a page break, "[image path]" for a picture.
#include <algorithm>
#include <string>
#include <vector>

#include "app/reports/pdf/elements.hpp"
#include "core/infra/text_form.hpp"

namespace test_support {

inline std::vector<std::string> story_lines(const pdf::Story& story) {
    std::vector<std::string> out;
    for (const pdf::Element& e : story) {
        if (const auto* p = std::get_if<pdf::Paragraph>(&e)) out.push_back(p->text);
        if (const auto* s = std::get_if<pdf::Spacer>(&e)) out.push_back("[space " + infra::format_general(s->height_mm, 6) + "]");
        if (std::holds_alternative<pdf::PageBreak>(e)) out.push_back("[page]");
        if (const auto* i = std::get_if<pdf::Image>(&e)) out.push_back("[image " + i->path + "]");
        if (std::holds_alternative<pdf::HRule>(e)) out.push_back("[rule]");
        if (const auto* t = std::get_if<pdf::Table>(&e)) {
            for (const auto& row : t->rows) {
                std::string line;
                for (std::size_t c = 0; c < row.size(); ++c) line += (c ? " | " : "") + row[c];
                out.push_back(line);
            }
        }
    }
    return out;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The index of the first line equal to `line` at or after `from`, or -1.
inline long find_line(const std::vector<std::string>& lines, const std::string& line, long from = 0) {
    for (long i = from; i < static_cast<long>(lines.size()); ++i)
        if (lines[static_cast<std::size_t>(i)] == line) return i;
    return -1;
}

// The lines from `first` up to (not including) the next line equal to `stop`.
inline std::vector<std::string> lines_between(const std::vector<std::string>& lines, const std::string& first,
                                              const std::string& stop) {
    std::vector<std::string> out;
    long i = find_line(lines, first);
    if (i < 0) return out;
    for (++i; i < static_cast<long>(lines.size()) && lines[static_cast<std::size_t>(i)] != stop; ++i)
        out.push_back(lines[static_cast<std::size_t>(i)]);
    return out;
}

}  // namespace test_support
