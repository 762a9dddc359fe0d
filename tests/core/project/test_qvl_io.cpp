/*
 * Checks how a project is saved to a .qvl zip archive and opened again, and what stays untouched
 * when either is refused or cut short. The archive tests work in fresh folders, lay files down
 * with put or make_zip_named, call write_qvl or read_qvl, and compare folder snapshots, member
 * lists and captured console text. Odd archives are built with libzip directly, so that their
 * names and contents do not pass through write_qvl. Some tests change the umask or TMPDIR, state
 * shared by the whole process, and put it back before they end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <limits>
#include <map>
#include <random>
#include <thread>

#include "core/infra/json/writer.hpp"
#include "core/project/qvl_io.hpp"
#include "support/checkout_paths.hpp"

namespace fs = std::filesystem;
using namespace qvl_io;

namespace {

int counter = 0;

// The process id keeps parallel runs apart, and the counter keeps apart two calls with one name. A
// folder left by an earlier process with the same id is removed first, so the result starts out
// empty.
fs::path fresh_dir(const std::string& name) {
    fs::path d = fs::path(testing::TempDir()) /
                 ("qvl_io_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Name -> contents of every entry of a folder (recursively), for before/after comparison.
std::map<std::string, std::string> snapshot(const fs::path& d) {
    // Folders get a marker text, so a stray empty folder also shows up as a difference.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(d))
        out[fs::relative(e.path(), d).string()] = e.is_regular_file() ? slurp(e.path()) : "<dir>";
    return out;
}

struct Member {
    std::string name, data;
};

// An archive written member by member, exactly as named (no guard of our own).
void make_zip_named(const fs::path& path, const std::vector<Member>& members) {
    fs::remove(path);
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The ASSERT_ checks need a void function and end only this helper, not the calling test.
    ASSERT_NE(z, nullptr);
    for (const Member& m : members) {
        // libzip takes the buffer without copying it and reads it in zip_close, so `members` has
        // to live until then.
        zip_source_t* s = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
        // Without the overwrite flag a name already in the archive is turned down, so one call
        // cannot make two entries of the same name.
        const zip_int64_t idx = zip_file_add(z, m.name.c_str(), s, ZIP_FL_ENC_RAW);
        ASSERT_GE(idx, 0) << m.name;
        zip_set_file_compression(z, idx, ZIP_CM_DEFLATE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Catches what is written to std::cout for as long as it lives and puts the old buffer back when
// it goes, also when an assertion leaves the test early. `out` is declared before `saved` because
// its buffer is handed over while `saved` is being set. Captures may nest as long as the inner one
// ends first.
struct Console {
    std::ostringstream out;
    std::streambuf* saved;
    Console() : saved(std::cout.rdbuf(out.rdbuf())) {}
    ~Console() { std::cout.rdbuf(saved); }
    std::string text() const { return out.str(); }
};

// Lists the entries in archive order and checks on the way that each is deflated. An archive that
// does not open gives an empty list, so callers compare with the full list they expect.
std::vector<std::string> member_names(const fs::path& archive) {
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    std::vector<std::string> names;
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        names.emplace_back(zip_get_name(z, i, 0));
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << names.back();
    }
    zip_discard(z);
    return names;
}

// Expects an archive that opens and holds `name`. The size from zip_stat is the unpacked one, so
// the buffer has room for the whole member.
std::string member_data(const fs::path& archive, const std::string& name) {
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    zip_stat_t st;
    zip_stat(z, name.c_str(), 0, &st);
    std::string out(st.size, '\0');
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    zip_discard(z);
    return out;
}

}  // namespace

TEST(QvlFamilies, FamilyKeyAndMembership) {
    // The family text is matched with its exact case: the three phase name in lower case is not
    // known and falls back to pmsm, as an empty or missing one does.
    struct Case { Json data; std::string family; } cases[] = {
        {{{"Mot_Family", "SRM"}}, "pmsm"},
        {{{"Mot_Family", "SynRM"}}, "pmsm"},
        {{{"Mot_Family", ""}}, "pmsm"},
        {Json::object(), "pmsm"},
        {{{"Mot_Family", "three phase induction motor"}}, "pmsm"},
        {{{"Mot_Family", "Three phase Induction motor"}}, "im_3ph"},
        {{{"Mot_Family", "Single phase Induction motor"}}, "im_1ph"},
        {{{"Mot_Family", "Ceiling fan stator Induction motor (PSC)"}}, "im_1ph"},
    };
    for (const auto& c : cases) EXPECT_EQ(infer_motor_family(c.data), c.family) << c.data.dump();

    // The prefix is case-sensitive, but a lower-case extension passes: TEMP_WDG.FEM belongs
    // nowhere, temp_wdg.fem everywhere. A leading folder is ignored here, since refusing such
    // paths is a separate step. Despite its IM, temp_material_weight_IM belongs to pmsm, and
    // motor.FEM to no family.
    struct Belong { std::string name; bool pmsm, im3, im1; } rows[] = {
        {"TEMP_WDG.FEM", false, false, false},
        {"temp_wdg.fem", true, true, true},
        {"temp_material_weight_IM.FEM", true, false, false},
        {"temp_Bemf_Slice0.ans", true, false, false},
        {"temp_IM_rated.ans", false, true, false},
        {"temp_IM1ph_rated.FEM", false, false, true},
        {"sub/temp_rotor.FEM", true, true, true},
        {"motor.FEM", false, false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(_file_belongs_to_family(r.name, "pmsm"), r.pmsm) << r.name;
        EXPECT_EQ(_file_belongs_to_family(r.name, "im_3ph"), r.im3) << r.name;
        EXPECT_EQ(_file_belongs_to_family(r.name, "im_1ph"), r.im1) << r.name;
    }
    // A shared prefix such as temp_wdg is not alien to pmsm. The sizes are fixed here, so a new
    // prefix for one family has to change the counts of the others.
    EXPECT_EQ(_alien_prefixes("pmsm").size(), 5u);
    EXPECT_EQ(_alien_prefixes("im_3ph").size(), 7u);
    EXPECT_EQ(_alien_prefixes("im_1ph").size(), 8u);
    EXPECT_EQ(_alien_prefixes("im_3ph").count("temp_IM1ph_rated"), 1u);
    EXPECT_EQ(_alien_prefixes("pmsm").count("temp_wdg"), 0u);
}

TEST(QvlWrite, GoldenProjectDataMember) {
    const fs::path d = fresh_dir("golden");
    Json data = Json::object();
    data["accent"] = "\xc3\xa9";
    data["emoji"] = "\xf0\x9f\x98\x80";
    data["nan"] = std::numeric_limits<double>::quiet_NaN();
    data["inf"] = std::numeric_limits<double>::infinity();
    data["ninf"] = -std::numeric_limits<double>::infinity();
    data["obj"] = Json::object();
    data["arr"] = Json::array();
    data["int"] = 3;
    data["real"] = 7650.0;
    data["nested"] = {{"a", 1}, {"b", {{"c", "x"}}}};
    Console c;
    write_qvl(d / "p.qvl", data, std::nullopt, d);
    // Only one member: no results were passed, and the folder holds neither a results file nor a
    // model file.
    EXPECT_EQ(member_names(d / "p.qvl"), std::vector<std::string>{"project_data.json"});
    EXPECT_EQ(member_data(d / "p.qvl", "project_data.json"),
              slurp(checkout::test_data_dir() / "project" / "golden_project_data.json"));

    // The same text as UTF-8 with a byte-order mark and as UTF-16LE reads back equal.
    const std::string text = member_data(d / "p.qvl", "project_data.json");
    std::string utf16 = "\xff\xfe";
    // A zero after each byte makes valid UTF-16LE only for ASCII, so this relies on the accent and
    // the emoji being written as escapes.
    for (char ch : text) { utf16 += ch; utf16 += '\0'; }
    for (const std::string& encoded : {"\xef\xbb\xbf" + text, utf16}) {
        const fs::path dest = fresh_dir("enc");
        make_zip_named(d / "enc.qvl", {{"project_data.json", encoded}});
        const QvlRead r = read_qvl(d / "enc.qvl", dest);
        // Compared as text because NaN is not equal to itself, so the two JSON values would differ
        // even after a perfect read.
        EXPECT_EQ(infra::write_json(r.project_data, 4), text);
    }
}

TEST(QvlRead, ListAtTopLevelFailsWithNothingTouched) {
    const fs::path d = fresh_dir("list");
    const fs::path dest = fresh_dir("list_dest");
    put(dest / "temp_Bemf.FEM", "x");
    put(dest / "pmsm_simulation_results.json", "{}");
    const auto before = snapshot(dest);
    make_zip_named(d / "a.qvl", {{"project_data.json", "[1, 2]"}, {"temp_wdg.FEM", "w"}});
    Console c;
    EXPECT_THROW(read_qvl(d / "a.qvl", dest), std::exception);
    EXPECT_EQ(snapshot(dest), before);
    // A project_data.json in a subfolder does not count; the member must sit at the top of the
    // archive.
    make_zip_named(d / "b.qvl", {{"sub/project_data.json", "{}"}});
    try {
        read_qvl(d / "b.qvl", dest);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "project_data.json not found inside .qvl file.");
    }
    put(d / "x.qvl", "not a zip");
    EXPECT_FALSE(is_zip_file(d / "x.qvl"));
    try {
        read_qvl(d / "x.qvl", dest);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Not a valid .qvl file: " + (d / "x.qvl").string());
    }
    EXPECT_EQ(snapshot(dest), before);
}

TEST(QvlRoundTrip, FamilyFilterOnSaveAndOpen) {
    const fs::path src = fresh_dir("src");
    for (const char* f : {"temp_wdg.FEM", "temp_IM_rated.ans", "temp_material_weight_IM.FEM", "motor.FEM"})
        put(src / f, std::string("data of ") + f);
    put(src / "im_simulation_results.json", "{\"im\": 1}");
    put(src / "pmsm_simulation_results.json", "{\"pm\": 1}");
    // This text gives the family im_3ph, so of the two results files and four model files only the
    // im ones and the shared temp_wdg.FEM may go in.
    const Json data = {{"Mot_Family", "Three phase Induction motor"}};
    const fs::path archive = src / "p.qvl";
    std::string saved_console;
    {
        Console c;
        // With nullopt for the results, the save takes the family's results file from the folder.
        write_qvl(archive, data, std::nullopt, src);
        saved_console = c.text();
    }
    // The order is part of the check: project data, results, then the model files with the .FEM
    // before the .ans, although plain name order would put temp_IM_rated.ans first.
    EXPECT_EQ(member_names(archive), (std::vector<std::string>{"project_data.json", "im_simulation_results.json",
                                                               "temp_wdg.FEM", "temp_IM_rated.ans"}));
    EXPECT_NE(saved_console.find("Excluded (alien family): temp_material_weight_IM.FEM\n"), std::string::npos);
    EXPECT_NE(saved_console.find("Excluded (alien family): motor.FEM\n"), std::string::npos);
    for (const auto& e : fs::directory_iterator(src))
        EXPECT_EQ(e.path().string().find(".qvl_tmp"), std::string::npos);

    const fs::path dest = fresh_dir("dest");
    // temp_Bemf and temp_material_weight_IM belong to pmsm and are removed as stale. motor.FEM
    // matches no family's prefix, so a save leaves it out but an open leaves it in place.
    for (const char* f : {"temp_Bemf.FEM", "temp_material_weight_IM.FEM", "motor.FEM"}) put(dest / f, "old");
    put(dest / "pmsm_simulation_results.json", "{}");
    Console c;
    const QvlRead r = read_qvl(archive, dest);
    EXPECT_EQ(c.text(),
              "[FileManager] .qvl contents: ['project_data.json', 'im_simulation_results.json', 'temp_wdg.FEM', "
              "'temp_IM_rated.ans']\n"
              "Unpacked: project_data.json\n"
              "[FileManager] Detected motor family: 'im_3ph'\n" +
                  [&] {
                      // The two stale files go in listing order, which the folder decides.
                      std::string lines;
                      std::vector<std::string> seen;
                      for (const std::string& l : {std::string("temp_Bemf.FEM"), std::string("temp_material_weight_IM.FEM")})
                          seen.push_back("Removed stale " + l + " (alien family for im_3ph)\n");
                      const std::string t = c.text();
                      // A line that is absent gives npos, the largest position, so it only affects
                      // the order here; the full comparison still fails.
                      if (t.find(seen[0]) > t.find(seen[1])) std::swap(seen[0], seen[1]);
                      return seen[0] + seen[1];
                  }() +
                  "Unpacked: im_simulation_results.json\n"
                  "Removed stale pmsm_simulation_results.json (alien family for im_3ph)\n"
                  "Unpacked: temp_wdg.FEM\n"
                  "Unpacked: temp_IM_rated.ans\n");
    EXPECT_EQ(r.femm_files, (std::vector<std::string>{"temp_wdg.FEM", "temp_IM_rated.ans"}));
    ASSERT_TRUE(r.results.has_value());
    EXPECT_EQ((*r.results)["im"]["im"], 1);
    EXPECT_EQ(r.project_data, data);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dest)) left.insert(e.path().filename().string());
    // project_data.json is reported as unpacked, but it is only handed back in the result and not
    // written to the folder.
    EXPECT_EQ(left, (std::set<std::string>{"motor.FEM", "im_simulation_results.json", "temp_wdg.FEM",
                                           "temp_IM_rated.ans"}));
    EXPECT_EQ(slurp(dest / "temp_wdg.FEM"), "data of temp_wdg.FEM");
}

TEST(QvlRead, ExtractionGuard) {
    const fs::path root = fresh_dir("guard");
    const fs::path dest = root / "dest";
    fs::create_directories(dest);
    // The empty project data makes this a pmsm project, so temp_wdg and temp_rotor pass the family
    // filter and only the path guard can stop them. The plain temp_wdg.FEM comes last and shares
    // its base name with four of the bad entries; a reader that merely stripped the folders would
    // list the name more than once in femm_files.
    make_zip_named(root / "g.qvl", {{"project_data.json", "{}"},
                                    {"../temp_wdg.FEM", "bad"},
                                    {"sub/temp_wdg.FEM", "bad"},
                                    {"sub\\temp_rotor.FEM", "bad"},
                                    {"C:temp_wdg.FEM", "bad"},
                                    {"/temp_wdg.FEM", "bad"},
                                    {"../evil.FEM", "bad"},
                                    {"temp_wdg.FEM", "good"}});
    // Taken one level above the destination, so that an entry escaping through ../ would be seen.
    const auto root_before = snapshot(root);
    Console c;
    const QvlRead r = read_qvl(root / "g.qvl", dest);
    const std::string t = c.text();
    for (const char* refused : {"'../temp_wdg.FEM'", "'sub/temp_wdg.FEM'", "'sub\\\\temp_rotor.FEM'",
                                "'C:temp_wdg.FEM'", "'/temp_wdg.FEM'"})
        EXPECT_NE(t.find(std::string("[qvl_io] SECURITY: refusing unsafe archive entry ") + refused + "\n"),
                  std::string::npos)
            << refused << "\n" << t;
    // The family filter comes before the path guard: evil.FEM has no known prefix, so it is
    // reported as alien rather than unsafe.
    EXPECT_NE(t.find("Skipped ../evil.FEM (alien family for pmsm)\n"), std::string::npos);
    EXPECT_EQ(r.femm_files, std::vector<std::string>{"temp_wdg.FEM"});
    auto after = snapshot(root);
    after.erase("dest/temp_wdg.FEM");
    EXPECT_EQ(after, root_before);
    EXPECT_EQ(slurp(dest / "temp_wdg.FEM"), "good");
    EXPECT_FALSE(fs::exists(dest / "project_data.json"));

    // Names that are empty, mean a folder, carry a drive or root, or hold a control character are
    // refused. Two leading dots are fine when they are only part of the name, as in ..x.FEM. With
    // the four bytes of the extension, 251 makes 255 and passes, while 252 makes 256 and does not.
    struct Row { std::string name; bool ok; } rows[] = {
        {"", false}, {".", false}, {"..", false}, {"a/", false}, {"C:x.FEM", false},
        {"/x.FEM", false}, {"x.FEM", true}, {"..x.FEM", true},
        {std::string(251, 'x') + ".FEM", true}, {std::string(252, 'x') + ".FEM", false},  // no file takes 256 bytes
        {"x\n.FEM", false}, {"x\x1b[2J.FEM", false}, {"x\x7f.FEM", false}, {"x\xc2\x85.FEM", false},
        {"\xc3\xa9t\xc3\xa9.FEM", true},
    };
    for (const auto& row : rows) EXPECT_EQ(_safe_extract_path(dest, row.name).has_value(), row.ok) << row.name;
    // A link inside the destination that points outside it is refused.
    fs::create_symlink(root, dest / "temp_rotor.FEM");
    // The name alone would pass, so the refusal shows that the link's target is resolved.
    EXPECT_FALSE(_safe_extract_path(dest, "temp_rotor.FEM").has_value());
}

TEST(QvlRead, NamesWithControlCharactersAreRefusedAndShownEscaped) {
    const fs::path root = fresh_dir("controls");
    const fs::path dest = root / "dest";
    fs::create_directories(dest);
    // `raw` is the name stored in the archive, `shown` the quoted form the console must print.
    // Escapes give the code point and not the bytes, so the two bytes c2 85 appear as a single
    // x85.
    struct Name {
        std::string raw, shown;
    };
    // Each would split the console line or rewrite it, and names no file a project writes.
    const std::vector<Name> refused = {
        {"temp_wdg\n.FEM", "'temp_wdg\\n.FEM'"},
        {"temp_rotor\r\x1b[2K.FEM", "'temp_rotor\\r\\x1b[2K.FEM'"},
        {"temp_stator\t.ANS", "'temp_stator\\t.ANS'"},
        {"temp_Bemf\xc2\x85.FEM", "'temp_Bemf\\x85.FEM'"},
        {"temp_IM_rated\n.FEM", "'temp_IM_rated\\n.FEM'"},  // another family's: refused, not skipped
        // Shown, these reorder or hide what follows: "temp_Bemf<RLO>SNA.FEM" reads as an .ANS.
        {"temp_Bemf\u202eSNA.FEM", "'temp_Bemf\\u202eSNA.FEM'"},
        {"temp_rotor\u2066x\u2069.FEM", "'temp_rotor\\u2066x\\u2069.FEM'"},
        {"temp_stator\u061c.FEM", "'temp_stator\\u061c.FEM'"},
        {"temp_wdg\u2060.FEM", "'temp_wdg\\u2060.FEM'"},
        {"temp_Bemf\U000e0041.FEM", "'temp_Bemf\\U000e0041.FEM'"},
    };
    std::vector<Member> members = {{"project_data.json", "{}"}, {"notes\n.txt", "x"}};
    for (const Name& n : refused) members.push_back({n.raw, "bad"});
    members.push_back({"temp_wdg.FEM", "good"});
    make_zip_named(root / "c.qvl", members);

    Console c;
    const QvlRead r = read_qvl(root / "c.qvl", dest);
    const std::string t = c.text();
    for (const Name& n : refused)
        EXPECT_NE(t.find("[qvl_io] SECURITY: refusing unsafe archive entry " + n.shown + "\n"), std::string::npos)
            << n.shown << "\n" << t;
    EXPECT_NE(t.find("'notes\\n.txt'"), std::string::npos) << t;  // the listing shows it escaped
    // No line is split or holds a control character: every line is one the reader wrote.
    std::istringstream lines(t);
    for (std::string line; std::getline(lines, line);) {
        // The control character U+0085 takes two bytes above 0x20 in UTF-8, so this check would
        // miss it and the next line looks for it on its own.
        for (unsigned char ch : line) EXPECT_GE(ch, 0x20) << line;
        EXPECT_EQ(line.find("\xc2\x85"), std::string::npos) << line;
        // The tail of a split name would start with something other than these three openings.
        EXPECT_TRUE(line.rfind("[", 0) == 0 || line.rfind("Unpacked: ", 0) == 0 || line.rfind("No ", 0) == 0) << line;
    }
    EXPECT_EQ(r.femm_files, std::vector<std::string>{"temp_wdg.FEM"});
    std::vector<std::string> placed;
    for (const auto& e : fs::directory_iterator(dest)) placed.push_back(e.path().filename().string());
    EXPECT_EQ(placed, std::vector<std::string>{"temp_wdg.FEM"});
}

TEST(QvlRoundTrip, TheEntryLimitTakesTheLargestProjectASaveWrites) {
    // The limit is ten thousand entries: the project data, its results and the model files.
    const fs::path src = fresh_dir("many_src");
    const Json data = {{"Mot_Family", "PMSM"}};
    put(src / _PMSM_RESULTS, "{\"back_emf\": {}}");
    std::vector<std::string> files;
    // Two places are kept for the project data and the results: with a limit of 10000 the loop
    // makes 9998 files.
    for (std::uint64_t i = 0; i + 2 < kMaxMembers; ++i) {
        files.push_back("temp_wdg_" + std::to_string(i) + ".FEM");
        put(src / files.back(), "");
    }
    Console c;
    write_qvl(src / "full.qvl", data, std::nullopt, src);
    EXPECT_EQ(member_names(src / "full.qvl").size(), kMaxMembers);
    const fs::path dest = fresh_dir("many_dest");
    const QvlRead read = read_qvl(src / "full.qvl", dest);
    EXPECT_EQ(read.femm_files.size(), files.size());
    EXPECT_TRUE(read.results.has_value());
    EXPECT_TRUE(fs::exists(dest / files.back()));

    // One more file and the save refuses, keeping the archive it had.
    put(src / "temp_wdg_extra.FEM", "");
    try {
        write_qvl(src / "full.qvl", data, std::nullopt, src);
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A .qvl file holds at most 10000 entries; the project's folder has more model and "
                               "solution files than fit.");
    }
    EXPECT_EQ(member_names(src / "full.qvl").size(), kMaxMembers);
    for (const auto& e : fs::directory_iterator(src))
        EXPECT_EQ(e.path().filename().string().find(".qvl_tmp"), std::string::npos) << e.path();
}

TEST(QvlRead, AnArchiveOfTooManyEntriesIsRefusedBeforeAnythingIsListedOrWritten) {
    const fs::path d = fresh_dir("entries");
    const fs::path dest = fresh_dir("entries_dest");
    put(dest / "temp_wdg.FEM", "kept");
    std::vector<Member> members = {{"project_data.json", "{}"}};
    // The project data plus 10000 model files make 10001 entries. write_qvl refuses to save that
    // many, hence the archive is built by hand.
    for (std::uint64_t i = 0; i < kMaxMembers; ++i) members.push_back({"temp_wdg" + std::to_string(i) + ".FEM", ""});
    make_zip_named(d / "many.qvl", members);
    const auto before = snapshot(dest);
    Console c;
    try {
        read_qvl(d / "many.qvl", dest);
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The .qvl file holds 10001 entries, more than the limit of 10000.");
    }
    // No output at all means that the count is checked before the listing is printed.
    EXPECT_EQ(c.text(), "");
    EXPECT_EQ(snapshot(dest), before);
}

TEST(QvlWrite, FailureLeavesArchiveAndNoTemporary) {
    const fs::path d = fresh_dir("atomic");
    const fs::path archive = d / "p.qvl";
    {
        Console c;
        write_qvl(archive, {{"Mot_Family", "PMSM"}}, std::nullopt, d);
    }
    const std::string before = slurp(archive);
    Console c;
    // The bytes ff fe are not valid UTF-8, so the project data cannot be written as JSON and the
    // save throws.
    EXPECT_THROW(write_qvl(archive, {{"bad", "\xff\xfe"}}, std::nullopt, d), std::exception);
    EXPECT_EQ(slurp(archive), before);
    for (const auto& e : fs::directory_iterator(d)) EXPECT_EQ(e.path().filename().string(), "p.qvl");

    // The system temporary folder plays no part.
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the text that getenv pointed to.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (d / "missing").c_str(), 1);
    // TMPDIR names a folder that does not exist, so a save that used it would throw. An EXPECT_
    // check, unlike ASSERT_, lets the test go on to restore the variable on the next line.
    EXPECT_NO_THROW(write_qvl(d / "q.qvl", {{"Mot_Family", "PMSM"}}, std::nullopt, d));
    if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    EXPECT_TRUE(is_zip_file(d / "q.qvl"));

    // Results maps: an empty one packs nothing (not even the folder's file); "im" for PMSM warns.
    put(d / "pmsm_simulation_results.json", "{}");
    write_qvl(d / "e.qvl", {{"Mot_Family", "PMSM"}}, Json::object(), d);
    EXPECT_EQ(member_names(d / "e.qvl"), std::vector<std::string>{"project_data.json"});
    // The folder's own PMSM results file is not packed in place of the rejected map: once a map is
    // passed, it alone decides.
    write_qvl(d / "w.qvl", {{"Mot_Family", "PMSM"}}, Json{{"im", {{"x", 1}}}}, d);
    EXPECT_EQ(member_names(d / "w.qvl"), std::vector<std::string>{"project_data.json"});
    EXPECT_NE(c.text().find("[qvl_io] WARNING: IM results passed for PMSM project \u2014 not saved\n"),
              std::string::npos);
    write_qvl(d / "m.qvl", {{"Mot_Family", "PMSM"}}, Json{{"pmsm", {{"x", 1}}}}, d);
    // Only the value under the family key is stored, with an indent of four spaces.
    EXPECT_EQ(member_data(d / "m.qvl", "pmsm_simulation_results.json"), "{\n    \"x\": 1\n}");
}

// A name as long as the file system allows saves and reopens: the temporary beside it takes
// a short name of its own, and libzip's suffix to that still fits. One byte more is refused
// for what it is, before anything is written.
TEST(QvlRoundTrip, NamesUpToTheNameLimitSaveAndReopen) {
    const fs::path d = fresh_dir("long_names");
    put(d / "temp_wdg.FEM", "model");
    const Json data = {{"Mot_Family", "PMSM"}, {"note", "long"}};
    const std::string e_acute = "\xc3\xa9";
    std::vector<std::string> names;
    // The four bytes of .qvl are taken off first, so the whole names are 229, 240 and 255 bytes
    // long.
    for (const std::size_t bytes : {229, 240, 255}) names.push_back(std::string(bytes - 4, 'p') + ".qvl");
    std::string accented;
    while (accented.size() + 2 <= 251) accented += e_acute;  // 250 bytes: a cut must fall between letters
    names.push_back(accented + ".qvl");
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        Console c;
        ASSERT_NO_THROW(write_qvl(d / name, data, std::nullopt, d));
        const fs::path dest = fresh_dir("long_names_open");
        const QvlRead r = read_qvl(d / name, dest);
        EXPECT_EQ(r.project_data, data);
        EXPECT_EQ(r.femm_files, std::vector<std::string>{"temp_wdg.FEM"});
        for (const auto& e : fs::directory_iterator(d))
            EXPECT_EQ(e.path().filename().string().find(".qvl_tmp"), std::string::npos) << e.path();
    }
    const fs::path too_long = d / (std::string(252, 'p') + ".qvl");
    // 252 + 4 = 256 bytes, one too many. The snapshot covers the archives saved above, so it also
    // shows that the refused save changed none of them.
    const auto before = snapshot(d);
    try {
        write_qvl(too_long, data, std::nullopt, d);
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The project was not saved: its file name is 256 bytes long, more than the 255 "
                                         "a file name may have in " + d.string() + ". The file on disk is as it was.");
    }
    EXPECT_EQ(snapshot(d), before);
}

TEST(QvlWrite, SavedProjectKeepsTheUsualPermissions) {
    const fs::path d = fresh_dir("mode");
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    // The umask belongs to the whole process, so the old one is kept and set again at the end.
    // 0666 less 022 is 0644.
    const mode_t old_mask = ::umask(022);
    Console c;
    // A new project as any new file: 0666 less the umask.
    write_qvl(d / "new.qvl", {{"Mot_Family", "PMSM"}}, std::nullopt, d);
    EXPECT_EQ(mode(d / "new.qvl"), fs::perms(0644));
    // Saved over, a project keeps the mode it had, whatever the umask.
    write_qvl(d / "group.qvl", {{"Mot_Family", "PMSM"}}, std::nullopt, d);
    fs::permissions(d / "group.qvl", fs::perms(0640));
    ::umask(077);
    // A new file would get 0666 less 077, or 0600, here. Getting 0640 shows that the mode was
    // carried over from the file being replaced.
    write_qvl(d / "group.qvl", {{"Mot_Family", "SRM"}}, std::nullopt, d);
    EXPECT_EQ(mode(d / "group.qvl"), fs::perms(0640));
    EXPECT_TRUE(is_zip_file(d / "group.qvl"));
    write_qvl(d / "private.qvl", {{"Mot_Family", "PMSM"}}, std::nullopt, d);
    EXPECT_EQ(mode(d / "private.qvl"), fs::perms(0600));
    ::umask(old_mask);
}

TEST(QvlRead, DamagedMemberLeavesDestinationAsItWas) {
    const fs::path d = fresh_dir("damaged");
    const fs::path dest = fresh_dir("damaged_dest");
    std::string payload;
    // Varied digits keep the deflated data long enough for the byte changed below to lie inside
    // it; one repeated character would shrink to a few bytes.
    for (int i = 0; i < 4000; ++i) payload += std::to_string(i * 7919 % 1000) + ",";
    // The im_3ph family makes the two PMSM files in the destination stale, so an open that cleaned
    // up before checking every member would lose them.
    make_zip_named(d / "p.qvl", {{"project_data.json", "{\"Mot_Family\": \"Three phase Induction motor\"}"},
                                 {"temp_wdg.FEM", payload}});
    // Flip a byte in the middle of temp_wdg.FEM's compressed data.
    std::string bytes = slurp(d / "p.qvl");
    // The first occurrence is in the local header, where the name is followed by any extra field
    // and then the member's data.
    const auto at = bytes.find("temp_wdg.FEM");
    ASSERT_NE(at, std::string::npos);
    // 12 skips the name and 100 goes well into the data. The sizes and the checksum in the headers
    // stay as they were, so only unpacking can notice. XOR with a non-zero value is sure to change
    // the byte.
    bytes[at + 12 + 100] ^= 0x5a;
    put(d / "p.qvl", bytes);
    put(dest / "temp_Bemf.FEM", "old");
    put(dest / "pmsm_simulation_results.json", "{}");
    put(dest / "temp_wdg.FEM", "previous");
    const auto before = snapshot(dest);
    Console c;
    EXPECT_THROW(read_qvl(d / "p.qvl", dest), std::exception);
    EXPECT_EQ(snapshot(dest), before);
}

TEST(QvlRead, RepeatedMemberNameTakesTheLastEntry) {
    // libzip writes no two members of one name, so the second name is patched in place
    // (same length, names are outside the checksums).
    const fs::path root = fresh_dir("repeat");
    const fs::path dest = root / "dest";
    fs::create_directories(dest);
    make_zip_named(root / "r.qvl", {{"project_data.json", "{}"},
                                    {"temp_wdg.FEM", "first"},
                                    {"temp_wdg.FEZ", "second"},
                                    {"temp_rotor.FEM", "rotor"}});
    std::string bytes = slurp(root / "r.qvl");
    std::size_t patched = 0;
    // Searching on from the same place is enough, as the patched name no longer matches there. The
    // new name has the same 12 bytes, so no offset in the archive moves.
    for (auto at = bytes.find("temp_wdg.FEZ"); at != std::string::npos; at = bytes.find("temp_wdg.FEZ", at)) {
        bytes.replace(at, 12, "temp_wdg.FEM");
        ++patched;
    }
    ASSERT_EQ(patched, 2u);  // local header and central directory
    put(root / "r.qvl", bytes);

    Console c;
    const QvlRead r = read_qvl(root / "r.qvl", dest);
    // Both entries are listed and unpacked in archive order; the later one replaces the earlier on
    // disk.
    EXPECT_EQ(r.femm_files, (std::vector<std::string>{"temp_wdg.FEM", "temp_wdg.FEM", "temp_rotor.FEM"}));
    const std::string t = c.text();
    std::size_t unpacked = 0;
    for (auto at = t.find("Unpacked: temp_wdg.FEM\n"); at != std::string::npos;
         at = t.find("Unpacked: temp_wdg.FEM\n", at + 1))
        ++unpacked;
    EXPECT_EQ(unpacked, 2u) << t;
    EXPECT_EQ(slurp(dest / "temp_wdg.FEM"), "second");
    EXPECT_EQ(slurp(dest / "temp_rotor.FEM"), "rotor");
    EXPECT_EQ(snapshot(dest).size(), 2u);  // no staging folder left
}

// A save killed at any moment leaves the old archive or the new one and at most its own
// temporary files; the next open or save there removes them, and a temporary older than a
// day goes whoever made it.
TEST(QvlWrite, KilledSavesLeaveOnlyTheLastTemporaryAndTheNextOpenRemovesIt) {
    const fs::path d = fresh_dir("killed");
    std::mt19937 rng(3);
    std::string model(4u << 20, '\0');
    for (char& c : model) c = static_cast<char>(rng());
    put(d / "temp_wdg.FEM", model);  // random bytes: each save deflates for a while
    const Json project = {{"Mot_Family", "PMSM"}};
    const fs::path archive = d / "p.qvl";
    {
        Console c;
        // A first finished save, so that each kill threatens an existing archive and is_zip_file
        // must hold after every round.
        write_qvl(archive, project, std::nullopt, d);
    }
    const auto leftovers = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(d)) {
            const std::string name = e.path().filename().string();
            if (name != "p.qvl" && name != "temp_wdg.FEM") out.push_back(name);
        }
        return out;
    };
    std::uniform_int_distribution<int> delay(20, 150);
    int caught = 0;
    for (int kill = 0; kill < 20; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into the test runner: it saves in an endless loop until it is
        // killed.
        if (child == 0) {
            // Silences the child through both C stdio and std::cout; a stream with no buffer drops
            // what is written to it.
            std::freopen("/dev/null", "w", stdout);
            std::cout.rdbuf(nullptr);
            ::close(ready[0]);
            if (::write(ready[1], "s", 1) != 1) ::_exit(1);
            for (;;) write_qvl(archive, project, std::nullopt, d);
        }
        // Killed inside its saves, not before the first began.
        ::close(ready[1]);
        char started = 0;
        // Waits for the child's byte. The parent has closed its own write end, so a child that
        // died early gives end of file, a result of 0, instead of a wait without end.
        ASSERT_EQ(::read(ready[0], &started, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(rng)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto left = leftovers();
        EXPECT_LE(left.size(), 2u);  // the killed save's own, and libzip's beside it
        // The pid in the name ties each leftover to the child just killed, which also shows that
        // its saves removed what earlier rounds left.
        for (const auto& name : left) EXPECT_NE(name.find("." + std::to_string(child) + "."), std::string::npos) << name;
        caught += !left.empty();
        EXPECT_TRUE(is_zip_file(archive));
    }
    EXPECT_GT(caught, 0);  // some kills landed inside a save
    const fs::path dest = fresh_dir("killed_open");
    {
        Console c;
        // The children are reaped by now, so their pids name no running process and the open may
        // clean up after them.
        EXPECT_EQ(read_qvl(archive, dest).femm_files, std::vector<std::string>{"temp_wdg.FEM"});
    }
    EXPECT_TRUE(leftovers().empty());

    // Another live program's temporary stays until it is a day old.
    const fs::path live = d / (".p.qvl." + std::to_string(::getppid()) + ".AbCdEf.qvl_tmp");
    const fs::path old_style = d / ".p.qvl.AbCdEf.qvl_tmp";  // no owner in the name
    put(live, "x");
    put(old_style, "x");
    {
        Console c;
        // Both files are fresh: one names the test's parent, which is running, the other names
        // nobody, so only age may remove them.
        write_qvl(archive, project, std::nullopt, d);
    }
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(old_style));
    // 48 hours is past the one-day limit, so neither a live owner nor a missing one protects them
    // now.
    const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(live, two_days_ago);
    fs::last_write_time(old_style, two_days_ago);
    {
        Console c;
        write_qvl(archive, project, std::nullopt, d);
    }
    EXPECT_TRUE(leftovers().empty());
}

// What an open removes is the program's own leftovers by their exact names, those of
// programs still running kept: beside the archive a save's temporaries, in the destination
// an open's staging folders too.
TEST(QvlRead, AnOpenRemovesOnlyAbandonedTemporariesOfTheirExactNames) {
    const fs::path d = fresh_dir("open_cleans");
    const fs::path dest = d / "work";
    fs::create_directories(dest);
    const fs::path archive = d / "p.qvl";
    {
        Console c;
        write_qvl(archive, {{"Mot_Family", "PMSM"}}, std::nullopt, d);
    }
    // A child that has exited: its pid names a program that is gone.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // _exit ends the child without running the test program's exit handlers. The waitpid below
    // then reaps it, as a zombie would still hold the pid.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), live = std::to_string(::getppid());
    struct Entry {
        fs::path path;
        bool folder, removed;
    };
    // A name counts only if every part fits: a leading dot, an all-digit pid, and six letters or
    // digits in the last part. Ab-dEf holds a dash, k3Jd9 and x1Y2 are too short, and a pid
    // followed by x is no number. A staging folder counts only in the destination, while a save's
    // temporary counts in both places and for another project's name, as .q.qvl shows.
    const std::vector<Entry> entries = {
        {d / (".p.qvl." + dead + ".Ab3dEf.qvl_tmp"), false, true},
        {d / (".p.qvl." + dead + ".Ab3dEf.qvl_tmp.x1Y2z3"), false, true},  // libzip's beside it
        {dest / (".q.qvl." + dead + ".Zz9Zz9.qvl_tmp"), false, true},
        {dest / (".qvl_stage_" + dead + "_k3Jd9A"), true, true},
        {d / (".p.qvl." + live + ".Ab3dEf.qvl_tmp"), false, false},
        {dest / (".qvl_stage_" + live + "_k3Jd9A"), true, false},
        // Near misses: not of the program's making.
        {d / (".p.qvl." + dead + ".Ab-dEf.qvl_tmp"), false, false},
        {d / (".p.qvl." + dead + ".Ab3dEf.qvl_tmp.x1Y2"), false, false},
        {d / (".p.qvl." + dead + ".Ab3dEf.qvl_tmp.txt"), false, false},
        {d / ("p.qvl." + dead + ".Ab3dEf.qvl_tmp"), false, false},
        {dest / (".qvl_stage_" + dead + "_k3Jd9"), true, false},
        {dest / (".qvl_stage_" + dead + "x_k3Jd9A"), true, false},
        {dest / (".qvl_stage_" + dead + "_k3Jd9A_mine"), true, false},
        {d / (".qvl_stage_" + dead + "_k3Jd9A"), true, false},  // a staging name beside the archive
    };
    for (const Entry& e : entries) {
        if (e.folder) {
            // The inner folder makes the removal prove itself on a staging folder that is not
            // empty.
            fs::create_directories(e.path / "inside");
        } else {
            put(e.path, "x");
        }
    }
    {
        Console c;
        read_qvl(archive, dest);
    }
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(e.path), !e.removed) << e.path;
}

TEST(QvlWrite, WhatAnOpenWouldRefuseIsNotSavedAndTheFileStaysAsItWas) {
    const fs::path d = fresh_dir("fits");
    const fs::path archive = d / "p.qvl";
    Console c;
    write_qvl(archive, {{"Mot_Family", "PMSM"}}, std::nullopt, d);
    const std::string before = slurp(archive);
    // A waveform of distinct samples, `points` a phase on three phases.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> sample(-100.0, 100.0);
    const auto waveform = [&](std::size_t points) {
        Json phases = Json::object();
        for (const char* p : {"Phase A", "Phase B", "Phase C"}) {
            Json t = Json::array(), i = Json::array();
            for (std::size_t k = 0; k < points; ++k) {
                // Random samples do not pack steeply, so the waveform tests the size limit and not
                // the packing ratio.
                t.push_back(sample(random));
                i.push_back(sample(random));
            }
            phases[p] = Json{{"time", std::move(t)}, {"current", std::move(i)}};
        }
        return Json{{"phases", std::move(phases)}};
    };
    // Gives the refusal's text, or "saved" when the save went through. An exception that is not a
    // runtime_error is not caught and fails the test.
    const auto refusal = [&](const Json& data) {
        try {
            write_qvl(archive, data, std::nullopt, d);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("saved");
    };
    // Compares with the bytes of the first save, so it holds only until a later save succeeds.
    const auto unchanged = [&] {
        EXPECT_EQ(slurp(archive), before);
        for (const auto& e : fs::directory_iterator(d))
            EXPECT_EQ(e.path().filename().string().find(".qvl_tmp"), std::string::npos) << e.path();
    };

    // Past the project data's limit: the refusal names the entry that fills it.
    const std::string big = refusal({{"Mot_Family", "PMSM"}, {"Speed_RPM", "3000"}, {"CustomWaveform", waveform(150'000)}});
    // rfind from position 0 tests for a prefix. The measured sizes depend on the samples and are
    // left out of the comparison.
    EXPECT_EQ(big.rfind("The project was not saved: project_data.json would unpack to ", 0), 0u) << big;
    EXPECT_NE(big.find(" MiB, more than the 32.0 MiB a project file may hold in it to be opened again. Its largest "
                       "entries: the custom current waveform (CustomWaveform) "),
              std::string::npos)
        << big;
    EXPECT_NE(big.find(" MiB. The file on disk is as it was."), std::string::npos) << big;
    EXPECT_EQ(big.find("Speed_RPM"), std::string::npos) << "an entry too small to matter is not named: " << big;
    unchanged();

    // Within its size, but one value repeated packs more steeply than an open takes.
    const std::string steep = refusal({{"Mot_Family", "PMSM"}, {"_CadPayloadSerialized", std::string(9 << 20, 'a')}});
    // 9 << 20 bytes are 9.0 MiB, well under the 32 MiB limit, but one repeated letter deflates to
    // a tiny part of that.
    EXPECT_EQ(steep.rfind("The project was not saved: project_data.json packs 9.0 MiB into ", 0), 0u) << steep;
    EXPECT_NE(steep.find("which an open refuses as a damaged file"), std::string::npos) << steep;
    unchanged();
    put(d / "temp_wdg.FEM", std::string(9 << 20, '0'));
    const std::string model = refusal({{"Mot_Family", "PMSM"}});
    EXPECT_EQ(model.rfind("The project was not saved: temp_wdg.FEM packs 9.0 MiB into ", 0), 0u) << model;
    unchanged();
    // Has to go, or the next save would be refused because of it.
    fs::remove(d / "temp_wdg.FEM");

    // Just inside the limit, the same kind of data saves and opens again as it was.
    Json inside = {{"Mot_Family", "PMSM"}, {"CustomWaveform", waveform(120'000)}};
    ASSERT_LT(infra::write_json(inside, 4).size(), kMaxJsonMemberBytes);
    // The lower bound keeps this case near the limit; with far less data it would prove little.
    ASSERT_GT(infra::write_json(inside, 4).size(), kMaxJsonMemberBytes * 3 / 4);
    EXPECT_EQ(refusal(inside), "saved");
    const fs::path dest = fresh_dir("fits_dest");
    // Full equality also means that each sample reads back as exactly the same double.
    EXPECT_EQ(read_qvl(archive, dest).project_data, inside);
}
