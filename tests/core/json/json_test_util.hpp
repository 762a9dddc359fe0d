#pragma once
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/infra/json/json.hpp"

namespace json_test {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Deep equality that tells the number kinds apart and compares reals bit for bit,
// so NaN equals NaN and -0.0 differs from 0.0.
inline bool bit_equal(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::number_float: {
            const double x = a.get<double>(), y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Json::value_t::array:
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
                if (a.is_object() && i.key() != j.key()) return false;
                if (!bit_equal(i.value(), j.value())) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

}  // namespace json_test
