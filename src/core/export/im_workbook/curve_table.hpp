#pragma once
// Pieces both induction-motor workbooks share: the motoring part of the torque-slip curve
// as a table, the losses of the power balance, and the material-weight rows.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/sheet_rows.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/im/loss_balance.hpp"
#include "core/infra/json/json.hpp"

namespace im_workbook {

// A key's value rounded like a cell: reals to `dec` places, anything else as stored, the
// empty text when the key is missing.
Json _pv(const Json& d, const char* key, int dec, const char* where);

struct CurveColumn {
    const char* heading;
    const char* key;
    std::vector<const char*> fallbacks;
    std::optional<Json> values = std::nullopt;  // the list itself, instead of the curve's under `key`
};

// Throws std::runtime_error naming a loss of the balance that the curve holds as anything
// but a list (null and empty values count as missing).
void check_loss_lists(const Json& ts, bool single_phase);
// A column per loss of the balance (im::curve_losses), headed "P_cu_stator (W)" and so on:
// reals, null where the curve holds no number; an empty list for a loss the curve lacks.
// Checks the lists first.
std::vector<CurveColumn> loss_columns(const Json& ts, bool single_phase);

// "Loss Breakdown" rows at one point: a row per loss of the balance (2 places, the empty
// text for one it lacks), the input and output power (2 places), and the total loss, input
// less output power rounded once to 2 places when both are stored as reals, else the empty
// text.
export_util::LabelRows loss_breakdown_rows(const std::vector<std::pair<im::Loss, std::optional<double>>>& losses,
                                           const Json& p_in, const Json& p_out);

// The list under `key` of the curve, else under each fallback in turn while it is empty;
// when all are empty prints "<tag> ts_curve missing '<key>' – column skipped" and returns
// the last value looked up.
Json _col(const Json& ts, const std::string& tag, const char* key, const std::vector<const char*>& fallbacks);

// From row 2 of `ws`: the headings of the columns that have data ("Slip (-)" first, from
// the curve's slip list; a column with its own values takes them, one without through _col),
// one row per slip in [0, 1] in stored order, reals to 6 places, panes frozen at A3, widths
// 12 then 14. With no slip list: the note in A2 alone.
void write_curve_table(xlsx::Sheet& ws, const ExcelStyler& st, const Json& ts, const std::string& tag,
                       const std::vector<CurveColumn>& columns);

// "Saturation Map" below its title: with `shown`, the header "I_peak (A)" and
// `inductance_heading`, the current/inductance pairs to the shorter list (6 and `inductance_dec`
// places) and panes frozen at A3; else the note. Widths 16 and 16 either way.
void write_saturation_rows(xlsx::Sheet& ws, const ExcelStyler& st, bool shown, const Json& currents,
                           const Json& inductances, const char* inductance_heading, int inductance_dec);

// Rows 3-8 of "Material Weights": component, the project's material, the mass (4 places).
void write_weight_rows(xlsx::Sheet& ws, const ExcelStyler& st, const Json& proj_data, const Json& mw,
                       const char* copper_label, const char* copper_material_key);

}  // namespace im_workbook
