// Definitions sent to the solver, recorded on a connection whose built-in library
// knows nothing (mi_getmaterial fails) or everything.
#include <gtest/gtest.h>

#include "core/infra/femm/recording.hpp"
#include "core/infra/json/reader.hpp"
#include "core/materials/manager.hpp"
#include "materials_fixture.hpp"

namespace {

using Commands = std::vector<std::string>;

// Runs the material code against a FemmClient whose endpoint records commands and gives canned
// replies, next to a one-magnet library file in the temporary folder. The base SetUp has to run
// first, because dir is used both for opening the connection and for writing the library.
class Define : public materials_test::ResourceFolder {
protected:
    void SetUp() override {
        ResourceFolder::SetUp();
        // The client takes ownership of the endpoint. The raw pointer kept here is only a view for
        // the tests and is valid no longer than the client keeps that endpoint.
        client = std::make_unique<femm::FemmClient>([this](bool) {
            auto ep = std::make_unique<femm::RecordingEndpoint>();
            ep->answer_name("mi_getmaterial", getmaterial_reply);
            // Deleting fails by default, yet the tests below expect the definition to carry on: an
            // error from mi_deletematerial is not passed on.
            ep->answer_name("mi_deletematerial", "error: no such material");
            endpoint = ep.get();
            return ep;
        });
        client->openfemm(1, dir.string());
        // Drops whatever opening the connection recorded, so that the tests compare only the
        // commands of the call under test.
        endpoint->clear();
        write_lib(R"({
  "steel": [],
  "magnet": [
    {"type": "magnet", "name": "Mag X", "bh_curve_type": "Nonlinear B-H Curve", "ux": null, "uy": null,
     "Br": 1.2, "Hc": 900.0, "conductivity": 0.667, "lam_thickness": null, "lam_fill_factor": null,
     "bh_data": [[1.2, 0], [1.1, -400], [0.6, -800], [0, -900]]}
  ],
  "winding": []
})");
    }

    std::string getmaterial_reply = "error: no material named that in the library";
    std::unique_ptr<femm::FemmClient> client;
    femm::RecordingEndpoint* endpoint = nullptr;
};

// The built-in library is asked first. After its error any older definition of that name is
// deleted, and then the record is sent. The stored curve goes out shifted by Hc = 900 and
// reversed, so [0.6, -800] arrives as 0.6,100, while [0, -900] becomes the origin and is left out.
// Both permeabilities are sent as 0 for a nonlinear material, and the missing fill factor as 1.
TEST_F(Define, NonlinearMagnetFromTheLibrary) {
    materials::load_material_femm(*client, "Mag X");
    EXPECT_EQ(endpoint->commands(), (Commands{
                                        R"(mi_getmaterial("Mag X"))",
                                        R"(mi_deletematerial("Mag X"))",
                                        R"(mi_addmaterial("Mag X",0,0,900,0,0.667,0,0,1,0,0,0,0,0))",
                                        R"(mi_clearbhpoints("Mag X"))",
                                        R"(mi_addbhpoint("Mag X",0.6,100))",
                                        R"(mi_addbhpoint("Mag X",1.1,500))",
                                        R"(mi_addbhpoint("Mag X",1.2,900))",
                                    }));
}

// The library lookup ignores the trailing blank and finds "Mag X", but all seven commands carry
// the name exactly as requested. The solver would otherwise hold the material under a name that
// differs from the one the caller goes on to use.
TEST_F(Define, RequestedNameIsTheNameDefined) {
    materials::load_material_femm(*client, "Mag X ");
    const Commands sent = endpoint->commands();
    ASSERT_EQ(sent.size(), 7u);
    for (const std::string& c : sent) EXPECT_NE(c.find("(\"Mag X \""), std::string::npos) << c;
}

TEST_F(Define, NameInNeitherPlace) {
    try {
        materials::load_material_femm(*client, "Unobtainium");
        ADD_FAILURE() << "no error";
    } catch (const materials::MaterialNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Material 'Unobtainium' was not found in FEMM's material library or in material_lib.json.\n"
                  "Please add it via the 'Add New Material' button in Page 2.");
    }
    // Only the query is sent; nothing is deleted or defined for an unknown name.
    EXPECT_EQ(endpoint->commands(), Commands{R"(mi_getmaterial("Unobtainium"))"});
}

TEST_F(Define, NameTheConnectionRefusesIsNotLookedUp) {
    write_lib("not JSON at all");  // would be another error if it were read
    EXPECT_THROW(materials::load_material_femm(*client, "Mag \"X\""), std::invalid_argument);
    EXPECT_THROW(materials::load_material_femm(*client, "Mag\nX"), std::invalid_argument);
    // Not even mi_getmaterial goes out for a name with a quote or a line break in it.
    EXPECT_TRUE(endpoint->commands().empty());
}

