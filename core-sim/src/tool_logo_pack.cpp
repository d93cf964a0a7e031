// The car-logo pack: a manifest that lists each logo file with its SHA-256, the files
// beside it. Every file is checked before any is installed; a pack that changed since
// the last install (the state file holds its digests) is written into the logos folder.

#include <map>
#include <system_error>

#include "files.h"
#include "tool_table.h"

namespace fs = std::filesystem;

namespace core_sim {

namespace {

// One manifest entry with its contents, held in memory from the checking loop until the install
// loop writes it.
struct PackFile {
  std::string name;
  std::string sha256;
  std::string bytes;
};

// Requires a plain file name, so a logo cannot land in a subfolder. The extension test is
// case-sensitive and needs something before the dot: "a.svg" passes, "A.PNG" and ".svg" do not.
bool is_logo_name(const std::string& name) {
  if (name.find('/') != std::string::npos || !is_safe_relative_path(name)) return false;
  const auto ends = [&](const char* ext) { return name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0; };
  return ends(".svg") || ends(".png");
}

// Ends in job_done or job_failed on every path. "retry" is false when the call or the manifest's
// entries are at fault and true when a later attempt may find the files in order.
json run_logo_pack(const ToolCall& call, const ToolIo& io) {
  const std::string raw = tool_option(call, "manifest");
  const size_t first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return job_failed("no address", {{"pct", 0}, {"retry", false}});
  const std::string address = raw.substr(first, raw.find_last_not_of(" \t\r\n") - first + 1);
  const auto manifest_path = file_address(address);
  // Retrying will not teach this core to download.
  if (!manifest_path) return job_failed("this core cannot download packs", {{"pct", 0}, {"retry", false}});
  const std::string dest = tool_option(call, "dest");
  if (dest.empty()) return job_failed("no logos folder", {{"pct", 0}, {"retry", false}});

  io.say({{"stage", "download"}, {"pct", 0}});
  const auto text = read_file(*manifest_path);
  const auto manifest = text ? parse_json_text(*text) : std::nullopt;
  // The pack may not be there yet (a share not mounted, a copy under way).
  if (!manifest || !manifest->is_object() || !manifest->contains("logos") || !manifest->at("logos").is_array()) {
    return job_failed("the manifest cannot be read", {{"pct", 0}, {"retry", true}});
  }
  const json& entries = manifest->at("logos");
  std::vector<PackFile> files;
  for (const json& e : entries) {
    PackFile f;
    // An entry that is not an object leaves f empty, so the name test below rejects it.
    if (e.is_object()) f = {text_of(e, "file"), text_of(e, "sha256"), {}};
    if (!is_logo_name(f.name) || f.sha256.empty()) {
      return job_failed("the manifest lists a bad entry", {{"retry", false}});
    }
    const auto bytes = read_file(manifest_path->parent_path() / f.name);
    if (!bytes) return job_failed("a logo file is missing: " + f.name, {{"retry", true}});
    if (sha256_hex(*bytes) != f.sha256) return job_failed("checksum", {{"retry", true}});
    f.bytes = std::move(*bytes);
    files.push_back(std::move(f));
    // Three files report 33, 66 and 100. The division cannot be by zero, as an empty list never
    // enters the loop.
    io.say({{"stage", "download"}, {"pct", static_cast<int>(files.size() * 100 / entries.size())}});
  }

  io.say({{"stage", "install"}, {"pct", 0}});
  const std::string state_path = tool_option(call, "state");
  // Stays empty when the state is missing or unreadable, so every listed file is written again.
  json before = json::object();
  if (!state_path.empty()) {
    if (auto s = read_file(state_path)) {
      if (auto doc = parse_json_text(*s); doc && doc->is_object() && doc->contains("files") &&
                                          doc->at("files").is_object()) {
        before = doc->at("files");
      }
    }
  }
  json after = json::object();
  bool changed = false;
  for (const PackFile& f : files) {
    after[f.name] = f.sha256;
    const fs::path target = fs::path(dest) / f.name;
    std::error_code ec;
    // A matching digest is not enough: a logo deleted from the folder is restored. The contents of
    // a file already there are not hashed again.
    const bool same = text_of(before, f.name.c_str()) == f.sha256 && fs::exists(target, ec);
    if (same) continue;
    changed = true;
    if (!write_file_replacing(target, f.bytes)) return job_failed("the logos folder cannot be written", {{"retry", true}});
  }
  // Also catches a logo dropped from the manifest, which needs no write. Its file stays in the
  // folder.
  changed = changed || before != after;
  // Written last, so after a failed copy the old digests remain and the next run writes the
  // changed files again.
  if (!state_path.empty() &&
      !write_file_replacing(state_path, dump_compact({{"address", address}, {"files", after}}))) {
    return job_failed("the state file cannot be written", {{"retry", true}});
  }
  return job_done(true, {{"count", files.size()}, {"changed", changed}});
}

}  // namespace

void add_logo_pack_ops(ToolTable& table) {
  // The empty operation name matches a call that gives only the role.
  table.push_back({"logo-pack", "", false,
                   [](const ToolCall& call, const json&, const ToolIo& io) { return run_logo_pack(call, io); }});
}

}  // namespace core_sim
