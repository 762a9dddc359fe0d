#pragma once
// Objects built member by member in time n log n in their size.
//
// Json keeps an object's members in insertion order in a plain list, and operator[] looks
// a key up by walking that list, so filling an object of n keys from outside input costs
// n * n / 2 comparisons. These keep the meaning of operator[] (a repeated key keeps its
// first place and takes the last value; new keys go to the end in order) by sorting the
// keys once instead: no input can make that slow, as colliding keys could a hash.
#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "core/infra/json/json.hpp"

namespace infra {

class JsonObjectBuilder {
public:
    // Where the value of `key` goes, valid until the next call: a repeated key is settled
    // by finish().
    Json& member(std::string key) {
        items_.emplace_back(std::move(key), Json());
        return items_.back().second;
    }
    // The object, each key at its first place with its last value; the builder is left empty.
    Json finish();

private:
    // A deque: growing it moves nothing, so the members are held once until finish().
    std::deque<std::pair<std::string, Json>> items_;
};

// into[key] = value for every member of `from`, in from's order: members of `into` keep
// their place, new ones go to the end. A null `into` becomes an object first; anything
// else that is not an object throws as operator[] does. A `from` that is not an object
// changes nothing.
void merge_json(Json& into, const Json& from);

}  // namespace infra
