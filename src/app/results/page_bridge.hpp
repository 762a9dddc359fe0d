#pragma once
// What the installed induction-motor populator sees of the Results page: its rows by
// section and key, its console, and its project-data services.
#include "app/results/im_populator.hpp"
#include "app/results/results_page.hpp"

class ResultsPage::Bridge : public results::RowSink, public results::ResultsServices {
public:
    explicit Bridge(ResultsPage& page) : page_(page) {}

    void set_value(results::ImSection section, std::string_view field_key, const Json& value) override;
    void set_text(results::ImSection section, std::string_view field_key, std::string_view text) override;
    void show_section(results::ImSection section) override;
    void print(std::string_view line) override;

    Json project_data() override;
    Json design_data() override;
    std::optional<double> first_num(const Json& candidates) override;

    // The installed populator, held for the call; throws when there is none.
    std::shared_ptr<results::ImPopulator> populator() const;

private:
    ResultsPage& page_;
};