// A damaged file and an absent one keep their own error types on the way out, and neither is
// turned into MaterialNotFoundError.
TEST_F(Define, LibraryErrorsPassThrough) {
    write_lib("{\"magnet\": [");
    EXPECT_THROW(materials::load_material_femm(*client, "Mag X"), materials::LibraryJsonError);
    std::filesystem::remove(lib_file());
    EXPECT_THROW(materials::load_material_femm(*client, "Mag X"), materials::LibraryNotFoundError);
}

// Records go straight to add_material_to_femm, so no query or deletion comes before mi_addmaterial
// here. In the error rows want is empty: the whole record, curve included, has to be checked
// before the first command, or a bad point would leave a half-defined material in the solver.
TEST_F(Define, RecordCases) {
    struct Case {
        const char* what;
        const char* record;
        Commands want;
        const char* error;  // exact message, or nullptr
    };
    // Missing or null numbers are sent as 0, but a fill factor of 0 or none becomes 1, and so does
    // a permeability of 0 or none in a linear material. A nonlinear material sends permeability 0
    // whatever ux says (500 in the second row) and clears the curve points even when no usable
    // point follows. A winding is treated as linear despite its curve type, sends no lamination
    // thickness (0.3 is dropped) and carries 3 as its lamination type. The curve type has to match
    // in its capitals, otherwise the material counts as linear.
    const std::vector<Case> cases = {
        {"linear steel with ux 0 sends 1 as mu",
         R"({"type": "steel", "name": "Lin", "bh_curve_type": "Linear B-H Curve", "ux": 0, "uy": 0.0,
             "conductivity": 2.0, "lam_thickness": 0.5, "lam_fill_factor": 0.95, "bh_data": [[1, 100], [1.5, 1000]]})",
         {R"(mi_addmaterial("Lin",1,1,0,0,2,0.5,0,0.95,0,0,0,0,0))"}, nullptr},
        {"nonlinear steel, fill 0, no usable point",
         R"({"type": "steel", "name": "NL", "bh_curve_type": "Nonlinear B-H Curve", "ux": 500, "conductivity": null,
             "lam_thickness": 0.356, "lam_fill_factor": 0, "bh_data": [[0, 0], ["", ""], [1.2]]})",
         {R"(mi_addmaterial("NL",0,0,0,0,0,0.356,0,1,0,0,0,0,0))", R"(mi_clearbhpoints("NL"))"}, nullptr},
        {"nonlinear steel without bh_data",
         R"({"type": "steel", "name": "NL2", "bh_curve_type": "Nonlinear B-H Curve", "lam_fill_factor": 0.97})",
         {R"(mi_addmaterial("NL2",0,0,0,0,0,0,0,0.97,0,0,0,0,0))", R"(mi_clearbhpoints("NL2"))"}, nullptr},
        {"winding marked nonlinear",
         R"({"type": "winding", "name": "Cu", "bh_curve_type": "Nonlinear B-H Curve", "ux": null,
             "conductivity": 58.0, "lam_thickness": 0.3, "bh_data": [[1, 1], [2, 2]]})",
         {R"(mi_addmaterial("Cu",1,1,0,0,58,0,0,1,3,0,0,0,0))"}, nullptr},
        {"linear magnet",
         R"({"type": "magnet", "name": "LM", "bh_curve_type": "Linear B-H Curve", "ux": 1.05, "uy": 1.05,
             "Hc": 900000.0, "conductivity": 0.667, "bh_data": [[1, 1], [2, 2]]})",
         {R"(mi_addmaterial("LM",1.05,1.05,9e+05,0,0.667,0,0,1,0,0,0,0,0))"}, nullptr},
        {"nonlinear magnet whose curve is null",
         R"({"type": "magnet", "name": "NM", "bh_curve_type": "Nonlinear B-H Curve", "Hc": 900.0, "bh_data": null})",
         {R"(mi_addmaterial("NM",0,0,900,0,0,0,0,1,0,0,0,0,0))", R"(mi_clearbhpoints("NM"))"}, nullptr},
        {"curve type in other capitals is linear",
         R"({"type": "steel", "name": "Caps", "bh_curve_type": "nonlinear b-h curve", "ux": 700.0, "uy": 700.0})",
         {R"(mi_addmaterial("Caps",700,700,0,0,0,0,0,1,0,0,0,0,0))"}, nullptr},
        {"a number given as text", R"({"type": "winding", "name": "Al", "conductivity": " 34.2 "})",
         {R"(mi_addmaterial("Al",1,1,0,0,34.2,0,0,1,3,0,0,0,0))"}, nullptr},
        {"category with a capital", R"({"type": "Steel", "name": "S1"})", {},
         "Unknown material category 'Steel' for material 'S1'. Expected 'steel', 'magnet', or 'winding'."},
        {"no category", R"({"name": "S2"})", {},
         "Unknown material category '' for material 'S2'. Expected 'steel', 'magnet', or 'winding'."},
        {"NaN conductivity", R"({"type": "steel", "name": "Bad", "bh_curve_type": "Linear B-H Curve", "conductivity": NaN})",
         {}, "Material 'Bad': conductivity is not a finite number."},
        {"infinite curve point",
         R"({"type": "steel", "name": "Inf", "bh_curve_type": "Nonlinear B-H Curve", "bh_data": [[1, 10], [2, Infinity]]})",
         {}, "Material 'Inf': bh_data is not a finite number."},
        {"infinite Hc of a nonlinear magnet",
         R"({"type": "magnet", "name": "HcInf", "bh_curve_type": "Nonlinear B-H Curve", "Hc": -Infinity,
             "bh_data": [[1.2, 0], [0, -900]]})",
         {}, "Material 'HcInf': Hc is not a finite number."},
        {"a value that is no number", R"({"type": "winding", "name": "W", "ux": "one"})", {},
         "Material 'W': ux is not a number."},
        {"a steel curve that falls back",
         R"({"type": "steel", "name": "Back", "bh_curve_type": "Nonlinear B-H Curve", "bh_data": [[1.0, 100], [0.8, 200]]})",
         {}, "Material 'Back': B-H curve: Point 1: H must increase with B (100 A/m at 1 T is not above 200 A/m at 0.8 T, "
             "point 2)."},
        {"a magnet curve in the first quadrant",
         R"({"type": "magnet", "name": "Up", "bh_curve_type": "Nonlinear B-H Curve", "Hc": 900.0,
             "bh_data": [[0, 0], [1.2, 900]]})",
         {}, "Material 'Up': B-H curve: Point 2: H must not be positive on a demagnetisation curve (900 A/m)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        endpoint->clear();
        // Some records contain NaN and Infinity, which standard JSON does not have, so they are
        // read with the project's own reader rather than with Json::parse.
        const Json rec = infra::read_json(c.record);
        if (c.error) {
            try {
                materials::add_material_to_femm(*client, rec);
                ADD_FAILURE() << "no error";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        } else {
            materials::add_material_to_femm(*client, rec);
        }
        // Compared after failures as well, where it shows that nothing was sent.
        EXPECT_EQ(endpoint->commands(), c.want);
    }
    endpoint->clear();
    EXPECT_THROW(materials::add_material_to_femm(*client, Json::parse(R"({"type": "Steel", "name": "S"})")),
                 materials::UnknownCategoryError);
    EXPECT_THROW(materials::add_material_to_femm(*client, Json::parse(R"({"type": "winding", "name": "a\"b"})")),
                 std::invalid_argument);
    EXPECT_TRUE(endpoint->commands().empty());
}

