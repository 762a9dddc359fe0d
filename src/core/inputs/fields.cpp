/*
 * Reads numeric inputs from JSON project data against their Field descriptions and words the
 * refusals. read() first settles whether the field is blank, then hands a filled one to
 * read_single or read_list; both use range_refusal for the limits. The outcome travels as a
 * Reading, and value_of, required, fill_blank_default and Refusals each turn it into what their
 * callers need. A refused Reading carries no number, so a bad value cannot slip through beside its
 * message.
 */
#include "core/inputs/fields.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace inputs {

namespace {

// An empty text is blank too, since the search finds nothing in it.
bool blank_text(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Up to 12 significant digits without trailing zeros, so a limit of 1500.0 reads "1500".
std::string number_text(double x) { return infra::format_general(x, 12); }

bool whole(Kind k) { return k == Kind::Count || k == Kind::CountList; }

// The words after "must" for a value beyond one limit.
std::string below_words(const Limit& l, bool count) {
    // A zero limit on a real gets plain words and leaves out `why`. A count with a closed limit of
    // zero reads "be at least 0".
    if (l.value == 0 && !count) return l.open ? "be greater than zero" : "not be negative";
    // `why` is attached directly, so it has to bring its own leading blank.
    return (l.open ? "be greater than " : "be at least ") + number_text(l.value) + l.why;
}

std::string above_words(const Limit& l) {
    return (l.open ? "be below " : "not exceed ") + number_text(l.value) + l.why;
}

// A count bounded on both sides by closed limits reads as a span ("from 2 to 10").
bool span(const Field& f) { return whole(f.kind) && f.lowest && f.highest && !f.lowest->open && !f.highest->open; }

// Needs both limits present; span(f) must have answered true first.
std::string span_words(const Field& f) {
    return "be from " + number_text(f.lowest->value) + " to " + number_text(f.highest->value);
}

// What a list field's entries must be ("numbers greater than zero").
std::string list_words(const Field& f) {
    // Builds a phrase such as "whole numbers of at least 1"; the limits' `why` texts are not used.
    std::string words = whole(f.kind) ? "whole numbers" : "numbers";
    if (f.lowest) {
        if (f.lowest->value == 0 && f.lowest->open)
            words += " greater than zero";
        else
            words += (f.lowest->open ? " greater than " : " of at least ") + number_text(f.lowest->value);
    }
    if (f.highest) words += (f.highest->open ? " below " : " of at most ") + number_text(f.highest->value);
    return words;
}

std::optional<double> number_of(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return num::parse_real(v.get_ref<const std::string&>());
    // Booleans, lists and maps are no numbers and end as a refusal.
    return std::nullopt;
}

std::string not_a_number(const Field& f, const std::string& text) {
    // A decimal comma is the likeliest slip under a German or French locale.
    const bool comma = text.find(',') != std::string::npos;
    return std::string(f.label) + " must be a number, not " + infra::quote_excerpt(text) + "." +
           (comma ? " Use a point as the decimal mark." : "");
}

Reading read_single(const Field& f, const Json& v) {
    Reading r;
    const std::string text = typed_text(v);
    const std::optional<double> x = number_of(v);
    if (!x) {
        r.refusal = not_a_number(f, text);
        return r;
    }
    // Must come before the whole-number test, which an infinity would pass because truncating it
    // changes nothing.
    if (!std::isfinite(*x)) {
        r.refusal = std::string(f.label) + " must be a finite number, not " + infra::quote_excerpt(text) + ".";
        return r;
    }
    // 3.0 is accepted as a count, 2.5 is not.
    if (whole(f.kind) && *x != std::trunc(*x)) {
        r.refusal = std::string(f.label) + " must be a whole number, not " + infra::quote_excerpt(text) + ".";
        return r;
    }
    r.refusal = range_refusal(f, *x);
    // Set only once every check has passed.
    if (!r.refusal) r.value = *x;
    return r;
}

Reading read_list(const Field& f, const Json& v) {
    Reading r;
    const bool count = f.kind == Kind::CountList;
    for (const std::string& token : num::list_tokens(v)) {
        const std::optional<double> x = num::parse_real(token);
        // x is dereferenced only after it is known to hold a number; the || in the next test
        // likewise stops before *x when there is none.
        const bool number = x && std::isfinite(*x) && (!count || *x == std::trunc(*x));
        if (!number || range_refusal(f, *x)) {
            r.refusal = std::string(f.label) + " must hold " + list_words(f) +
                        ", one or several separated by commas; " + infra::quote_excerpt(token) + " is not.";
            // One bad entry refuses the whole list: for "3,4,x" the 3 and 4 already read are
            // discarded.
            r.values.clear();
            return r;
        }
        // Entries go to `values` alone; `value` stays unset for a filled list.
        r.values.push_back(*x);
    }
    return r;
}

}  // namespace

std::string typed_text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : infra::plain_form(value);
}

