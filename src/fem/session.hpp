#pragma once
// One engine session: the far end of a solver connection. Takes one command text,
// gives back one reply text ("" for no value, "[...]" for values, "e..." for errors).
#include <string>
#include <string_view>

namespace fem {

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string execute(std::string_view command);
};

}  // namespace fem
