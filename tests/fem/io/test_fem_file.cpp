// Model file round trip: save, reopen, save again gives the same bytes, and the
// reopened model answers as the original did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fem/io/fem_file.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"
#include "fem/text/number_text.hpp"

namespace {

namespace fs = std::filesystem;
using fem_test::is_error;
using fem_test::run_script;

// A script fills a session with a varied model, which is saved, reopened in another session and
// saved again; the files are read back whole and compared byte by byte. Since equal bytes cannot
// reveal a value lost by the first save, chosen fields are also checked against constants. Further
// tests run the same edits on an original and a reopened model, damage a good file text in small
// ways to see it refused, and exercise folder handling, document counts and failed opens.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Emptying the folder first means that the existence checks and the file count in the tests see
// only what the current run wrote.
fs::path fresh_dir(const char* name) {
    fs::path d = fs::path(testing::TempDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// A model with every kind of object and property.
std::string full_model_script() {
    // The order of creation fixes the indexes used by the tests: "Steel B" is material 0 and the
    // "Cu" one material 3, "Phase B " is circuit 1, and the label with circuit "Gone" is label 1.
    // Awkward values are included on purpose, such as a name ending in a space, one with
    // backslashes, and numbers with many digits.
    std::string s =
        "newdocument(0)\n"
        "mi_probdef(2.5,\"millimeters\",\"planar\",1e-08,37.5,20,0)\n"
        "mi_smartmesh(0)\n"
        "mi_setprevious(\"/some/where/temp_IM_rated.ans\",2)\n"
        "mi_addmaterial(\"Steel B\",0,0,0,0,2.1,0.5,0,0.95,0,0,0,0,0)\n"
        "mi_getmaterial(\"N42\")\n"
        "mi_getmaterial(\"Air\")\n"
        "mi_addmaterial(\"Cu \\\\ x\",1,1,0,0,58,0,0,1,3,0,0,0,0)\n"
        "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)\n"
        "mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)\n"
        "mi_modifyboundprop(\"SlidingBand\",10,7.123456789012345)\n"
        "mi_addcircprop(\"Phase A\",0,1)\n"
        "mi_addcircprop(\"Phase B \",0,1)\n"
        "mi_modifycircprop(\"Phase B \",1,(-3.55+-6.148780367*I))\n"
        "mi_addsegment(10,0,20,0)\nmi_addarc(10,0,0,10,90,1)\nmi_addarc(20,0,0,20,90,0.5)\nmi_addsegment(0,10,0,20)\n"
        "mi_addarc(30,0,-30,0,180,1)\nmi_addarc(-30,0,30,0,180,1)\n"
        "mi_selectarcsegment(0,30)\nmi_selectarcsegment(0,-30)\nmi_setarcsegmentprop(1,\"AirBound\",1,0)\nmi_clearselected()\n"
        "mi_addblocklabel(10.6,10.6)\nmi_selectlabel(10.6,10.6)\n"
        "mi_setblockprop(\"N42\",0,0.25,\"Phase A\",-180.5,21,-3)\nmi_clearselected()\n"
        "mi_addblocklabel(25,1)\nmi_selectlabel(25,1)\nmi_setblockprop(\"Air\",1,0,\"Gone\",0,13,0)\nmi_clearselected()\n"
        "mi_addblocklabel(0,0)\nmi_selectlabel(0,0)\nmi_setblockprop(\"<No Mesh>\",1,0,\"\",0,0,0)\nmi_clearselected()\n"
        "mi_selectsegment(15,0)\nmi_setgroup(1)\nmi_clearselected()\n"
        "mi_addnode(1e-05,6.123233995736766e-17)\n";
    // A nonlinear material with 20 B-H points.
    for (int k = 1; k <= 20; ++k) {
        // Both values rise with k, and b levels off below 2. For k = 1 they are h = 10.1 and b =
        // 0.5; for k = 20, h = 4000.005 and b = 40 / 23, about 1.739.
        double h = 10.0 * k * k + 0.1 / k;
        double b = 2.0 * k / (k + 3.0);
        // The command takes B before H, so the first point is written as 0.500000,10.100000.
        s += "mi_addbhpoint(\"Steel B\"," + fem::text::fixed(b, 6) + "," + fem::text::fixed(h, 6) + ")\n";
    }
    return s;
}

TEST(FemFile, SaveOpenSaveGivesIdenticalBytesAndTheSameDocument) {
    fs::path dir = fresh_dir("fem_roundtrip");
    fem::Session a;
    run_script(a, full_model_script());
    // The name given to mi_saveas is relative, so the folder must be set first; the document then
    // carries the full path as its name.
    run_script(a, "setcurrentdirectory(\"" + dir.string() + "\")\nmi_saveas(\"first.FEM\")");
    ASSERT_TRUE(fs::exists(dir / "first.FEM"));
    EXPECT_EQ(a.document().name, (dir / "first.FEM").string());
    std::string first = slurp(dir / "first.FEM");
    EXPECT_NE(first.find("temp_IM_rated.ans"), std::string::npos);
    EXPECT_EQ(first.find("/work"), std::string::npos);  // no path other than the link

    // Saving again under another name writes the same content and renames the document.
    run_script(a, "mi_saveas(\"again.fem\")");
    // Identical bytes under a different name also show that the file does not record its own name.
    EXPECT_EQ(slurp(dir / "again.fem"), first);
    EXPECT_EQ(a.document().name, (dir / "again.fem").string());

    fem::Session b;
    run_script(b, "setcurrentdirectory(\"" + dir.string() + "\")\nopen(\"first.FEM\")\nmi_saveas(\"second.fem\")");
    EXPECT_EQ(slurp(dir / "second.fem"), first);

    const auto& x = a.document();
    const auto& y = b.document();
    // The counts are asserted first because the checks below index up to material 3.
    ASSERT_EQ(x.materials.size(), 4u);
    ASSERT_EQ(y.materials.size(), 4u);
    EXPECT_EQ(y.materials[0].bh.size(), 20u);
    EXPECT_EQ(y.materials[0].lam_fill, 0.95);
    // This literal and the one in the script both stand for two backslashes, so neither the
    // command parser nor the file format may treat a backslash as an escape.
    EXPECT_EQ(y.materials[3].name, "Cu \\\\ x");
    // Exact comparison is intended: the written text needs enough digits to give back the very
    // same double.
    EXPECT_EQ(y.boundaries[1].inner_angle, 7.123456789012345);
    EXPECT_EQ(y.circuits[1].name, "Phase B ");
    EXPECT_EQ(y.circuits[1].current, std::complex<double>(-3.55, -6.148780367));
    EXPECT_EQ(y.problem.previous, "/some/where/temp_IM_rated.ans");
    EXPECT_EQ(y.problem.previous_type, 2);
    EXPECT_FALSE(y.problem.smartmesh);
    EXPECT_EQ(y.problem.depth, 37.5);
    EXPECT_EQ(y.labels[1].circuit, "Gone");  // kept although no such circuit exists
    EXPECT_EQ(y.labels[0].magdir, -180.5);
    EXPECT_FALSE(y.labels[0].automesh);
    ASSERT_EQ(x.nodes.size(), y.nodes.size());
    // Coordinates are compared without tolerance, including the node whose y is about 6e-17,
    // because a small shift could change later selections.
    for (std::size_t i = 0; i < x.nodes.size(); ++i) {
        EXPECT_EQ(x.nodes[i].x, y.nodes[i].x);
        EXPECT_EQ(x.nodes[i].y, y.nodes[i].y);
    }
    EXPECT_EQ(y.arcs.size(), x.arcs.size());
    EXPECT_EQ(y.arcs[1].maxseg_deg, 0.5);
}

TEST(FemFile, ReopenedModelAnswersSelectionCommandsAsBefore) {
    fs::path dir = fresh_dir("fem_reselect");
    fem::Session a, b;
    run_script(a, full_model_script());
    run_script(a, "mi_saveas(\"" + (dir / "m.fem").string() + "\")");
    run_script(b, "open(\"" + (dir / "m.fem").string() + "\")");
    // The pick points lie off the objects, for example (14,1) beside the segment on y = 0, so the
    // outcome depends on the restored geometry. Group 21 comes from the "N42" label. Everything
    // picked is moved to group 5, copied, and then selected again by that group for the rotation.
    const std::string edits =
        "mi_selectsegment(14,1)\nmi_selectarcsegment(-29,1)\nmi_selectlabel(100,100)\nmi_selectgroup(21)\n"
        "mi_setgroup(5)\nmi_copyrotate(0,0,90,3)\nmi_clearselected()\nmi_selectgroup(5)\nmi_moverotate(0,0,12.5)\n";
    run_script(a, edits + "mi_saveas(\"" + (dir / "a.fem").string() + "\")");
    run_script(b, edits + "mi_saveas(\"" + (dir / "b.fem").string() + "\")");
    EXPECT_EQ(slurp(dir / "a.fem"), slurp(dir / "b.fem"));
}

TEST(FemFile, MalformedFilesAreRefusedWithTheLine) {
    fem::Session s;
    run_script(s, full_model_script());
    std::string good = fem::io::write_fem(s.document());
    struct Case {
        std::string from, to;
    };
    // Each row spoils one thing: the format version, a section name, a number, the end of a line,
    // a closing quote, or the end mark.
    std::vector<Case> cases = {
        {"quorvel-fem 1", "quorvel-fem 2"},
        {"[nodes]", "[nodez]"},
        {"precision 1e-08", "precision nan"},
        {"depth 37.5", "depth 37.5 extra"},
        {"\"Phase A\"", "\"Phase A"},
        {"[end]", ""},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        std::size_t at = bad.find(c.from);
        // If the text to be replaced were not in the file, replace would throw for a reason
        // unrelated to the reader, so the test stops here and names the row.
        ASSERT_NE(at, std::string::npos) << c.from;
        bad.replace(at, c.from.size(), c.to);
        EXPECT_THROW(fem::io::read_fem(bad), std::runtime_error) << c.to;
    }
    // A segment that names a node beyond the list.
    std::string bad = good;
    std::size_t at = bad.find("segment ");
    // "segment " has eight characters, so replacing nine also overwrites the first digit of the
    // start node. The number then begins with 999, far beyond the nodes of this model.
    bad.replace(at, 9, "segment 999");
    try {
        fem::io::read_fem(bad);
        // Reaching this point means the bad reference was accepted. FAIL returns from the test
        // rather than throwing, so the handler below does not hide it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line"), std::string::npos);
    }
    // Empty text is an error rather than an empty model, and nothing may follow the end mark.
    EXPECT_THROW(fem::io::read_fem(""), std::runtime_error);
    EXPECT_THROW(fem::io::read_fem(good + "junk\n"), std::runtime_error);
}

TEST(FemFile, FileCommandsResolveAgainstTheSessionFolderAndReportFailures) {
    fs::path dir = fresh_dir("fem_paths");
    fs::create_directories(dir / "sub");
    fem::Session s;
    run_script(s, "newdocument(0)\nmi_addnode(1,2)");
    // Backslashes and doubled slashes are normalised for these commands.
    std::string win = dir.string();
    // The folder is rewritten with backslashes, and the session must still reach the same place;
    // the doubled slash in "sub//m.fem" tests the other half of the rule.
    for (char& c : win)
        if (c == '/') c = '\\';
    run_script(s, "setcurrentdirectory(\"" + win + "\")\nmi_saveas(\"sub//m.fem\")");
    EXPECT_TRUE(fs::exists(dir / "sub" / "m.fem"));
    // Saving into a folder that does not exist is an error, so the folder is not created on
    // demand.
    EXPECT_TRUE(is_error(s.execute("mi_saveas(\"nosuchdir/m.fem\")")));
    EXPECT_TRUE(is_error(s.execute("open(\"missing.fem\")")));
    EXPECT_TRUE(is_error(s.execute("open(\"sub/m.txt\")")));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before open() reads it.
    std::ofstream(dir / "junk.fem") << "not a model";
    EXPECT_TRUE(is_error(s.execute("open(\"junk.fem\")")));
    // A failed open leaves the active document as it was.
    EXPECT_EQ(s.document().name, (dir / "sub" / "m.fem").string());
    // Opening the same file twice gives two documents, the latest active.
    run_script(s, "open(\"sub/m.fem\")\nopen(\"sub/m.fem\")");
    // One document comes from newdocument and two from the successful opens; saving and the failed
    // opens add none.
    EXPECT_EQ(s.documents().size(), 3u);
    EXPECT_EQ(s.document().nodes.size(), 1u);
    // The kind follows the extension in any letter case.
    run_script(s, "mi_saveas(\"sub/U.FEM\")\nopen(\"sub/U.FEM\")");
    // mi_saveas only renames the active document, so the fourth one comes from the open that
    // follows it.
    EXPECT_EQ(s.documents().size(), 4u);
    // No temporary files are left behind.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir / "sub")) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
        ++files;
    }
    // The two files are m.fem and U.FEM; the failed commands above must leave nothing in this
    // folder.
    EXPECT_EQ(files, 2);
}

}  // namespace
