#pragma once
// read_json(bytes, encoding): strict JSON plus the bare words NaN, Infinity and -Infinity.
//
// Numbers are read locale-free and correctly rounded: "7650" is an integer (unsigned when
// it only fits that way, a real when it fits neither), "7650.0" and "1e5" are reals, "-0.0"
// keeps its sign. A repeated key keeps its first place and takes the last value.
// Trailing text, raw control characters in strings, invalid UTF-8, lone surrogate escapes
// and nesting deeper than kMaxJsonDepth levels are errors: JsonParseError (a std::runtime_error)
// whose message and members name the line and column (both from 1, columns in characters).
//
// Encodings: Utf8 takes UTF-8 only and refuses a byte-order mark. Detect takes UTF-8 with
// or without a byte-order mark, and UTF-16/UTF-32 recognised by byte-order mark or by the
// zero bytes among the first four bytes.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace infra {

// Lists and maps nest at most this deep in what read_json and read_cbor take: the readers
// recurse once a level, and nothing the program writes comes near it.
inline constexpr int kMaxJsonDepth = 1000;

enum class JsonEncoding { Utf8, Detect };

class JsonParseError : public std::runtime_error {
public:
    JsonParseError(const std::string& what, std::size_t line, std::size_t column);
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

private:
    std::size_t line_;
    std::size_t column_;
};

Json read_json(std::string_view bytes, JsonEncoding encoding = JsonEncoding::Utf8);

// The value of a CBOR document, as Json::from_cbor reads it (the same values, key order and
// errors), with its objects built in n log n time. Nesting deeper than kMaxJsonDepth, and an
// indefinite-length string whose chunk is itself of indefinite length (which CBOR does not
// allow), are refused before anything is built, as Json::parse_error.
Json read_cbor(std::string_view bytes);

}  // namespace infra
