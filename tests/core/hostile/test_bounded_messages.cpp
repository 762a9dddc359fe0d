// Every reader of outside input, handed one huge hostile value where it quotes what it
// read, says so in a short text: its errors, warnings, log and console lines each stay
// under a kilobyte and still name the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/export/xlsx/reader.hpp"
#include "core/infra/femm/client.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "core/project/qvl_io.hpp"
#include "fem/session.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_fixture.hpp"

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// 10u << 20 is 10,485,760 bytes.
constexpr std::size_t kHuge = 10u << 20;       // what the JSON readers and the engine take
// Must stay below the workbook's token limit, or its cases would stop at that limit and never
// reach the fault they are about. The case that wants the limit uses the kHuge text.
constexpr std::size_t kHugeToken = 1'000'000;  // what fits one token of a workbook part

struct CapturedLog : infra::LogSink {
    std::vector<std::string> lines;
    // Each call becomes one entry. The text is copied because the view need not outlive the call.
    void write(std::string_view line) override { lines.emplace_back(line); }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a line break ends at the end of the text. A final line break adds no
        // empty entry: "a\nb\n" gives two lines.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// All that a call said: what it threw, what it logged and what it printed, line by line.
std::vector<std::string> said(const std::function<std::vector<std::string>()>& call) {
    // Gathers what every channel said, so a case need not know whether its reader throws, warns or
    // prints. The sink is shared so that its lines can still be read after it is taken out of the
    // log.
    auto sink = std::make_shared<CapturedLog>();
    infra::set_log_sinks({sink});
    CaptureStdout();
    std::vector<std::string> out;
    try {
        out = call();
    } catch (const std::exception& e) {
        out.push_back(e.what());
    }
    // Placed after the catch so that the capture ends whether or not the call threw; a capture
    // left open would swallow later output.
    const std::vector<std::string> printed = lines_of(GetCapturedStdout());
    infra::set_log_sinks({});
    out.insert(out.end(), sink->lines.begin(), sink->lines.end());
    out.insert(out.end(), printed.begin(), printed.end());
    return out;
}

// The temporary stream closes at the end of the statement, so the file is complete before a reader
// opens it.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> library_load(const fs::path& dir, const std::string& text) {
    put(dir / "material_lib.json", text);
    // The folder is a setting outside this function; it is emptied again after the load so that
    // later cases do not inherit it.
    materials::set_resource_folder(dir.string());
    const materials::LibraryLoad load = materials::load_material_lib_checked();
    materials::set_resource_folder({});
    std::vector<std::string> out = load.warnings;
    if (!load.reason.empty()) out.push_back(load.reason);
    return out;
}

// The rows go in unescaped, so a case can write any cell markup it likes.
std::string sheet_with(const std::string& rows) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

std::vector<std::string> workbook(const fs::path& dir, const std::string& sheet,
                                  const std::string& strings = "<sst><si><t>a</t></si></sst>") {
    const fs::path book = dir / "book.xlsx";
    test_support::write_zip(book.string(), test_support::one_sheet_parts(strings, sheet));
    xlsx::read_active_sheet(book.string());
    // Nothing to report from here: the reader's complaint arrives as an exception and is caught in
    // said. The default strings part holds a single text, so any index but 0 is out of reach.
    return {};
}

std::vector<std::string> archive(const fs::path& dir, const std::vector<std::string>& femm_names) {
    // A minimal project file comes first, so that the member names are what the case is about.
    std::vector<test_support::ZipPart> parts = {{"project_data.json", "{\"Mot_Family\": \"PMSM\"}"}};
    for (const std::string& n : femm_names) parts.push_back({n, "x"});
    const fs::path path = dir / "p.qvl";
    test_support::write_zip(path.string(), parts);
    fs::create_directories(dir / "open");
    qvl_io::read_qvl(path, dir / "open");
    return {};
}

}  // namespace

