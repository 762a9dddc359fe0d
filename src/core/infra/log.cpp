/*
 * Turns a record into one finished line and hands it to the installed sinks. Logger::log drops
 * what is below the threshold, copies the sink list under the root lock, then formats once and
 * writes with that lock released, so slow output does not block a configuration change. The file
 * sink keeps a byte count to decide when to rotate, while the console sink and the print functions
 * share one mutex. Until set_log_sinks installs something, records go nowhere.
 */
#include "core/infra/log.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace infra {

namespace {

std::mutex& console_mutex() {
    static std::mutex m;
    return m;
}

struct RootLog {
    std::mutex mutex;  // guards the sink list, not the writes
    std::vector<std::shared_ptr<LogSink>> sinks;
    // Atomic so that a record below the threshold is dropped without taking the mutex.
    std::atomic<int> level{static_cast<int>(LogLevel::Warning)};
};

RootLog& root() {
    static RootLog* r = new RootLog;  // never destroyed: threads may log during exit
    return *r;
}

// write() may accept fewer bytes than offered, so the rest is offered again, and a call
// interrupted by a signal is repeated. On false, part of the data may already be in the file.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// O_APPEND puts each write at the current end of the file, O_CLOEXEC keeps the descriptor out of
// programs started later, and mode 0600 matters only when the file is created.
int open_log_file(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
        case LogLevel::Critical: return "CRITICAL";
    }
    return "INFO";
}

std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view message) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(when);
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d,%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms));
    std::string line;
    line.reserve(message.size() + 48);
    line += stamp;
    line += " - ";
    line += level_name(level);
    line += " - ";
    line += message;
    line += '\n';
    return line;
}

// ---- file sink ------------------------------------------------------------------

std::unique_ptr<RotatingFileSink> RotatingFileSink::open(const std::filesystem::path& path,
                                                         std::uintmax_t max_bytes, int backups) {
    int fd = open_log_file(path);
    if (fd < 0) return nullptr;
    // The check runs on the open descriptor, not the path, so it describes the very file that will
    // be written. Its size seeds the byte count, so content from earlier runs counts toward the
    // limit.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RotatingFileSink>(new RotatingFileSink(
        path, fd, static_cast<std::uintmax_t>(st.st_size), max_bytes, backups));
}

RotatingFileSink::RotatingFileSink(std::filesystem::path path, int fd, std::uintmax_t size,
                                   std::uintmax_t max_bytes, int backups)
    : path_(std::move(path)), fd_(fd), size_(size), max_bytes_(max_bytes), backups_(backups) {}

RotatingFileSink::~RotatingFileSink() { close(); }

// May be called repeatedly. The lock lets a write in progress finish first, and fd_ at -1 makes
// later writes return without effect.
void RotatingFileSink::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RotatingFileSink::rotate_locked() {
    ::close(fd_);
    fd_ = -1;
    auto numbered = [this](int i) {
        auto p = path_;
        p += '.';
        p += std::to_string(i);
        return p;
    };
    std::error_code ec;
    std::filesystem::remove(numbered(backups_), ec);
    for (int i = backups_ - 1; i >= 1; --i) {
        // symlink_status looks at the entry itself, so a link is shifted like a file even if its
        // target is gone.
        if (std::filesystem::exists(std::filesystem::symlink_status(numbered(i), ec)))
            std::filesystem::rename(numbered(i), numbered(i + 1), ec);
    }
    if (backups_ > 0)
        std::filesystem::rename(path_, numbered(1), ec);
    else
        std::filesystem::remove(path_, ec);
    fd_ = open_log_file(path_);
    // If the rename failed, the reopened file still has its old content, so the size is read back
    // instead of being assumed zero.
    size_ = 0;
    if (fd_ >= 0) {
        struct stat st{};
        if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uintmax_t>(st.st_size);
    }
}

void RotatingFileSink::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // With a limit of 100 and 60 bytes present, a 40-byte line rotates and a 39-byte line does
    // not. An empty file takes a line of any length, since rotating it would gain nothing.
    if (size_ > 0 && size_ + line.size() >= max_bytes_) rotate_locked();
    if (fd_ < 0) return;
    if (write_all(fd_, line)) size_ += line.size();
}

// ---- console --------------------------------------------------------------------

void ConsoleSink::write(std::string_view line) {
    std::lock_guard lock(console_mutex());
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
}

void print_line(std::string_view text) {
    std::lock_guard lock(console_mutex());
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.put('\n');
    std::cout.flush();
}

void print_error_line(std::string_view text) {
    std::lock_guard lock(console_mutex());
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.put('\n');
    std::cerr.flush();
}

// ---- root log -------------------------------------------------------------------

void set_log_sinks(std::vector<std::shared_ptr<LogSink>> sinks) {
    std::vector<std::shared_ptr<LogSink>> old;
    {
        std::lock_guard lock(root().mutex);
        old.swap(root().sinks);
        root().sinks = std::move(sinks);
    }
    // Closing happens outside the root lock because it may wait for a sink that is still writing.
    // A sink carried over from the old list would be closed here too.
    for (auto& s : old) s->close();
}

void set_log_level(LogLevel level) { root().level.store(static_cast<int>(level)); }

LogLevel log_level() { return static_cast<LogLevel>(root().level.load()); }

void Logger::log(LogLevel level, std::string_view message) const {
    if (static_cast<int>(level) < root().level.load()) return;
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        std::lock_guard lock(root().mutex);
        // The copied shared_ptrs keep these sinks alive through the writes below, even if another
        // thread replaces the list meanwhile.
        sinks = root().sinks;
    }
    if (sinks.empty()) return;
    const std::string line = format_log_line(std::chrono::system_clock::now(), level, message);
    for (auto& s : sinks) s->write(line);
}

Logger get_logger(std::string name) { return Logger(std::move(name)); }

}  // namespace infra
