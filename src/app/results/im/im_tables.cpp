// The induction-motor tables behind the Results page's seam.
#include "app/results/im/im_sections.hpp"

namespace results::im {

namespace {

// Holds no state: each override forwards to the free filler of its layout, so the fillers can be
// called directly or through the seam with the same result.
class ImTables : public ImPopulator {
public:
    void populate_fea(const Json& data, RowSink& rows, ResultsServices& services) override {
        _populate_im_fea_results(data, rows, services);
    }
    void populate_3ph(const Json& data, RowSink& rows, ResultsServices& services) override {
        _populate_im_3ph_results(data, rows, services);
    }
    void populate_1ph(const Json& data, RowSink& rows, ResultsServices& services) override {
        _populate_im_1ph_results(data, rows, services);
    }
    // The layout for any other solver goes to _populate_im_results, the one filler whose name does
    // not carry its layout.
    void populate_mec(const Json& data, RowSink& rows, ResultsServices& services) override {
        _populate_im_results(data, rows, services);
    }
    void populate_stator_loading(const Json& data, const std::string& solver, RowSink& rows,
                                 ResultsServices& services) override {
        _populate_im_stator_loading(data, solver, rows, services);
    }
};

}  // namespace

std::shared_ptr<ImPopulator> make_im_tables() { return std::make_shared<ImTables>(); }

// Has to run before an induction-motor file is loaded, as the page's bridge throws when no
// populator is installed. A second call replaces the first object.
void install_im_tables() { set_im_populator(make_im_tables()); }

}  // namespace results::im
