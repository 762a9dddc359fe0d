/*
 * Connects the Results page to the installed induction-motor populator in both directions. The
 * page's filler methods fetch the populator through the bridge and pass the bridge itself twice,
 * once as the row sink and once as the project services. The populator's calls then come back
 * through the bridge to the page's sections, console and data readers.
 */
#include "app/results/page_bridge.hpp"

#include <QLineEdit>
#include <stdexcept>

#include "core/infra/log.hpp"

void ResultsPage::Bridge::set_value(results::ImSection section, std::string_view field_key, const Json& value) {
    page_.im_section(section)->set_field_value(field_key, value);
}

void ResultsPage::Bridge::set_text(results::ImSection section, std::string_view field_key, std::string_view text) {
    QLineEdit* const* edit = page_.im_section(section)->fields.find(field_key);
    // Checked here because the row's edit is written directly; the error names section and key, so
    // a misspelt key is noticed at once.
    if (!edit)
        throw std::runtime_error(std::string(results::im_section_name(section)) + " has no row '" +
                                 std::string(field_key) + "'");
    // The length is passed along because a string_view need not end in a null character.
    results::show_text(*edit, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ResultsPage::Bridge::show_section(results::ImSection section) { page_.im_section(section)->show(); }

void ResultsPage::Bridge::print(std::string_view line) { infra::print_line(line); }

Json ResultsPage::Bridge::project_data() { return page_._get_project_data(); }

Json ResultsPage::Bridge::design_data() { return page_._geometry_all_data(); }

std::optional<double> ResultsPage::Bridge::first_num(const Json& candidates) {
    return ResultsPage::_first_num(candidates);
}

std::shared_ptr<results::ImPopulator> ResultsPage::Bridge::populator() const {
    // Fetched anew on each call, so a populator installed after the page was built is used too. In
    // the callers below the returned pointer lives until the fill has ended.
    std::shared_ptr<results::ImPopulator> p = results::im_populator();
    if (!p) throw std::runtime_error("the induction-motor result tables are not part of this build");
    return p;
}

void ResultsPage::_populate_im_fea_results(const Json& data) {
    bridge_->populator()->populate_fea(data, *bridge_, *bridge_);
}

void ResultsPage::_populate_im_3ph_results(const Json& data) {
    bridge_->populator()->populate_3ph(data, *bridge_, *bridge_);
}

void ResultsPage::_populate_im_1ph_results(const Json& data) {
    bridge_->populator()->populate_1ph(data, *bridge_, *bridge_);
}

void ResultsPage::_populate_im_results(const Json& data) {
    bridge_->populator()->populate_mec(data, *bridge_, *bridge_);
}

void ResultsPage::_populate_im_stator_loading(const Json& data, const std::string& solver) {
    // The populator catches its own errors, but populator() throws before it is reached when none
    // is installed. Unlike the four layout fillers, which let that through, this one turns it into
    // a console line.
    try {
        bridge_->populator()->populate_stator_loading(data, solver, *bridge_, *bridge_);
    } catch (const std::exception& e) {
        infra::print_line(std::string("[Page5] IM stator loading failed: ") + e.what());
    } catch (...) {
        infra::print_line("[Page5] IM stator loading failed: unknown error");
    }
}
