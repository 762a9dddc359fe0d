#include "core/infra/owner_pid.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace infra {

std::optional<pid_t> pid_in_name(std::string_view name, std::size_t at, char end) {
    if (at > name.size()) return std::nullopt;
    const char* first = name.data() + at;
    const char* last = name.data() + name.size();
    long long pid = 0;
    const auto [stop, ec] = std::from_chars(first, last, pid);
    if (ec != std::errc() || stop == last || *stop != end || pid <= 0 || pid > INT32_MAX) return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool process_gone(pid_t pid) {
    if (pid <= 0 || pid == ::getpid()) return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace infra
