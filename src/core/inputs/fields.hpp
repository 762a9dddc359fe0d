#pragma once
// One numeric input as every reader of it sees it: its key in the project data, the label
// the user knows it by (the form's caption, or the key where no form shows it), what kind
// of number it holds, the range a motor can have, and what a blank field stands for.
//
// The simulation page's Start checks, the winding page's preview and the engines' entry
// checks all read a field through read(), so a value one of them refuses the others refuse
// with the very same sentence, and a value one accepts is the value the others use.
//
// Texts are read with the project's locale-free reader (num::parse_real): a decimal point,
// an optional exponent, blanks around. "1,5" is no number in a single-number field (the
// message says to use a point); in a list field the comma separates entries. A blank field
// is an absent key, null, or a text of blanks only.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace inputs {

enum class Kind {
    Real,       // a finite number
    Count,      // a finite whole number
    RealList,   // one finite number or several separated by commas
    CountList,  // one whole number or several separated by commas
};

// What a blank field stands for.
struct Blank {
    enum class Rule {
        Refused,  // the field must be filled in
        Value,    // the number `value`
        Derived,  // a value the reader works out itself, told by `shown`
    };
    Rule rule = Rule::Refused;
    double value = 0.0;
    const char* shown = "";  // the default as the form names it; for Value, empty means `value`
};

inline Blank refused() { return {}; }
inline Blank taken_as(double value, const char* shown = "") { return {Blank::Rule::Value, value, shown}; }
inline Blank derived(const char* shown) { return {Blank::Rule::Derived, 0.0, shown}; }

// A limit of the range; `open` leaves the limit itself outside.
struct Limit {
    double value;
    bool open = false;
    const char* why = "";  // words after the limit in a refusal, such as " (absolute zero)"
};

struct Field {
    const char* key;
    const char* label;
    Kind kind = Kind::Real;
    std::optional<Limit> lowest = std::nullopt;
    std::optional<Limit> highest = std::nullopt;
    Blank blank = {};
};

// The field read from the data.
struct Reading {
    bool blank = false;
    std::optional<double> value = std::nullopt;  // the number to use: the typed one, or a Value blank's
    std::vector<double> values = {};             // the entries of a list field; a blank Value one's default
    std::optional<std::string> refusal = std::nullopt;
    bool ok() const { return !refusal; }
};

Reading read(const Json& data, const Field& field);

// The number the field gives (a blank Value field's default included); nothing when the
// field is refused or is a blank Derived one.
std::optional<double> value_of(const Json& data, const Field& field);

// value_of for a reader that cannot go on without the number: std::invalid_argument with
// the refusal. A blank Derived field is not read this way (std::logic_error).
double required(const Json& data, const Field& field);

// A present blank field with a Value default set to that number, for a reader that has a
// default of its own for it. An absent key, a filled or refused field and a Derived blank
// are left as they are.
void fill_blank_default(Json& data, const Field& field);

// The words a form shows for a blank field ("blank: 20"); empty when blank is refused.
std::string blank_hint(const Field& field);
// A field's placeholder: `text` followed by the blank hint in brackets, or the hint alone.
std::string placeholder(const std::string& text, const Field& field);

// The refusal of a value that lies outside the field's range, or none.
std::optional<std::string> range_refusal(const Field& field, double x);

// The text of a value as the user typed it: texts unchanged, numbers in their plain form.
std::string typed_text(const Json& value);

// Refusals gathered in the order the checks ask for them.
class Refusals {
public:
    explicit Refusals(const Json& data) : data_(data) {}
    // The field's number (its blank default included), or nothing after a refusal or for a
    // blank Derived field.
    std::optional<double> operator()(const Field& field);
    // The field read only when it is filled in: a blank is no refusal and gives nothing.
    std::optional<double> if_given(const Field& field);
    void add(std::string refusal) { list_.push_back(std::move(refusal)); }
    void check(bool ok, const std::string& refusal) {
        if (!ok) add(refusal);
    }
    const Json& data() const { return data_; }
    const std::vector<std::string>& list() const { return list_; }
    std::optional<std::string> first() const {
        return list_.empty() ? std::nullopt : std::optional<std::string>(list_.front());
    }

private:
    const Json& data_;
    std::vector<std::string> list_;
};

// The refusals one per line; none when there are none.
std::optional<std::string> joined(const std::vector<std::string>& refusals);

}  // namespace inputs