TEST_F(Define, SolverErrorsOfTheDefinitionPropagate) {
    // Replaces the reply for the curve points only; the steps before them still succeed.
    endpoint->answer_name("mi_addbhpoint", "error: too many B-H points");
    EXPECT_THROW(materials::load_material_femm(*client, "Mag X"), femm::FemmError);
    // Sent until the failure; nothing is undone.
    EXPECT_EQ(endpoint->commands().size(), 5u);
}

// The overloads without a client use the connection opened by femm::openfemm. Here the built-in
// library knows the name, so one query is enough, and the broken library file shows that it is not
// opened in that case.
TEST_F(Define, BuiltInFirstOnTheThreadsConnection) {
    write_lib("{ not JSON");
    // An empty reply stands for success, unlike the "error:" replies used by the fixture.
    femm::ScopedRecording recording([](femm::RecordingEndpoint& ep) { ep.answer_name("mi_getmaterial", ""); });
    femm::openfemm(1, dir.string());
    recording.last()->clear();
    EXPECT_NO_THROW(materials::load_material_femm("M-19 Steel"));
    EXPECT_EQ(recording.last()->commands(), Commands{R"(mi_getmaterial("M-19 Steel"))"});
    // A record handed over directly goes to the same connection.
    recording.last()->clear();
    materials::add_material_to_femm(Json::parse(R"({"type": "winding", "name": "Cu"})"));
    EXPECT_EQ(recording.last()->commands(), Commands{R"(mi_addmaterial("Cu",1,1,0,0,0,0,0,1,3,0,0,0,0))"});
    femm::closefemm();
}

}  // namespace
