#pragma once
// The Results page's 38 sections as data: member, title, column, visibility at start and
// rows (label, field key, unit, placeholder), in placement order, left column first.
#include <span>

#include "app/results/results_page.hpp"

namespace results {

struct RowSpec {
    const char* label;
    const char* key;
    const char* unit = "";
    const char* placeholder = "";
    Shown shown = Shown::Fixed4;
};

enum class Column { Left, Right };

struct SectionSpec {
    ResultsPage::Section* ResultsPage::*member;
    const char* title;
    Column column;
    bool visible_at_start;  // the permanent-magnet sections
    std::span<const RowSpec> rows;
};

std::span<const SectionSpec> section_catalogue();

// The page members of the induction-motor sections, in ImSection order.
std::span<ResultsPage::Section* ResultsPage::* const> im_section_members();

}  // namespace results
