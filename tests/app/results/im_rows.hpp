#pragma once
// What the induction-motor tables write, recorded without widgets: rows by section and
// key with the page's own rules (the catalogue's rows only; a number for a row the section
// lacks changes nothing, a text for one throws), the sections shown and the console; and
// services that answer from plain values.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/results/collapsible_section.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/results_page.hpp"
#include "app/results/section_catalogue.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/json/reader.hpp"

namespace imtest {

using results::ImSection;
using S = ImSection;

// The catalogue's row keys of one induction-motor section.
inline const std::set<std::string>& row_keys(ImSection section) {
    static const std::vector<std::set<std::string>> keys = [] {
        std::vector<std::set<std::string>> out;
        for (auto member : results::im_section_members()) {
            std::set<std::string> rows;
            for (const auto& spec : results::section_catalogue())
                if (spec.member == member)
                    for (const auto& row : spec.rows) rows.insert(row.key);
            out.push_back(rows);
        }
        return out;
    }();
    return keys.at(static_cast<std::size_t>(section));
}

struct Rows : results::RowSink {
    std::map<std::pair<ImSection, std::string>, std::string> texts;
    std::vector<std::string> order;  // "section/key" of every write that landed, in order
    std::vector<ImSection> shown;
    std::vector<std::string> console;

    void set_value(ImSection s, std::string_view key, const Json& value) override {
        if (row_keys(s).count(std::string(key))) put(s, key, results::shown_text(value));
    }
    void set_text(ImSection s, std::string_view key, std::string_view text) override {
        if (!row_keys(s).count(std::string(key)))
            throw std::runtime_error(std::string(results::im_section_name(s)) + " has no row '" + std::string(key) +
                                     "'");
        put(s, key, std::string(text));
    }
    void show_section(ImSection s) override { shown.push_back(s); }
    void print(std::string_view line) override { console.emplace_back(line); }

    // The row's text; "" for a row never written.
    std::string at(ImSection s, const std::string& key) const {
        const auto it = texts.find({s, key});
        return it == texts.end() ? std::string() : it->second;
    }
    bool written(ImSection s, const std::string& key) const { return texts.count({s, key}) != 0; }
    bool is_shown(ImSection s) const {
        for (ImSection x : shown)
            if (x == s) return true;
        return false;
    }
    // Every written row of one section.
    std::size_t count(ImSection s) const {
        std::size_t n = 0;
        for (const auto& [k, v] : texts) n += k.first == s;
        return n;
    }

private:
    void put(ImSection s, std::string_view key, std::string text) {
        texts[{s, std::string(key)}] = std::move(text);
        order.push_back(std::string(results::im_section_name(s)) + "/" + std::string(key));
    }
};

struct Services : results::ResultsServices {
    Json project = Json::object();
    Json design = Json::object();

    Json project_data() override { return project; }
    Json design_data() override { return design; }
    std::optional<double> first_num(const Json& candidates) override { return ResultsPage::_first_num(candidates); }
};

// JSON text as the results file's reader takes it (integers and reals kept apart).
inline Json parse(const std::string& text) { return infra::read_json(text); }

}  // namespace imtest
