#pragma once
// The same kind of outside input at any size, for the readers' scaling test and their
// benchmark: each maker gives about `bytes` bytes of it, more of the same parts for a
// larger size, and how many parts that is.
#include <cstddef>
#include <string>
#include <vector>

#include "support/xlsx_fixture.hpp"

namespace test_support {

struct Scaled {
    std::string bytes;
    std::size_t items = 0;
};

// A flat map of texts, as project data and the settings file are: {"Key 0": "0.5", ...};
// items: its keys.
Scaled flat_map(std::size_t bytes);
// A material library of steels, magnets and windings with the usual keys, a short
// nonlinear curve for each steel; items: its records.
Scaled material_library(std::size_t bytes);
// A library whose one steel record holds every key; items: that record's keys.
Scaled wide_record_library(std::size_t bytes);
// A results file: per-step maps of named quantities beside curves; items: the steps.
Scaled results_file(std::size_t bytes);
// A workbook of one sheet: a time, three currents and a shared label per row. `items`
// gets the rows; about `bytes` bytes inflated.
std::vector<ZipPart> workbook(std::size_t bytes, std::size_t& items);

}  // namespace test_support
