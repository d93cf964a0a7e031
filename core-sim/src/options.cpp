/*
 * Turns the argument list into one CoreOptions, or into the first error met. A single pass splits
 * an argument into a name and perhaps a value, settles the two bare switches, and for the rest
 * takes the value from after the '=' or from the next argument. A failed check returns at once, so
 * the caller never receives half-filled options. When an option is repeated, the last one wins.
 */
#include "options.h"

#include <charconv>
#include <cmath>

namespace core_sim {

namespace {

bool parse_u64(const std::string& s, uint64_t& out) {
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars stops at the first character it cannot use, so the end check is what refuses "12x".
  // A sign, a leading space or a number beyond 64 bits fails through ec.
  return ec == std::errc() && p == s.data() + s.size();
}

bool parse_seconds(const std::string& s, double& out) {
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars also reads "inf" and "nan" as doubles, hence the isfinite test. Both ends of the
  // range, 0 and 86400, are accepted.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out) && out >= 0 && out <= 86400;
}

}  // namespace

Result<CoreOptions> parse_core_options(const std::vector<std::string>& args) {
  CoreOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool has_value = false;
    // Only the first '=' splits, so "--script=a=b" gives the value "a=b". "--script=" counts as
    // having an empty value, which the checks below refuse.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    if (name == "--supervised" || name == "--live") {
      if (has_value) return Error{name + " takes no value"};
      (name == "--supervised" ? o.supervised : o.live) = true;
      continue;
    }
    const bool takes_value = name == "--app-dir" || name == "--seed" || name == "--session" ||
                             name == "--script" || name == "--ui-dir" || name == "--crash-after" ||
                             name == "--contact-at" || name == "--chat-script" ||
                             name == "--engineer-heard";
    if (!takes_value) return Error{"unknown option: " + args[i]};
    if (!has_value) {
      if (i + 1 >= args.size()) return Error{name + " needs a value"};
      // Moving i on here keeps the loop from reading the value again as an option.
      value = args[++i];
    }
    if (name == "--app-dir") {
      if (value.empty()) return Error{"--app-dir needs a folder"};
      o.app_dir = value;
    } else if (name == "--seed") {
      if (!parse_u64(value, o.seed)) return Error{"--seed needs a whole number"};
    } else if (name == "--session") {
      if (value == "practice") o.start = SessionKind::practice;
      else if (value == "qualify") o.start = SessionKind::qualify;
      else if (value == "race") o.start = SessionKind::race;
      else return Error{"--session is practice, qualify or race"};
    } else if (name == "--script") {
      if (value.empty()) return Error{"--script needs a file"};
      o.script = value;
    } else if (name == "--ui-dir") {
      if (value.empty()) return Error{"--ui-dir needs a folder"};
      o.ui_dir = value;
    } else if (name == "--crash-after") {
      double s = 0;
      if (!parse_seconds(value, s)) return Error{"--crash-after needs seconds"};
      o.crash_after_s = s;
    } else if (name == "--chat-script") {
      if (value.empty()) return Error{"--chat-script needs a file"};
      o.chat_script = value;
    } else if (name == "--engineer-heard") {
      if (value.empty()) return Error{"--engineer-heard needs a file"};
      o.engineer_heard = value;
    } else if (name == "--contact-at") {
      double s = 0;
      if (!parse_seconds(value, s)) return Error{"--contact-at needs seconds"};
      o.contact_at_s = s;
    }
  }
  return o;
}

}  // namespace core_sim
