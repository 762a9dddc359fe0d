// Element collection and field sampling over a scripted solver connection.
#include <gtest/gtest.h>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::printed_lines;
using pmsm::ElementList;

// Seven elements: groups 1, 1.0, 2 and 21, one short reply, one error, one negative area.
void script_mesh(femm::RecordingEndpoint& e) {
    // The count is scripted by command name, while the elements below are scripted by full command
    // text. A later test scripts mo_numelements() in full and expects that reply to be the one
    // used.
    e.answer_name("mo_numelements", "[7]");
    e.answer_text("mo_getelement(1)", "[1 2 3 10.5 20 5 1]");
    // The group arrives as a decimal and must still compare equal to group 1.
    e.answer_text("mo_getelement(2)", "[1 2 3 11 21 6 1.0]");
    e.answer_text("mo_getelement(3)", "[1 2 3 12 22 7 2]");
    e.answer_text("mo_getelement(4)", "[1 2 3 13 23 8 21]");
    // Group 21 must match as a whole number: it belongs to neither group 2 nor group 1.
    e.answer_text("mo_getelement(5)", "[1 2 3 14 24 9]");
    // Six values leave no group at the end, so the element is skipped.
    e.answer_text("mo_getelement(6)", "error: no element 6");
    e.answer_text("mo_getelement(7)", "[1 2 3 15 25 -4 1]");
}

class MeshSampling : public testing::Test {
protected:
    // The recording is a member, so it exists before SetUp opens the connection and outlives the
    // close in TearDown.
    void SetUp() override { femm::openfemm(1); }
    void TearDown() override { femm::closefemm(); }
    femm::ScopedRecording rec_{script_mesh};
    DebugSwitch debug_;
};

TEST_F(MeshSampling, CollectsOneGroupInElementOrder) {
    ElementList stator;
    // The three are elements 1, 2 and 7. The short reply and the error reply are passed over
    // without ending the walk.
    EXPECT_EQ(printed_lines([&] { stator = pmsm::_collect_elements_by_group(1, "stator"); }),
              std::vector<std::string>{"[CoreLoss] Found 3 stator elements (Group 1)."});
    // Fields run centroid x, centroid y, area, nodes. The last sample has area 4 from a reply of
    // -4: the sign is dropped and the element kept.
    const pmsm::ElementSample first{10.5, 20, 5, {1, 2, 3}}, second{11, 21, 6, {1, 2, 3}}, last{15, 25, 4, {1, 2, 3}};
    EXPECT_EQ(stator, (ElementList{first, second, last}));

    // A group with no elements is no error: the list is empty and the line still reports 0.
    EXPECT_EQ(printed_lines([&] { EXPECT_TRUE(pmsm::_collect_elements_by_group(5, "rotor").empty()); }),
              std::vector<std::string>{"[CoreLoss] Found 0 rotor elements (Group 5)."});
    EXPECT_EQ(printed_lines([&] { EXPECT_EQ(pmsm::_collect_magnet_elements("magnet").size(), 1u); }),
              std::vector<std::string>{"[MagnetLoss] Found 1 magnet elements (Group 21)."});

    // One walk for several groups gives the same lists and lines, with one request per element.
    const auto before = rec_.last()->commands().size();
    std::vector<ElementList> lists;
    EXPECT_EQ(printed_lines([&] { lists = pmsm::_collect_elements_by_groups({{1, "stator"}, {2, "rotor"}, {21, "magnet"}}); }),
              (std::vector<std::string>{"[CoreLoss] Found 3 stator elements (Group 1).",
                                        "[CoreLoss] Found 1 rotor elements (Group 2).",
                                        "[CoreLoss] Found 1 magnet elements (Group 21)."}));
    // One request for the count plus seven for the elements makes 8. Three separate walks would
    // cost 24.
    EXPECT_EQ(rec_.last()->commands().size() - before, 8u);
    // Stops the test here if a list is missing, since the next lines index into the result.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], stator);
    EXPECT_EQ(lists[1], (ElementList{{12, 22, 7, {1, 2, 3}}}));
    EXPECT_EQ(lists[2], (ElementList{{13, 23, 8, {1, 2, 3}}}));
}

