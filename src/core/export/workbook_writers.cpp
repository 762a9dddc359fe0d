/*
 * Routes the export call of a motor family to a writer held in a shared table, which can be
 * swapped while the program runs. The three global functions hand their slot to run, which copies
 * the writer out and calls it with the arguments unchanged. The table starts empty, so
 * register_workbook_writers has to run, or a writer be set, before an export.
 */
#include "core/export/workbook_writers.hpp"

#include <array>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/export/im_workbook/im1ph_workbook.hpp"
#include "core/export/im_workbook/im3ph_workbook.hpp"
#include "core/export/pmsm_workbook/pmsm_workbook.hpp"

namespace export_util {

namespace {

// The enumerators of WriterSlot index the array, so a new one needs a larger size here and a word
// in family_word.
struct Slots {
    std::mutex mutex;
    std::array<WorkbookWriter, 3> writers;
};

Slots& slots() {
    // Built on first use, which lets other static initialisers install writers.
    static Slots s;
    return s;
}

const char* family_word(WriterSlot slot) {
    switch (slot) {
        case WriterSlot::Pmsm: return "permanent-magnet";
        case WriterSlot::Im3ph: return "three-phase induction-motor";
        case WriterSlot::Im1ph: return "single-phase induction-motor";
    }
    return "?";
}

void run(WriterSlot slot, xlsx::Workbook& wb, const Json& proj_data, const Json& results, const ExcelStyler& st) {
    WorkbookWriter writer;
    {
        // The lock covers the copy alone: an export may take long, and a writer that calls
        // set_workbook_writer would otherwise block on the mutex its own thread holds.
        std::lock_guard lock(slots().mutex);
        writer = slots().writers[static_cast<std::size_t>(slot)];
    }
    if (!writer)
        throw std::runtime_error(std::string("the ") + family_word(slot) + " workbook writer is not available in this build");
    writer(wb, proj_data, results, st);
}

}  // namespace

WorkbookWriter set_workbook_writer(WriterSlot slot, WorkbookWriter writer) {
    std::lock_guard lock(slots().mutex);
    return std::exchange(slots().writers[static_cast<std::size_t>(slot)], std::move(writer));
}

void register_workbook_writers() {
    set_workbook_writer(WriterSlot::Pmsm, pmsm_workbook::write_pmsm_workbook);
    set_workbook_writer(WriterSlot::Im3ph, im_workbook::write_im3ph_workbook);
    set_workbook_writer(WriterSlot::Im1ph, im_workbook::write_im1ph_workbook);
}

}  // namespace export_util

void _export_data_pmsm(xlsx::Workbook& wb, const Json& proj_data, const Json& results, const ExcelStyler& st) {
    export_util::run(export_util::WriterSlot::Pmsm, wb, proj_data, results, st);
}

void _export_data_im3ph(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw, const ExcelStyler& st) {
    export_util::run(export_util::WriterSlot::Im3ph, wb, proj_data, im_raw, st);
}

void _export_data_im1ph(xlsx::Workbook& wb, const Json& proj_data, const Json& im_raw, const ExcelStyler& st) {
    export_util::run(export_util::WriterSlot::Im1ph, wb, proj_data, im_raw, st);
}
