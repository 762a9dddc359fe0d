#pragma once
// Pieces both induction-motor workbooks share: the motoring part of the torque-slip curve
// as a table, and the material-weight rows.
#include <string>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace im_workbook {

// A key's value rounded like a cell: reals to `dec` places, anything else as stored, the
// empty text when the key is missing.
Json _pv(const Json& d, const char* key, int dec, const char* where);

struct CurveColumn {
    const char* heading;
    const char* key;
    std::vector<const char*> fallbacks;
};

// The list under `key` of the curve, else under each fallback in turn while it is empty;
// when all are empty prints "<tag> ts_curve missing '<key>' – column skipped" and returns
// the last value looked up.
Json _col(const Json& ts, const std::string& tag, const char* key, const std::vector<const char*>& fallbacks);

// From row 2 of `ws`: the headings of the columns that have data ("Slip (-)" first, from
// the curve's slip list), one row per slip in [0, 1] in stored order, reals to 6 places,
// panes frozen at A3, widths 12 then 14. With no slip list: the note in A2 alone.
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