TEST_F(MeshSampling, AFailingElementCountReachesTheCaller) {
    // A bad reply for one element only drops that element, but without the count there is nothing
    // to walk, so this error must not turn into an empty list.
    rec_.last()->answer_text("mo_numelements()", "error: no solution loaded");
    EXPECT_THROW(pmsm::_collect_elements_by_group(1, "stator"), femm::FemmError);
}

TEST_F(MeshSampling, AFailedPointGivesZeroAtItsPositionOnly) {
    auto& e = *rec_.last();
    // The values used are A, Bx and By in that order: |B| = sqrt(0.3² + 0.4²) = 0.5.
    e.answer_text("mo_getpointvalues(1,0)", "[0.01 0.3 0.4 0 0 0 0 0 0]");
    e.answer_text("mo_getpointvalues(2,0)", "error: point outside the mesh");
    e.answer_text("mo_getpointvalues(3,0)", "[0.02 0.6]");  // too short for B
    // Negative values tell the samplers apart: the magnitude gives 1.5, while A and By keep their
    // signs.
    e.answer_text("mo_getpointvalues(4,0)", "[-0.03 0 -1.5 0 0 0 0 0 0]");
    // The centroids become the point arguments of the scripted commands, so (1, 0) asks for
    // mo_getpointvalues(1,0).
    const ElementList list{{1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}};
    // The result keeps one entry per element, so that sample j still belongs to element j;
    // dropping a failed point would shift those after it.
    EXPECT_EQ(pmsm::_sample_B_mesh(list), (pmsm::FieldSample{0.5, 0.0, 0.0, 1.5}));
    EXPECT_EQ(pmsm::_sample_B_mesh_magnet(list), (pmsm::FieldSample{0.5, 0.0, 0.0, 1.5}));
    // A is the first value: the short reply still carries it.
    EXPECT_EQ(pmsm::_sample_A_mesh(list), (pmsm::FieldSample{0.01, 0.0, 0.02, -0.03}));

    const auto b = pmsm::sample_B_components(list);
    EXPECT_EQ(b.Bx, (pmsm::FieldSample{0.3, 0.0, 0.0, 0.0}));
    EXPECT_EQ(b.By, (pmsm::FieldSample{0.4, 0.0, 0.0, -1.5}));

    // An empty list must return at once: the command count shows that the solver is not asked
    // anything.
    const auto before = e.commands().size();
    EXPECT_TRUE(pmsm::_sample_B_mesh({}).empty());
    EXPECT_TRUE(pmsm::sample_B_components({}).Bx.empty());
    EXPECT_TRUE(pmsm::_sample_A_mesh({}).empty());
    EXPECT_EQ(e.commands().size(), before);
}

// Elements that share a node are one piece; elements without nodes make one together.
TEST(ConnectedPieces, SharedNodesJoin) {
    // Elements 0 and 2 share node 3, and 1 and 3 share node 9. Element 4 touches none of those
    // before it; only element 5, holding both 22 and 9, ties it to the second piece.
    const ElementList list{{0, 0, 1, {1, 2, 3}}, {0, 0, 1, {7, 8, 9}}, {0, 0, 1, {3, 4, 5}}, {0, 0, 1, {9, 10, 11}},
                           {0, 0, 1, {20, 21, 22}}, {0, 0, 1, {22, 9, 30}}};
    // Pieces are numbered from 0 in order of first appearance, with no gap left where two pieces
    // merge late.
    EXPECT_EQ(pmsm::connected_pieces(list), (std::vector<int>{0, 1, 0, 1, 1, 1}));
    EXPECT_EQ(pmsm::connected_pieces({{0, 0, 1}, {0, 0, 1}, {0, 0, 1, {1, 2, 3}}}), (std::vector<int>{0, 0, 1}));
    EXPECT_TRUE(pmsm::connected_pieces({}).empty());
}

}  // namespace
