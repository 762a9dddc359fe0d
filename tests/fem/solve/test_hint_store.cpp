// The size hints a drawing's first solve found stay with the process by the drawing's key:
// the first found for a key is kept unless replaced, the oldest keys are forgotten, and the hints read back
// from a solution's text as they were written.
#include <gtest/gtest.h>

#include <string>

#include "fem/solve/hint_store.hpp"

using fem::solve::decode_hints;
using fem::solve::encode_hints;
using fem::solve::forget_all_hints;
using fem::solve::recall_hints;
using fem::solve::remember_hints;

TEST(HintStore, TheFirstHintsOfADrawingStayAndTheOldestDrawingsAreForgotten) {
    forget_all_hints();
    EXPECT_EQ(recall_hints("a"), nullptr);
    const auto first = remember_hints("a", {{{1, 2}, 0.5}});
    const auto again = remember_hints("a", {{{3, 4}, 0.1}});
    EXPECT_EQ(again, first);
    ASSERT_NE(recall_hints("a"), nullptr);
    EXPECT_EQ(recall_hints("a")->at(0).size, 0.5);
    // Replaced, they are the new ones (none, for a drawing whose refined mesh failed).
    fem::solve::replace_hints("b", {{{1, 1}, 1}});
    fem::solve::replace_hints("b", {});
    ASSERT_NE(recall_hints("b"), nullptr);
    EXPECT_TRUE(recall_hints("b")->empty());
    for (int k = 0; k < 64; ++k) remember_hints("other " + std::to_string(k), {});
    EXPECT_EQ(recall_hints("a"), nullptr);
    EXPECT_NE(recall_hints("other 63"), nullptr);
    forget_all_hints();
    EXPECT_EQ(recall_hints("other 63"), nullptr);
}

TEST(HintStore, HintsReadBackFromTheirTextAsWritten) {
    const std::vector<fem::mesh::SizeHint> hints{{{0.1, -2.5e-3}, 0.0123456789012345}, {{-64.25, 1e6}, 3}};
    const auto back = decode_hints(encode_hints(hints));
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(back[k].at.x, hints[k].at.x);
        EXPECT_EQ(back[k].at.y, hints[k].at.y);
        EXPECT_EQ(back[k].size, hints[k].size);
    }
    EXPECT_EQ(encode_hints(hints).find(','), std::string::npos);
    // Lines that do not read, or ask for no size, are left out; the rest are kept.
    const auto mixed = decode_hints("1 2 0.5\n1,5 2 0.5\n1 2\n1 2 -1\n1 2 nan\n\n  3   4  0.25\n7 8 x\n");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].at.x, 3);
    EXPECT_EQ(mixed[1].size, 0.25);
}
