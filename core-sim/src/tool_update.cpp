// The legacy installer update: a manifest {version, url, sha256, signature} says what is offered;
// the download copies the file in steps, checks its digest and leaves it executable.

#include <algorithm>
#include <fstream>
#include <system_error>

#include "files.h"
#include "tool_table.h"

namespace fs = std::filesystem;

namespace core_sim {

namespace {

constexpr int kCopySteps = 10;

json check_update(const ToolCall& call, const ToolIo& io) {
  const std::string address = tool_option(call, "manifest");
  if (address.find_first_not_of(" \t") == std::string::npos) return job_failed("no address");
  const auto path = file_address(address);
  if (!path) return job_failed("this core cannot download updates");
  io.say({{"stage", "check"}, {"pct", 0}});
  const auto text = read_file(*path);
  const auto manifest = text ? parse_json_text(*text) : std::nullopt;
  if (!manifest || !manifest->is_object()) return job_failed("the manifest cannot be read");
  const std::string version = text_of(*manifest, "version");
  if (version.empty()) return job_failed("the manifest names no version");
  json answer = {{"available", version_newer(version, tool_option(call, "current"))},
                 {"version", version},
                 {"url", text_of(*manifest, "url")},
                 {"sha256", text_of(*manifest, "sha256")}};
  // The publisher's detached signature of the installer, passed on for the shell to check.
  if (const std::string signature = text_of(*manifest, "signature"); !signature.empty()) {
    answer["signature"] = signature;
  }
  return job_done(true, std::move(answer));
}

json get_update(const ToolCall& call, const ToolIo& io) {
  const auto source = file_address(tool_option(call, "url"));
  if (!source) return job_failed("this core cannot download updates");
  const std::string out = tool_option(call, "out");
  if (out.empty()) return job_failed("no destination");
  const auto bytes = read_file(*source);
  if (!bytes) return job_failed("the file cannot be read");
  fs::path tmp = out;
  tmp += ".part";
  std::error_code ec;
  fs::create_directories(tmp.parent_path(), ec);
  {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    const size_t step = bytes->size() / kCopySteps + 1;
    for (size_t done = 0; file && done < bytes->size(); done += step) {
      file.write(bytes->data() + done, static_cast<std::streamsize>(std::min(step, bytes->size() - done)));
      io.say({{"stage", "download"}, {"pct", static_cast<int>(std::min(done + step, bytes->size()) * 100 / bytes->size())}});
    }
    file.flush();
    if (!file) {
      fs::remove(tmp, ec);
      return job_failed("the file cannot be written");
    }
  }
  std::string expected = tool_option(call, "sha256");
  for (char& c : expected) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (sha256_hex(*bytes) != expected) {
    fs::remove(tmp, ec);
    return job_failed("checksum");
  }
  io.say({{"stage", "install"}, {"pct", 100}});
  fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec, ec);
  fs::rename(tmp, out, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return job_failed("the file cannot be written");
  }
  return job_done(true, {{"file", out}});
}

}  // namespace

void add_update_ops(ToolTable& table) {
  table.push_back({"check-update", "", false,
                   [](const ToolCall& call, const json&, const ToolIo& io) { return check_update(call, io); }});
  table.push_back({"get-update", "", false,
                   [](const ToolCall& call, const json&, const ToolIo& io) { return get_update(call, io); }});
}

}  // namespace core_sim