TEST(BoundedMessages, AHugeValueGivesMessagesUnderAKilobyteFromEveryReader) {
    test_support::ScratchDir dir("bounded");
    const std::string name(kHuge, 'N');
    const std::string token(kHugeToken, '7');
    const std::string zip_name(65'000, 'w');  // a member name near the archive format's own limit
    struct Case {
        const char* reader;
        std::function<std::vector<std::string>()> call;
        // It is enough that one of the texts contains this piece.
        const char* fault;  // a piece of the text that names the fault
    };
    // The lambdas hold name, token, zip_name and dir by reference, so the table must not outlive
    // this function. Each one builds its input when called, which keeps the huge texts from all
    // existing at once.
    const std::vector<Case> cases = {
        {"library: a bad density of a huge name",
         [&] { return library_load(dir.path(), R"({"steel": [{"name": ")" + name + R"(", "density": -5}]})"); },
         "density -5.0 lies outside"},
        {"library: a bad curve of a huge name",
         [&] {
             // The two points contradict each other: the first column falls from 1 to 0.8 while
             // the second rises from 100 to 200.
             return library_load(dir.path(), R"({"steel": [{"name": ")" + name +
                                                 R"(", "bh_curve_type": "Nonlinear B-H Curve", "bh_data": [[1, 100], [0.8, 200]]}]})");
         },
         "H must increase with B"},
        {"library: a curve row that is a huge map",
         [&] {
             return library_load(dir.path(), R"({"steel": [{"name": "S", "bh_curve_type": "Nonlinear B-H Curve",
                                                 "bh_data": [{"k": ")" + name + R"("}]}]})");
         },
         "is not a list of two values"},
        {"material definition: a field that is no number, of a huge name",
         [&] {
             // The client talks to a recording endpoint, so no solver is needed to reach the check
             // of ux.
             femm::FemmClient client([](bool) { return std::make_unique<femm::RecordingEndpoint>(); });
             client.openfemm(1, dir.path().string());
             materials::add_material_to_femm(client, Json{{"type", "winding"}, {"name", name}, {"ux", "one"}});
             return std::vector<std::string>{};
         },
         "ux is not a number"},
        {"workbook: a number that is not one",
         [&] { return workbook(dir.path(), sheet_with("<row><c><v>x" + token + "</v></c></row>")); }, "not a number"},
        {"workbook: a truth value that is not one",
         [&] { return workbook(dir.path(), sheet_with("<row><c t=\"b\"><v>" + token + "</v></c></row>")); },
         "not a truth value"},
        {"workbook: a bad cell reference",
         [&] { return workbook(dir.path(), sheet_with("<row><c r=\"A" + token + "\"><v>1</v></c></row>")); },
         "is not valid"},
        {"workbook: a bad row number",
         [&] { return workbook(dir.path(), sheet_with("<row r=\"" + token + "\"/>")); }, "is not valid"},
        {"workbook: an unknown cell type",
         [&] { return workbook(dir.path(), sheet_with("<row><c t=\"" + token + "\"><v>1</v></c></row>")); },
         "has the unknown type"},
        {"workbook: a shared string that is not there",
         [&] { return workbook(dir.path(), sheet_with("<row><c t=\"s\"><v>" + token + "</v></c></row>")); },
         "which the workbook does not hold"},
        {"workbook: a token past the part's limit",
         [&] { return workbook(dir.path(), sheet_with("<row><c><v>" + name + "</v></c></row>")); },
         "passes the limit of"},
        {"engine: a circuit defined twice under a huge name",
         [&] {
             // The engine speaks in two ways, through its warning sink and in its replies. Both go
             // into out, so both are held to the limit.
             fem::Session s;
             std::vector<std::string> out;
             s.set_warning_sink([&](std::string_view line) { out.emplace_back(line); });
             // The second mi_addcircprop repeats the name and causes the warning. The last command
             // uses a name that was not defined, so the huge text is also tried there.
             for (const std::string& c : {std::string("newdocument(0)"), "mi_addcircprop(\"" + name + "\",1,1)",
                                         "mi_addcircprop(\"" + name + "\",2,1)", "mi_modifycircprop(\"x" + name + "\",1,0)"}) {
                 const std::string reply = s.execute(c);
                 if (!reply.empty()) out.push_back(reply);
             }
             return out;
         },
         "defined again"},
        {"archive: members of very long names",
         [&] {
             // The longest of these names is 65,017 bytes, still within the 65,535 a zip entry can
             // state. The one starting with ../ points outside the target folder and is the entry
             // to be refused.
             return archive(dir.path(), {"temp_wdg" + zip_name + ".FEM", "../temp_wdg" + zip_name + ".FEM",
                                         "temp_IM_rated" + zip_name + ".FEM", "temp_wdg" + std::string(240, 'w') + ".FEM"});
         },
         "SECURITY: refusing unsafe archive entry"},
        {"archive: many members of long names",
         [&] {
             std::vector<std::string> names;
             // Each name is short enough alone, but 200 of about 314 characters would make some
             // 63,000 if listed in full. The list therefore has to be cut, and " more]" marks the
             // cut.
             for (int i = 0; i < 200; ++i) names.push_back("temp_wdg" + std::to_string(i) + std::string(300, 'w') + ".FEM");
             return archive(dir.path(), names);
         },
         " more]"},
        {"wire size field of a huge text",
         [&] {
             num::wire_groups(Json{{"wire_size", "0.5, x" + name}, {"num_wires", "1, 1"}});
             return std::vector<std::string>{};
         },
         "Wire size field contains a non-numeric value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        const std::vector<std::string> texts = said(c.call);
        // Silence would pass the size check below without testing anything, and texts.front()
        // needs an entry.
        ASSERT_FALSE(texts.empty());
        bool named = false;
        for (const std::string& t : texts) {
            // Every text must be short, not just the one that names the fault. The failure output
            // is cut to 200 characters, so a huge text does not flood the test log.
            EXPECT_LT(t.size(), 1024u) << t.substr(0, 200);
            named = named || t.find(c.fault) != std::string::npos;
        }
        EXPECT_TRUE(named) << texts.front().substr(0, 300);
        // Gives the next archive case an empty target folder. For cases that made none, removing
        // it does nothing.
        fs::remove_all(dir / "open");
    }
}