std::optional<std::string> range_refusal(const Field& f, double x) {
    const bool count = whole(f.kind);
    // The comparisons are negated so that NaN, which fails every comparison, counts as outside a
    // limit. With a lowest limit of 0, x = 0 is refused when the limit is open and accepted when
    // it is closed.
    const bool low = f.lowest && (f.lowest->open ? !(x > f.lowest->value) : !(x >= f.lowest->value));
    const bool high = f.highest && (f.highest->open ? !(x < f.highest->value) : !(x <= f.highest->value));
    if (!low && !high) return std::nullopt;
    // A count limited to 2 through 10 gets "must be from 2 to 10" whichever side 12 or 1 falls on.
    // Otherwise the lower limit is named first.
    const std::string words = span(f) ? span_words(f) : low ? below_words(*f.lowest, count) : above_words(*f.highest);
    return std::string(f.label) + " must " + words + ".";
}

Reading read(const Json& data, const Field& f) {
    const Json* v = nullptr;
    if (data.is_object())
        if (const auto it = data.find(f.key); it != data.end()) v = &*it;
    // Data that is not an object leaves v null, so each field read from it is blank.
    const bool blank = !v || v->is_null() || (v->is_string() && blank_text(v->get_ref<const std::string&>()));
    if (f.kind == Kind::RealList || f.kind == Kind::CountList) {
        Reading r = blank ? Reading{} : read_list(f, *v);
        // A filled list without any entries passes this line and is treated as blank below.
        if (!r.values.empty() || r.refusal) return r;
        // Blank, or a list of no entries: one entry of the default, when there is one.
        r.blank = true;
        if (f.blank.rule == Blank::Rule::Refused) r.refusal = std::string(f.label) + " must not be empty.";
        // Both members are set, so callers of value_of and callers that walk the entries see the
        // same default. The default is not checked against the range.
        if (f.blank.rule == Blank::Rule::Value) r.value = f.blank.value, r.values = {f.blank.value};
        return r;
    }
    if (!blank) return read_single(f, *v);
    Reading r;
    // A blank Derived field leaves with neither a number nor a refusal, so ok() alone does not
    // promise a value.
    r.blank = true;
    if (f.blank.rule == Blank::Rule::Refused) r.refusal = std::string(f.label) + " must not be empty.";
    if (f.blank.rule == Blank::Rule::Value) r.value = f.blank.value;
    return r;
}

std::optional<double> value_of(const Json& data, const Field& field) { return read(data, field).value; }

double required(const Json& data, const Field& field) {
    const Reading r = read(data, field);
    // Comes first, so a bad or missing entry raises the user's message and logic_error is left for
    // a field without a number.
    if (r.refusal) throw std::invalid_argument(*r.refusal);
    // A blank Derived field has no number of its own: its reader works it out.
    if (!r.value) throw std::logic_error(std::string(field.label) + " is blank and has no default number");
    return *r.value;
}

void fill_blank_default(Json& data, const Field& field) {
    // The key is looked for here because read() reports an absent key as blank as well, and the
    // assignment below would then create it.
    if (!data.is_object() || field.blank.rule != Blank::Rule::Value || !data.contains(field.key)) return;
    if (!read(data, field).blank) return;
    const double v = field.blank.value;
    // A count is stored as an integer, so 20 is later written as "20" and not "20.0".
    data[field.key] = whole(field.kind) ? Json(static_cast<std::int64_t>(v)) : Json(v);
}

std::string blank_hint(const Field& f) {
    switch (f.blank.rule) {
        case Blank::Rule::Refused:
            return {};
        case Blank::Rule::Value:
            // Tests the first character of `shown`: when it is empty, the number itself is
            // displayed.
            return std::string("blank: ") + (*f.blank.shown ? std::string(f.blank.shown) : number_text(f.blank.value));
        case Blank::Rule::Derived:
            return std::string("blank: ") + f.blank.shown;
    }
    return {};
}

std::string placeholder(const std::string& text, const Field& field) {
    const std::string hint = blank_hint(field);
    if (hint.empty()) return text;
    // With the text "Poles" and a default of 20 this gives "Poles (blank: 20)".
    return text.empty() ? hint : text + " (" + hint + ")";
}

// An empty result does not always mean a refusal was added: a blank Derived field gives one too.
// The data is held by reference and read at each call, so it must outlive this object.
std::optional<double> Refusals::operator()(const Field& field) {
    Reading r = read(data_, field);
    if (r.refusal) {
        add(*r.refusal);
        return std::nullopt;
    }
    return r.value;
}

std::optional<double> Refusals::if_given(const Field& field) {
    Reading r = read(data_, field);
    // Tested before the refusal, because a blank Refused field carries both. A Value default is
    // not returned here either.
    if (r.blank) return std::nullopt;
    if (r.refusal) {
        add(*r.refusal);
        return std::nullopt;
    }
    return r.value;
}

std::optional<std::string> joined(const std::vector<std::string>& refusals) {
    if (refusals.empty()) return std::nullopt;
    std::string text;
    // The break goes before each line but the first, so the text does not end with one.
    for (const std::string& line : refusals) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace inputs
