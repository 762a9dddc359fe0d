/*
 * Checks deleting and updating a material in the solver without running one: a recording endpoint
 * stands in and answers from a script. A test sets the replies first, passes the opener to the
 * function, then examines the returned result and the recorded commands. A mi_getmaterial without
 * a scripted error succeeds, which the code under test takes as a built-in name. The recorder is
 * shared, so it can still be read after the function has dropped its client.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/materials/sync.hpp"

using materials::_femm_delete_material;
using materials::_femm_update_material;

namespace {

// Hands out one recording endpoint that outlives the client, so the test reads it.
struct SharedEndpoint : femm::SolverEndpoint {
    // Has to be set before the first command, because execute uses it without a check; the opener
    // does so right after creating the object.
    std::shared_ptr<femm::RecordingEndpoint> ep;
    std::string execute(std::string_view c) override { return ep->execute(c); }
};

struct RecordingOpener {
    std::shared_ptr<femm::RecordingEndpoint> ep = std::make_shared<femm::RecordingEndpoint>();
    materials::FemmClientOpener opener() const {
        // The lambdas capture a copy of the pointer instead of this, so the opener keeps the
        // recorder alive by itself. Every client it opens appends to the same command list.
        auto shared = ep;
        return [shared] {
            return std::make_unique<femm::FemmClient>([shared](bool) {
                auto e = std::make_unique<SharedEndpoint>();
                e->ep = shared;
                return e;
            });
        };
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Keeps the part before the bracket, so mi_getmaterial("X") becomes mi_getmaterial.
        // Without a bracket find returns npos and the whole text stays.
        for (const auto& c : ep->commands()) out.push_back(c.substr(0, c.find('(')));
        return out;
    }
};

// The record is named Y while the tests update X, so each update is also a rename.
const Json kSteel = Json::parse(R"({"type": "steel", "name": "Y", "bh_curve_type": "Linear B-H Curve",
  "ux": 1000.0, "uy": 1000.0, "phihx": 0.0, "phihy": 0.0, "conductivity": 2.0, "density": 7650.0,
  "phihmax": 0.0, "special_attributes": "Laminated in-plane", "lam_thickness": 0.5,
  "lam_fill_factor": 0.98, "kh": null, "kc": null, "n": null})");

}  // namespace

TEST(FemmSync, DeleteReportsEachOutcome) {
    {  // Not in the solver's library (a user material never is): nothing to remove.
        RecordingOpener rec;
        rec.ep->answer_name("mi_getmaterial", "error: no material X");
        const auto r = _femm_delete_material("X", rec.opener());
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.message, "'X' is not in FEMM's library.");
        // The full list shows that nothing follows the failed lookup: no definition and no delete
        // command is sent.
        EXPECT_EQ(rec.names(), (std::vector<std::string>{"setcurrentdirectory", "newdocument", "mi_getmaterial"}));
    }
    {  // Built in: honest about what cannot change.
        RecordingOpener rec;
        const auto r = _femm_delete_material("M-19 Steel", rec.opener());
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, "'M-19 Steel' is in FEMM's built-in library, which cannot be changed; models keep "
                             "using the built-in definition.");
    }
    {  // The opener fails: nothing is closed.
        // The exception must not leave the function; its text ends up in the message of a failed
        // result.
        const auto r = _femm_delete_material(
            "X", [] () -> std::unique_ptr<femm::FemmClient> { throw std::runtime_error("solver missing"); });
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, "Could not open FEMM: solver missing");
    }
}

TEST(FemmSync, UpdateDefinesTheRecordAndIgnoresAMissingOldName) {
    RecordingOpener rec;
    rec.ep->answer_name("mi_getmaterial", "error: not there");
    const auto r = _femm_update_material("X", kSteel, rec.opener());
    EXPECT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.message, "'Y' updated in FEMM.");
    const auto cmds = rec.ep->commands();
    // Both the old and the new name are looked up before the definition.
    ASSERT_GE(cmds.size(), 5u);
    EXPECT_EQ(cmds[2], "mi_getmaterial(\"X\")");
    EXPECT_EQ(cmds[3], "mi_getmaterial(\"Y\")");
    EXPECT_EQ(cmds[4].rfind("mi_addmaterial(\"Y\"", 0), 0u) << cmds[4];

    RecordingOpener bad;
    bad.ep->answer_name("mi_getmaterial", "error: not there");
    Json broken = kSteel;
    // An unknown type has to come back as a failed result with a message, not as an exception.
    broken["type"] = "plastic";
    const auto failed = _femm_update_material("X", broken, bad.opener());
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.message.empty());
}

TEST(FemmSync, UpdateOfABuiltInNameSaysSo) {
    RecordingOpener rec;  // every fetch succeeds: the new name is built in
    const auto r = _femm_update_material("X", kSteel, rec.opener());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, materials::builtin_material_text("Y"));

    // Only the name being defined counts: a built-in old name renamed away is fine.
    RecordingOpener old_builtin;
    // answer_text scripts one exact command, unlike answer_name, which covers the command with any
    // argument. So Y is missing here while X is still found.
    old_builtin.ep->answer_text("mi_getmaterial(\"Y\")", "error: not there");
    const auto renamed = _femm_update_material("X", kSteel, old_builtin.opener());
    EXPECT_TRUE(renamed.success) << renamed.message;
}

TEST(FemmSync, LeavesTheThreadsConnectionAlone) {
    femm::ScopedRecording scoped;
    femm::openfemm(1);
    // Taken after openfemm, so the connection's own opening commands are part of the baseline.
    const std::size_t before = scoped.last()->commands().size();
    RecordingOpener rec;
    rec.ep->answer_name("mi_getmaterial", "error: not there");
    _femm_delete_material("X", rec.opener());
    _femm_update_material("X", kSteel, rec.opener());
    EXPECT_EQ(scoped.last()->commands().size(), before);
    // A count still at one shows that neither call opened a second connection through the thread's
    // own route.
    EXPECT_EQ(scoped.count(), 1u);
    femm::closefemm();
}
