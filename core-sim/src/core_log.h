#pragma once
// The core's own JSON-lines log, logs/core.log: `ts`, `level` and `ev` first, then
// the event's flat fields in the order given. The shell reads its tail to judge
// whether an exit with code 1 was a crash, so only a fatal error writes "EXCEPTION".

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace core_sim {

class CoreLog {
 public:
  using Value = std::variant<std::string, int64_t, bool>;
  struct Field {
    Field(std::string_view n, std::string_view v) : name(n), value(std::string(v)) {}
    Field(std::string_view n, const char* v) : name(n), value(std::string(v)) {}
    Field(std::string_view n, const std::string& v) : name(n), value(v) {}
    Field(std::string_view n, bool v) : name(n), value(v) {}
    Field(std::string_view n, int v) : name(n), value(static_cast<int64_t>(v)) {}
    Field(std::string_view n, unsigned v) : name(n), value(static_cast<int64_t>(v)) {}
    Field(std::string_view n, long v) : name(n), value(static_cast<int64_t>(v)) {}
    Field(std::string_view n, unsigned long v) : name(n), value(static_cast<int64_t>(v)) {}
    Field(std::string_view n, long long v) : name(n), value(static_cast<int64_t>(v)) {}
    std::string name;
    Value value;
  };

  // A log that writes nothing (the tool entry, tests that do not look at it).
  CoreLog() = default;
  explicit CoreLog(std::filesystem::path path, uint64_t max_bytes = 2'000'000);

  void info(std::string_view ev, std::vector<Field> fields = {}) { write("info", ev, std::move(fields)); }
  void warn(std::string_view ev, std::vector<Field> fields = {}) { write("warn", ev, std::move(fields)); }
  void error(std::string_view ev, std::vector<Field> fields = {}) { write("error", ev, std::move(fields)); }

  const std::filesystem::path& path() const { return path_; }

 private:
  void write(std::string_view level, std::string_view ev, std::vector<Field> fields);

  std::filesystem::path path_;
  uint64_t max_bytes_ = 0;
  std::mutex lock_;
};

// One log line without its line feed; the field names are kept in the order given.
std::string log_line(int64_t ts_ms, std::string_view level, std::string_view ev,
                     const std::vector<CoreLog::Field>& fields);

}  // namespace core_sim
