/*
 * Checks a coil table row by row and gathers the faults as text for the user instead of throwing.
 * Cells are first brought to text, so a number and its written form pass through the same parser.
 * A row's faults are joined on one line, and the lines are cut to the caller's limit only after
 * the whole table has been read, so that the count of remaining rows is exact.
 */
#include "core/winding/table_check.h"

#include <vector>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace winding {

namespace {

// A missing key and a stored null both become the empty text, so the callers report them as empty
// and not as malformed.
std::string cell_text(const Json& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : infra::plain_form(*it);
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// What is wrong with one slot cell, or nothing.
std::optional<std::string> slot_problem(const std::string& text, const char* what, std::int64_t slot_count) {
    const std::string range = " between 1 and " + std::to_string(slot_count);
    // Blank is tested before parsing so that an empty cell gets its own wording instead of being
    // called not a whole number.
    if (blank(text)) return std::string(what) + " is empty";
    const auto n = num::parse_int_text(text);
    if (!n) return std::string(what) + " " + infra::quote_excerpt(text) + " is not a whole number" + range;
    if (*n < 1 || *n > slot_count) return std::string(what) + " " + std::to_string(*n) + " is not" + range;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> coil_table_problem(const Json& rows, std::int64_t slot_count, bool tooth_coils,
                                              std::size_t most_lines) {
    if (rows.is_null()) return std::nullopt;
    if (!rows.is_array()) return std::string("The coil table is not a list of rows.");
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string head = "Row " + std::to_string(i + 1) + ": ";
        const Json& row = rows[i];
        if (!row.is_object()) {
            lines.push_back(head + "not a row of cells");
            // Without cells there is nothing further to check, and the lookups below need a
            // record.
            continue;
        }
        std::vector<std::string> faults;
        if (auto p = slot_problem(cell_text(row, "in slot"), tooth_coils ? "tooth" : "in slot", slot_count))
            faults.push_back(*p);
        const std::string in = cell_text(row, "in slot"), out = cell_text(row, "Out slot");
        // A tooth coil may leave this cell blank, but one that is filled in must still name a
        // valid slot.
        if (!(tooth_coils && blank(out)))
            if (auto p = slot_problem(out, "out slot", slot_count)) faults.push_back(*p);
        // Both sides of such a coil lie in one slot: their currents cancel, and the model
        // would place the second on the first's label.
        if (!tooth_coils && faults.empty())
            if (const auto a = num::parse_int_text(in), b = num::parse_int_text(out); a && b && *a == *b)
                faults.push_back("coil " + std::to_string(i + 1) + " enters and leaves slot " + std::to_string(*a) +
                                 ": its out slot must be another slot");
        const std::string turns = cell_text(row, "Turns");
        const auto t = num::parse_int_text(turns);
        // The parse result is tested first, since an unreadable cell has no value to compare; 0
        // and negative turns are refused with the same message as text.
        if (!t || *t < 1)
            faults.push_back(blank(turns) ? std::string("turns is empty")
                                          : "turns " + infra::quote_excerpt(turns) + " is not a positive whole number");
        if (blank(cell_text(row, "Phase"))) faults.push_back("the phase is empty");
        if (faults.empty()) continue;
        std::string line = head;
        for (std::size_t k = 0; k < faults.size(); ++k) line += (k ? "; " : "") + faults[k];
        lines.push_back(line);
    }
    if (lines.empty()) return std::nullopt;
    std::string text;
    // With 12 faulty rows and a limit of 10, ten lines are shown and the last line reads "… and 2
    // more rows".
    const std::size_t shown = std::min(lines.size(), most_lines);
    for (std::size_t k = 0; k < shown; ++k) text += (k ? "\n" : "") + lines[k];
    if (const std::size_t more = lines.size() - shown; more > 0)
        text += "\n\u2026 and " + std::to_string(more) + (more == 1 ? " more row" : " more rows");
    return text;
}

}  // namespace winding
