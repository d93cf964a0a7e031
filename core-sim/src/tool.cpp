/*
 * Turns the words of a tool call into one JSON answer and an exit code. run_tool parses the words,
 * looks for the matching role and operation in a table built once, reads a request only if that
 * row wants one, and runs the row's handler. The answer's "ok" member decides between exit codes 0
 * and 1, while words that cannot be parsed give 2. The remaining functions are shared helpers with
 * which operations read options and shape their answers.
 */
#include "tool.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QUrl>

#include "files.h"
#include "tool_table.h"

namespace core_sim {

namespace {

json unknown(const std::string& detail) { return {{"ok", false}, {"error", "unknown"}, {"detail", detail}}; }

// Filled on the first call and constant afterwards. run_tool takes the first row that matches, so
// a later duplicate of a role and operation would never run.
const ToolTable& tool_ops() {
  static const ToolTable table = [] {
    ToolTable t;
    add_updater_ops(t);
    add_logo_pack_ops(t);
    add_voice_pack_ops(t);
    add_update_ops(t);
    add_report_ops(t);
    add_heartrate_ops(t);
    add_engineer_ops(t);
    return t;
  }();
  return table;
}


}  // namespace

// A missing option and one given without a value both come back empty, so callers cannot tell them
// apart.
std::string tool_option(const ToolCall& call, const char* name) {
  const auto it = call.options.find(name);
  return it == call.options.end() ? std::string() : it->second;
}

json job_done(bool ok, json fields) {
  fields["done"] = true;
  fields["ok"] = ok;
  fields["stage"] = "done";
  // A caller's own pct is kept, so a job that fails at the start can report 0; without one even a
  // failure reports 100.
  if (!fields.contains("pct")) fields["pct"] = 100;
  return fields;
}

json job_failed(const std::string& error, json fields) {
  fields["error"] = error;
  return job_done(false, std::move(fields));
}

std::string text_of(const json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Compares number by number, so 1.10 is newer than 1.9. Missing parts count as zero, which makes
// 1.2 and 1.2.0 equal and neither newer.
bool version_newer(const std::string& offered, const std::string& current) {
  auto parts = [](const std::string& v) {
    std::vector<long> out;
    size_t pos = 0;
    while (pos <= v.size()) {
      const size_t dot = v.find('.', pos);
      const std::string part = v.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
      long n = 0;
      // Characters other than digits are skipped, so "v1" reads as 1. Further digits are dropped
      // once n reaches 100000000, which keeps it within even a 32-bit long.
      for (char c : part) n = c >= '0' && c <= '9' && n < 100000000 ? n * 10 + (c - '0') : n;
      out.push_back(n);
      if (dot == std::string::npos) break;
      pos = dot + 1;
    }
    return out;
  };
  auto a = parts(offered);
  auto b = parts(current);
  a.resize(std::max(a.size(), b.size()), 0);
  b.resize(a.size(), 0);
  return a > b;
}

// Accepts only file URLs: a bare path has no scheme and is refused like a web address. Percent
// escapes are decoded, so %20 becomes a space.
std::optional<std::filesystem::path> file_address(std::string_view address) {
  const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("file") || !url.isLocalFile()) return std::nullopt;
  const QString path = url.toLocalFile();
  if (path.isEmpty()) return std::nullopt;
  return std::filesystem::path(path.toStdString());
}

// Gives 64 lowercase digits; callers that compare text exactly need the expected digest in
// lowercase too.
std::string sha256_hex(std::string_view bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

Result<ToolCall> parse_tool_call(const std::vector<std::string>& words) {
  ToolCall call;
  for (const auto& w : words) {
    if (w.rfind("--", 0) == 0) {
      const auto eq = w.find('=');
      const std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (name.empty()) return Error{"an option needs a name: " + w};
      // The first use of a repeated option wins. Only the first equals sign splits, so --dest=/a=b
      // stores "/a=b" under "dest".
      if (!call.options.count(name)) call.options.emplace(name, eq == std::string::npos ? "" : w.substr(eq + 1));
    } else if (call.role.empty()) {
      call.role = w;
    } else if (call.op.empty()) {
      call.op = w;
    } else {
      return Error{"unexpected word: " + w};
    }
  }
  if (call.role.empty()) return Error{"no role given"};
  return call;
}

ToolOutcome run_tool(const std::vector<std::string>& words, const std::function<std::string()>& read_request,
                     const ToolIo& io) {
  const auto call = parse_tool_call(words);
  if (!call) return {{{"ok", false}, {"error", "bad_call"}, {"detail", call.error()}}, 2};
  bool role_known = false;
  for (const auto& op : tool_ops()) {
    if (op.role != call->role) continue;
    role_known = true;
    if (op.op != call->op) continue;
    json request = json::object();
    if (op.reads_request) {
      const std::string text = read_request ? read_request() : std::string();
      // Blank input leaves the request an empty object, so the handler sees missing members
      // instead of a parse error.
      if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        auto parsed = parse_json_text(text);
        if (!parsed || !parsed->is_object()) {
          return {{{"ok", false}, {"error", "bad_request"}, {"detail", "the request is not a JSON object"}}, 1};
        }
        request = std::move(*parsed);
      }
    }
    json answer = op.run(*call, request, io);
    // Read before the answer is moved out; an answer without "ok" counts as failed.
    const bool ok = answer.value("ok", false);
    return {std::move(answer), ok ? 0 : 1};
  }
  if (!role_known) return {unknown("this core has no tool role \"" + call->role + "\""), 1};
  return {unknown("this core has no \"" + call->role + "\" operation \"" + call->op + "\""), 1};
}

}  // namespace core_sim
