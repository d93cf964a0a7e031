/*
 * Keeps the updater's state record, its feed lookup and its notes as JSON files in the updater
 * folder. An operation's run loads the record into an UpdaterState, lets the operation change that
 * copy, and saves it only when it differs. Checks and downloads look up the feed by channel, while
 * notes go to a file of their own, one JSON object a line. Nothing here takes the folder's lock,
 * so a caller that changes state or adds a note must hold it from the read to the write.
 */
#include "updater_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "files.h"
#include "tool_table.h"

namespace core_sim {

namespace {

// Missing, null and non-string members all give none, but an empty string stays a value, a
// difference text_of does not keep.
std::optional<std::string> optional_text(const json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a JSON true counts: 1 or "true" reads as false.
bool flag_of(const json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}

json text_or_null(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

// Bad input is no error here: without a readable JSON object the fresh state is returned, and a
// member of the wrong type costs only its own field.
UpdaterState load_updater_state(const UpdaterFiles& files) {
  UpdaterState s;
  const auto text = read_file(files.state_file());
  const auto doc = text ? parse_json_text(*text) : std::nullopt;
  if (!doc || !doc->is_object()) return s;
  if (const auto state = optional_text(*doc, "state"); state && !state->empty()) s.state = *state;
  s.channel = text_of(*doc, "channel");
  s.available = optional_text(*doc, "available");
  s.latest = optional_text(*doc, "latest");
  if (const auto it = doc->find("last_check"); it != doc->end() && it->is_number_integer()) {
    s.last_check = it->get<int64_t>();
  }
  s.required = flag_of(*doc, "required");
  s.notes_en = text_of(*doc, "notes_en");
  s.notes_es = text_of(*doc, "notes_es");
  s.downloaded = text_of(*doc, "downloaded");
  s.installed = text_of(*doc, "installed");
  s.go_back = optional_text(*doc, "go_back");
  s.go_back_offer = flag_of(*doc, "go_back_offer");
  s.rolling_back = flag_of(*doc, "rolling_back");
  s.restored = flag_of(*doc, "restored");
  s.went_back_from = text_of(*doc, "went_back_from");
  return s;
}

// A field saved here must also be read in load_updater_state under the same key, or its value is
// lost between two calls.
Status save_updater_state(const UpdaterFiles& files, const UpdaterState& s) {
  const json doc = {{"state", s.state},
                    {"channel", s.channel},
                    {"available", text_or_null(s.available)},
                    {"latest", text_or_null(s.latest)},
                    {"last_check", s.last_check ? json(*s.last_check) : json(nullptr)},
                    {"required", s.required},
                    {"notes_en", s.notes_en},
                    {"notes_es", s.notes_es},
                    {"downloaded", s.downloaded},
                    {"installed", s.installed},
                    {"go_back", text_or_null(s.go_back)},
                    {"go_back_offer", s.go_back_offer},
                    {"rolling_back", s.rolling_back},
                    {"restored", s.restored},
                    {"went_back_from", s.went_back_from}};
  return write_file_replacing(files.state_file(), dump_compact(doc));
}

std::optional<json> read_feed_entry(const UpdaterFiles& files, const std::string& feed_address,
                                    const std::string& channel) {
  // The folder's own feed file stands in only when the address is not a file address; a named file
  // that cannot be read gives none.
  const auto address_file = file_address(feed_address);
  const auto text = read_file(address_file ? *address_file : files.feed_file());
  const auto doc = text ? parse_json_text(*text) : std::nullopt;
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto it = doc->find(channel);
  if (it == doc->end() || !it->is_object()) return std::nullopt;
  return *it;
}

Status append_note(const UpdaterFiles& files, const json& line) {
  (void)create_private_dirs(files.dir);  // a failure shows in the write below
  const std::string added = dump_compact(line) + '\n';
  const std::string held = read_file(files.notes_file()).value_or("");
  std::vector<size_t> starts;  // where each line begins
  // A last line without a line break counts too: "a\nb" gives the starts 0 and 2.
  for (size_t at = 0; at < held.size();) {
    starts.push_back(at);
    const size_t end = held.find('\n', at);
    at = end == std::string::npos ? held.size() : end + 1;
  }
  // With a limit of 3 and 5 lines held, the cut falls at starts[3], so two old lines and the new
  // one remain.
  if (starts.size() >= kNotesKept) {
    // Full: the newest lines but one stay, then the new one.
    std::string kept = held.substr(starts[starts.size() - (kNotesKept - 1)]);
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    if (!write_file_replacing(files.notes_file(), kept + added)) {
      return Error{"could not write " + files.notes_file().string()};
    }
    return Done{};
  }
  // Private to the user, as every file of the folder; a link at the name is not followed.
  const int fd = ::open(files.notes_file().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  // A write may take only part of the bytes, so the loop goes on from where it stopped.
  for (size_t done = 0; ok && done < added.size();) {
    const ssize_t n = ::write(fd, added.data() + done, added.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The close stands before the && so that it also runs after a failed write.
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) return Error{"could not write " + files.notes_file().string()};
  return Done{};
}

}  // namespace core_sim
