// The readers of outside input take the same kind of input at sizes ten times apart and
// read all of it, member for member, or refuse it early for the same reason at every size
// past their limit.
// Their time and memory at 100 KB, 1 MB and 10 MB are measured in bench/readers_scaling.cpp.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/export/xlsx/reader.hpp"
#include "core/infra/core_config.hpp"
#include "core/infra/json/reader.hpp"
#include "core/materials/library.hpp"
#include "core/project/qvl_io.hpp"
#include "support/scaling_inputs.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

constexpr std::size_t kSizes[] = {10'000, 100'000, 1'000'000};

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

}  // namespace

TEST(ReadersScaling, JsonFilesAreReadWholeInOrderAtEverySize) {
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        test_support::ScratchDir dir("scaling");

        // Project data through a saved archive, and the settings file: every key in order.
        const test_support::Scaled map = test_support::flat_map(size);
        const Json data = infra::read_json(map.bytes);
        ASSERT_EQ(data.size(), map.items);
        const std::string last = "Key " + std::to_string(map.items - 1);
        EXPECT_EQ(std::prev(data.end()).key(), last);
        fs::create_directories(dir / "open");
        CaptureStdout();
        qvl_io::write_qvl(dir / "p.qvl", data, std::nullopt, dir.path());
        const Json opened = qvl_io::read_qvl(dir / "p.qvl", dir / "open").project_data;
        GetCapturedStdout();
        EXPECT_EQ(opened, data);

        // The settings file holds a few keys: read whole within its limit, refused past it.
        put(dir / "settings.json", map.bytes);
        core_config::detail::override_settings_path((dir / "settings.json").string());
        if (map.bytes.size() <= core_config::kMaxSettingsBytes) {
            EXPECT_EQ(core_config::_read_all(), data);
            EXPECT_EQ(core_config::get_setting(last), data[last]);
        } else {
            EXPECT_EQ(core_config::_read_all(), Json::object());
            EXPECT_EQ(core_config::get_setting(last), nullptr);
        }
        core_config::detail::override_settings_path(std::nullopt);

        // The library, of many records and of one record of many keys.
        materials::set_resource_folder(dir.path().string());
        const test_support::Scaled lib = test_support::material_library(size);
        put(dir / "material_lib.json", lib.bytes);
        const auto load = materials::load_material_lib_checked();
        ASSERT_EQ(load.state, materials::LibraryState::Loaded) << load.reason;
        EXPECT_EQ(materials::material_names(load.lib, "steel").size() + materials::material_names(load.lib, "magnet").size() +
                      materials::material_names(load.lib, "winding").size(),
                  lib.items);
        const test_support::Scaled wide = test_support::wide_record_library(size);
        put(dir / "material_lib.json", wide.bytes);
        const auto wide_load = materials::load_material_lib_checked();
        ASSERT_EQ(wide_load.state, materials::LibraryState::Loaded) << wide_load.reason;
        EXPECT_EQ(wide_load.lib["steel"][0].size(), wide.items);
        materials::set_resource_folder({});

        // A results file.
        const test_support::Scaled results = test_support::results_file(size);
        const Json read = infra::read_json(results.bytes);
        EXPECT_EQ(read["torque_speed"].size(), results.items);
        EXPECT_EQ(read["curve"].size(), results.items);
        EXPECT_EQ(std::prev(read["torque_speed"].end()).key(), "step " + std::to_string(results.items - 1));
    }
}

TEST(ReadersScaling, WorkbooksAreReadWholeOrRefusedBeforeParsingAtEverySize) {
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        test_support::ScratchDir dir("scaling");
        std::size_t rows = 0;
        const fs::path book = dir / "book.xlsx";
        test_support::write_zip(book.string(), test_support::workbook(size, rows));
        const xlsx::Rows read = xlsx::read_active_sheet(book.string());
        ASSERT_EQ(read.size(), rows);
        EXPECT_EQ(read.back(), (xlsx::Row{0.001 * static_cast<double>(rows - 1), 1.5, -0.75, -0.75,
                                          "Label " + std::to_string(rows)}));

        // One element of attributes filling the part: refused for them at any size.
        auto parts = test_support::workbook(0, rows);
        std::string wide = "<row";
        for (std::size_t i = 0; wide.size() < size; ++i) wide += " a" + std::to_string(i) + "=\"\"";
        test_support::part_named(parts, "xl/worksheets/sheet1.xml").bytes =
            "<worksheet><sheetData>" + wide + "/></sheetData></worksheet>";
        test_support::write_zip(book.string(), parts);
        try {
            xlsx::read_active_sheet(book.string());
            ADD_FAILURE() << "read";
        } catch (const xlsx::ReadError& e) {
            EXPECT_EQ(e.reason(), "an element at line 1 has more than 128 attributes, the limit");
        }
    }
}

TEST(ReadersScaling, UnnumberedRowsAndArchiveMembersAreEachReadAtEverySize) {
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        test_support::ScratchDir dir("scaling");

        // Rows without numbers count one after another.
        std::string rows;
        std::size_t n = 0;
        while (rows.size() < size) rows += "<row><c><v>" + std::to_string(n++) + "</v></c></row>";
        const fs::path book = dir / "book.xlsx";
        test_support::write_zip(book.string(),
                                test_support::one_sheet_parts("<sst/>", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"));
        const xlsx::Rows read = xlsx::read_active_sheet(book.string());
        ASSERT_EQ(read.size(), n);
        EXPECT_EQ(read.back(), (xlsx::Row{static_cast<std::int64_t>(n - 1)}));

        // An archive of one member per 100 bytes asked of it: each written once.
        std::vector<test_support::ZipPart> parts = {{"project_data.json", "{\"Mot_Family\": \"PMSM\"}"}};
        while (parts.size() < size / 100) parts.push_back({"temp_wdg" + std::to_string(parts.size()) + ".FEM", "x"});
        test_support::write_zip((dir / "p.qvl").string(), parts);
        fs::create_directories(dir / "open");
        CaptureStdout();
        const qvl_io::QvlRead opened = qvl_io::read_qvl(dir / "p.qvl", dir / "open");
        GetCapturedStdout();
        EXPECT_EQ(opened.femm_files.size(), parts.size() - 1);
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "open"), fs::directory_iterator())),
                  parts.size() - 1);
    }
}
