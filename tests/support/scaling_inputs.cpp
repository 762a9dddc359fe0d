/*
 * Grows JSON texts and worksheet parts by adding numbered records until the text gathered so far
 * reaches the wanted size. The size is tested before a record is added, so the last one may run
 * past the target, and the closing text comes on top. What a record holds follows from its number
 * alone, so inputs of two sizes share their leading records.
 */
#include "support/scaling_inputs.hpp"

#include "core/infra/text_form.hpp"

namespace test_support {

namespace {

constexpr const char* kSheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string real(double x) { return infra::format_real(x); }

}  // namespace

Scaled flat_map(std::size_t bytes) {
    Scaled out;
    out.bytes = "{";
    while (out.bytes.size() < bytes) {
        // The separator goes before every entry but the first, since JSON allows no trailing
        // comma; a size of 0 gives "{}".
        if (out.items) out.bytes += ", ";
        out.bytes += "\"Key " + std::to_string(out.items) + "\": \"" + real(0.5 * static_cast<double>(out.items)) + "\"";
        ++out.items;
    }
    out.bytes += "}";
    return out;
}

Scaled material_library(std::size_t bytes) {
    // Records are made in turn but the file groups them by category, so each category gathers its
    // own list until the end.
    std::string lists[3];
    const char* categories[] = {"steel", "magnet", "winding"};
    std::size_t total = 0;
    Scaled out;
    while (total < bytes) {
        // Steel, magnet, winding in rotation, so the list lengths differ by at most one. The
        // number runs across all three: "steel 0", "magnet 1", "winding 2", "steel 3".
        const std::size_t k = out.items % 3;
        const std::string n = std::to_string(out.items);
        std::string rec = std::string("{\"type\": \"") + categories[k] + "\", \"name\": \"" + categories[k] + " " + n +
                          "\", \"density\": 7650.0, \"conductivity\": 2.0";
        if (k == 0)
            rec += ", \"bh_curve_type\": \"Nonlinear B-H Curve\", \"kh\": 0.02, \"kc\": 8e-05, \"n\": 1.9, "
                   "\"lam_fill_factor\": 0.97, \"bh_data\": [[0.0, 0.0], [1.0, 150.0], [1.6, 3000.0]]}";
        else if (k == 1)
            rec += ", \"Br\": 1.2, \"Hc\": 900000.0, \"ux\": 1.05}";
        else
            rec += ", \"temp_coeff_resistance\": 0.00393, \"temp_coeff_ref_temp\": 20.0}";
        if (!lists[k].empty()) lists[k] += ", ";
        lists[k] += rec;
        // The 2 stands for the comma and blank between records.
        total += rec.size() + 2;
        ++out.items;
    }
    out.bytes = "{";
    for (int k = 0; k < 3; ++k)
        out.bytes += std::string(k ? ", \"" : "\"") + categories[k] + "\": [" + lists[k] + "]";
    out.bytes += "}";
    return out;
}

Scaled wide_record_library(std::size_t bytes) {
    Scaled out;
    out.bytes = "{\"steel\": [{\"type\": \"steel\", \"name\": \"Wide\"";
    // "type" and "name" are already written and count as keys, so the added ones start at "note 2"
    // and items ends as the record's full key count.
    out.items = 2;
    while (out.bytes.size() < bytes) {
        out.bytes += ", \"note " + std::to_string(out.items) + "\": " + std::to_string(out.items);
        ++out.items;
    }
    out.bytes += "}], \"magnet\": [], \"winding\": []}";
    return out;
}

Scaled results_file(std::size_t bytes) {
    Scaled out;
    std::string steps, curve;
    // Both texts gain one entry per pass, so the curve has as many points as there are steps. Step
    // 4 has torque 1 and speed 4, and its curve point is 0.5.
    while (steps.size() + curve.size() < bytes) {
        const double a = static_cast<double>(out.items);
        if (out.items) steps += ", ", curve += ", ";
        steps += "\"step " + std::to_string(out.items) + "\": {\"torque_Nm\": " + real(a * 0.25) +
                 ", \"speed_rpm\": " + real(a) + ", \"efficiency\": " + real(0.9) + "}";
        curve += real(a * 0.125);
        ++out.items;
    }
    out.bytes = "{\"torque_speed\": {" + steps + "}, \"curve\": [" + curve + "], \"status\": \"ok\"}";
    return out;
}

std::vector<ZipPart> workbook(std::size_t bytes, std::size_t& items) {
    std::string strings, rows;
    // Reset here, so whatever the caller had in it does not matter.
    items = 0;
    while (strings.size() + rows.size() < bytes) {
        // Rows count from 1 but shared strings from 0. With items at 2, row 3 gets the time 0.002,
        // and its E cell holds index 2, which is the third string, "Label 3". String and row must
        // therefore be added in the same pass.
        const std::string r = std::to_string(items + 1);
        strings += "<si><t>Label " + r + "</t></si>";
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + real(0.001 * static_cast<double>(items)) +
                "</v></c><c r=\"B" + r + "\"><v>1.5</v></c><c r=\"C" + r + "\"><v>-0.75</v></c><c r=\"D" + r +
                "\"><v>-0.75</v></c><c r=\"E" + r + "\" t=\"s\"><v>" + std::to_string(items) + "</v></c></row>";
        ++items;
    }
    return one_sheet_parts(std::string("<sst xmlns=\"") + kSheetNs + "\">" + strings + "</sst>",
                           std::string("<worksheet xmlns=\"") + kSheetNs + "\"><sheetData>" + rows +
                               "</sheetData></worksheet>");
}

}  // namespace test_support
