#pragma once
// The process-wide log: a root log with a threshold and a list of sinks, and named
// loggers that all forward to it. Each sink writes one whole record at a time under a
// lock of its own, so records from different threads never mix.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace infra {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

const char* level_name(LogLevel level);

// "YYYY-MM-DD HH:MM:SS,mmm - LEVEL - message\n" for the given local time.
std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view message);

class LogSink {
public:
    virtual ~LogSink() = default;
    // One formatted line (with its line end), written whole.
    virtual void write(std::string_view line) = 0;
    virtual void close() {}
};

// Appends to a file opened without following a symbolic link; before a record that would
// bring the file to `max_bytes` or more, the file becomes `.1` and older backups shift up
// to `.backups`, the oldest dropped.
class RotatingFileSink : public LogSink {
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<RotatingFileSink> open(const std::filesystem::path& path,
                                                  std::uintmax_t max_bytes, int backups);
    ~RotatingFileSink() override;
    void write(std::string_view line) override;
    void close() override;

private:
    RotatingFileSink(std::filesystem::path path, int fd, std::uintmax_t size,
                     std::uintmax_t max_bytes, int backups);
    void rotate_locked();

    std::mutex mutex_;
    std::filesystem::path path_;
    int fd_;
    std::uintmax_t size_;
    std::uintmax_t max_bytes_;
    int backups_;
};

// Standard output, shared with print_line so banner, log copy and printed lines keep
// their order on a pipe.
class ConsoleSink : public LogSink {
public:
    void write(std::string_view line) override;
};

// A line on standard output (a line end is added), under the console's lock.
void print_line(std::string_view text);
// Same, for the error stream.
void print_error_line(std::string_view text);

// Root log configuration. set_log_sinks closes the sinks it replaces.
void set_log_sinks(std::vector<std::shared_ptr<LogSink>> sinks);
void set_log_level(LogLevel level);
LogLevel log_level();

// Named logger; the name only identifies the caller, it does not show in the line.
class Logger {
public:
    explicit Logger(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void log(LogLevel level, std::string_view message) const;
    void debug(std::string_view m) const { log(LogLevel::Debug, m); }
    void info(std::string_view m) const { log(LogLevel::Info, m); }
    void warning(std::string_view m) const { log(LogLevel::Warning, m); }
    void error(std::string_view m) const { log(LogLevel::Error, m); }
    void critical(std::string_view m) const { log(LogLevel::Critical, m); }

private:
    std::string name_;
};

Logger get_logger(std::string name);

}  // namespace infra
