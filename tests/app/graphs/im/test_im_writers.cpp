// Files the induction-motor runs wrote draw every leaf of their family.
#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_fixture.hpp"

using namespace gtest_graphs;

TEST_F(GraphsWindow, FilesTheRunsWroteDrawEveryLeaf) {
    // Pairs a family with a results file and the export list whose keys are drawn from it. The
    // list is held by pointer, so the test follows whatever entries it has.
    struct Case {
        const char* family;
        const char* file;
        const std::vector<graphs::ExportItem>* items;
    };
    const Case cases[] = {{"Three phase Induction motor", "im/im_3ph_real_run.json", &graphs::kImExports},
                          {"Single phase Induction motor", "im/im_1ph_real_run.json", &graphs::kIm1phExports}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        // The family is chosen before its file is put in place and the page reloads.
        set_family(c.family);
        put_im(rtest::data_file(c.file));
        console([&] { page->update_fields(Json(nullptr)); });
        for (const auto& item : *c.items) {
            const std::string key = item.key;
            const std::string out = console([&] { page->show_graph(key); });
            // Keys containing "_fd_" are expected to show the placeholder instead of a canvas, yet
            // they too must print no "[Page6]" line.
            const bool snapshot = key.find("_fd_") != std::string::npos;
            EXPECT_EQ(canvas_shown(), !snapshot) << key << ": " << placeholder();
            EXPECT_EQ(out.find("[Page6]"), std::string::npos) << key << ": " << out;
        }
    }
}
