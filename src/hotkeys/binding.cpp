/*
 * Reads binding texts into parsed bindings and turns key codes and binding ids back into names. A
 * text is tried as a device id in brackets first, then as a joystick control if it begins with
 * "joy", and otherwise as keys joined by plus signs. Keyboard and joystick bindings keep their
 * numbers, while a device binding keeps only a hash of its id, which is later compared with the
 * hashes of held controls. Nothing here holds state, so the functions can be called in any order.
 */
#include "hotkeys/binding.h"

#include <array>
#include <vector>

#include "common/text.h"
#include "common/white_space.h"
#include "hotkeys/action_names.h"

namespace {

// One name of a key. Several rows may share a code, and vk_key_name takes the first one with a
// written form, so an alias must leave `written` empty.
struct NamedKey {
  std::string_view name;     // lower case, as read
  std::string_view written;  // as the shell writes it; empty for an alias
  uint32_t vk;
  bool typing;
};

// The first rows are the names the shell writes; the aliases after them are only read.
constexpr std::array<NamedKey, 46> kNamedKeys{{
    {"space", "Space", 0x20, true},
    {"tab", "Tab", 0x09, false},
    {"enter", "Enter", 0x0D, false},
    {"backspace", "Backspace", 0x08, false},
    {"esc", "Esc", 0x1B, false},
    {"insert", "Insert", 0x2D, false},
    {"delete", "Delete", 0x2E, false},
    {"home", "Home", 0x24, false},
    {"end", "End", 0x23, false},
    {"pageup", "PageUp", 0x21, false},
    {"pagedown", "PageDown", 0x22, false},
    {"up", "Up", 0x26, false},
    {"down", "Down", 0x28, false},
    {"left", "Left", 0x25, false},
    {"right", "Right", 0x27, false},
    {"pause", "Pause", 0x13, false},
    {"printscreen", "PrintScreen", 0x2C, false},
    {"scrolllock", "ScrollLock", 0x91, false},
    {"capslock", "CapsLock", 0x14, false},
    {"numlock", "NumLock", 0x90, false},
    {"menu", "Menu", 0x5D, false},
    {"numplus", "NumPlus", 0x6B, true},
    {"numminus", "NumMinus", 0x6D, true},
    {"numstar", "NumStar", 0x6A, true},
    {"numslash", "NumSlash", 0x6F, true},
    {"numdot", "NumDot", 0x6E, true},
    {"minus", "Minus", 0xBD, true},
    {"equals", "Equals", 0xBB, true},
    {"comma", "Comma", 0xBC, true},
    {"period", "Period", 0xBE, true},
    {"slash", "Slash", 0xBF, true},
    {"semicolon", "Semicolon", 0xBA, true},
    {"quote", "Quote", 0xDE, true},
    {"backquote", "Backquote", 0xC0, true},
    {"bracketleft", "BracketLeft", 0xDB, true},
    {"bracketright", "BracketRight", 0xDD, true},
    {"backslash", "Backslash", 0xDC, true},
    {"ins", "", 0x2D, false},
    {"del", "", 0x2E, false},
    {"pgup", "", 0x21, false},
    {"pgdn", "", 0x22, false},
    {"escape", "", 0x1B, false},
    {"return", "", 0x0D, false},
    {"prtsc", "", 0x2C, false},
    {"numenter", "", 0x0D, false},
    {"apps", "", 0x5D, false},
}};

// Position ties this string to the code table below it: "[" is at 0 and gives 0xDB, ";" is at 10
// and gives 0xBA. Change both together.
constexpr std::string_view kPunctuation = "[\\]`='-,./;";
constexpr std::array<uint32_t, 11> kPunctuationVk{0xDB, 0xDC, 0xDD, 0xC0, 0xBB, 0xDE, 0xBD, 0xBC, 0xBE, 0xBF, 0xBA};

std::string_view trim(std::string_view s) { return trim_white_space(s); }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Plain digits, at most a few of them (the ranges read here are small).
std::optional<uint32_t> small_number(std::string_view s) {
  // Six digits give at most 999999, so the sum below cannot overflow. Leading zeros pass, which
  // makes "f05" the same key as "f5".
  if (!all_digits(s) || s.size() > 6) return std::nullopt;
  uint32_t n = 0;
  for (char c : s) n = n * 10 + static_cast<uint32_t>(c - '0');
  return n;
}

// A decimal number with an optional sign, as a joystick text may carry one.
std::optional<int64_t> signed_number(std::string_view s) {
  int64_t n = 0;
  if (!parse_i64(s, n)) return std::nullopt;
  return n;
}

bool in_set(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// The last segment of a device id: b/c/n/v + 1..5 digits, h + 1..5 digits + u/r/d/l,
// a + 1..5 digits + p/m.
bool device_control_ok(std::string_view seg) {
  if (seg.size() < 2) return false;
  const char head = seg.front();
  std::string_view rest = seg.substr(1);
  if (in_set(head, "bcnv")) return rest.size() <= 5 && all_digits(rest);
  std::string_view tails;
  if (head == 'h') tails = "urdl";
  else if (head == 'a') tails = "pm";
  else return false;
  // For "h1u" the rest is "1u": the "u" must be one of the letters allowed for the head, and what
  // remains, "1", must be digits.
  if (rest.size() < 2 || !in_set(rest.back(), tails)) return false;
  rest.remove_suffix(1);
  return rest.size() <= 5 && all_digits(rest);
}

// Only the last bracketed part counts; the label in front of it is ignored. A text such as
// "Ctrl+]" also ends in a bracket but has no opening one, so it yields nothing here and
// parse_binding goes on to read it as a keyboard key.
std::optional<HotkeyBinding> parse_device(std::string_view text) {
  if (text.empty() || text.back() != ']') return std::nullopt;
  const size_t open = text.rfind('[');
  if (open == std::string_view::npos) return std::nullopt;
  // Leaves out both brackets: "[midi:x]" has 8 characters with the opening one at 0, so 6 are
  // taken from position 1. The closing bracket is last, so the length cannot go below zero.
  const std::string id = ascii_lower(trim(text.substr(open + 1, text.size() - open - 2)));
  const bool midi = id.starts_with("midi:");
  if (!midi && !id.starts_with("hid:")) return std::nullopt;
  if (id.size() > 60) return std::nullopt;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == ':')) return std::nullopt;
  }
  // The prefix check has already ensured a colon, so rfind finds one and the part after it is the
  // control.
  if (!device_control_ok(std::string_view(id).substr(id.rfind(':') + 1))) return std::nullopt;
  HotkeyBinding b;
  b.kind = BindingKind::device;
  b.is_midi = midi;
  b.hash = binding_id_hash(id);
  return b;
}

// Called for a lower-cased text that begins with "joy": a joystick binding or nothing.
std::optional<HotkeyBinding> parse_joystick(std::string_view lower) {
  const std::string_view rest = lower.substr(3);
  HotkeyBinding b;
  b.kind = BindingKind::joystick;
  std::optional<int64_t> joy;
  // The word "hat" or "button" splits the text into a joystick number before it and a control
  // after it: "joy2 button 5" gives joystick 2, code 5.
  if (const size_t hat = rest.find("hat"); hat != std::string_view::npos) {
    joy = signed_number(trim(rest.substr(0, hat)));
    static constexpr std::array<std::string_view, 4> dirs{"up", "right", "down", "left"};
    const std::string_view dir = trim(rest.substr(hat + 3));
    for (size_t i = 0; i < dirs.size(); ++i) {
      // The order of `dirs` sets the code: "right" is at 1 and gives 102. Readers of the hat bits
      // subtract 101 again, so the order must stay.
      if (dir == dirs[i]) b.code = 101 + static_cast<uint32_t>(i);
    }
    // Zero is the default and no valid code, so it still being there means that no direction
    // matched.
    if (b.code == 0) return std::nullopt;
  } else if (const size_t button = rest.find("button"); button != std::string_view::npos) {
    joy = signed_number(trim(rest.substr(0, button)));
    const std::optional<int64_t> m = signed_number(trim(rest.substr(button + 6)));
    if (!m || *m < 1 || *m > 32) return std::nullopt;
    b.code = static_cast<uint32_t>(*m);
  } else {
    return std::nullopt;
  }
  if (!joy || *joy < 1 || *joy > 16) return std::nullopt;
  b.joy = static_cast<uint32_t>(*joy);
  return b;
}

struct KeyPiece {
  uint32_t vk;
  bool typing;
};

// Expects a lower-case piece that is not empty, as parse_keyboard passes it; front() relies on
// that. Single characters are settled first, so "f" is the letter and never the start of a
// function key.
std::optional<KeyPiece> resolve_key(std::string_view piece) {
  if (piece.size() == 1) {
    const char c = piece[0];
    if (c >= 'a' && c <= 'z') return KeyPiece{static_cast<uint32_t>(c - 'a' + 'A'), true};
    if (c >= '0' && c <= '9') return KeyPiece{static_cast<uint32_t>(c), true};
    if (const size_t at = kPunctuation.find(c); at != std::string_view::npos) return KeyPiece{kPunctuationVk[at], true};
    return std::nullopt;
  }
  if (piece.starts_with("num")) {
    // "num5" gives 0x65. A piece such as "numplus" has no digits after "num", so it falls through
    // to the name table.
    if (const auto n = small_number(piece.substr(3)); n && *n <= 9) return KeyPiece{0x60 + *n, true};
  }
  if (piece.front() == 'f') {
    // "f1" gives 0x70 and "f24" gives 0x87; a number out of range falls through to the table,
    // finds no row there and is refused.
    if (const auto n = small_number(piece.substr(1)); n && *n >= 1 && *n <= 24) return KeyPiece{0x6F + *n, false};
  }
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == piece) return KeyPiece{k.vk, k.typing};
  }
  return std::nullopt;
}

// Takes the pieces between plus signs in any order: modifiers gather as bits, so repeating one
// changes nothing, and exactly one other key must be present. "Ctrl+Shift" alone is refused, and
// so is "a+b".
std::optional<HotkeyBinding> parse_keyboard(std::string_view lower) {
  HotkeyBinding b;
  b.kind = BindingKind::keyboard;
  std::optional<KeyPiece> key;
  size_t start = 0;
  while (true) {
    const size_t plus = lower.find('+', start);
    // When no plus sign is left, the count is npos and substr takes everything to the end.
    const std::string_view piece = trim(lower.substr(start, plus == std::string_view::npos ? plus : plus - start));
    // The plus sign is only a separator, so "ctrl++" leaves an empty piece and is refused; the
    // number pad's plus key is written "NumPlus".
    if (piece.empty()) return std::nullopt;
    if (piece == "ctrl" || piece == "control") b.mods |= kModCtrl;
    else if (piece == "alt") b.mods |= kModAlt;
    else if (piece == "shift") b.mods |= kModShift;
    else if (piece == "win" || piece == "windows" || piece == "meta") b.mods |= kModWin;
    else {
      if (key) return std::nullopt;
      key = resolve_key(piece);
      if (!key) return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return std::nullopt;
  b.vk = key->vk;
  // Shift does not lift the mark, since a shifted key still types: "A" and "Shift+A" are bare,
  // "Ctrl+A" and "F5" are not.
  b.bare = key->typing && (b.mods & (kModCtrl | kModAlt | kModWin)) == 0;
  return b;
}

}  // namespace

std::string_view binding_state_name(BindingState state) {
  switch (state) {
    case BindingState::off: return "off";
    case BindingState::invalid: return "invalid";
    case BindingState::on: return "on";
    case BindingState::shared: return "shared";
    case BindingState::taken: return "taken";
    case BindingState::pending: return "pending";
  }
  // Reached only by a value outside the enumeration.
  return "off";
}

std::optional<HotkeyBinding> parse_binding(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  // Must come before the other two forms, because a device label may itself begin with "joy" or
  // contain a plus sign.
  if (auto device = parse_device(t)) return device;
  const std::string lower = ascii_lower(t);
  // There is no way back to the keyboard form from here; a text beginning with "joy" that is no
  // joystick control is no binding at all.
  if (lower.starts_with("joy")) return parse_joystick(lower);
  return parse_keyboard(lower);
}

uint32_t fnv1a_32(std::string_view bytes) {
  uint32_t h = 2166136261u;
  // The unsigned type matters: a signed char above 0x7F would be sign-extended and alter the upper
  // bits of the hash. The multiplication is meant to wrap.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

uint64_t binding_id_hash(std::string_view id_text) {
  uint64_t h = 0xcbf29ce484222325ull;
  // Trimming and lower-casing make the hash the same however the id was typed. Saved ids and live
  // controls both go through here, so a change on one side alone would stop them from matching.
  for (char c : ascii_lower(trim(id_text))) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::optional<std::string> vk_key_name(uint32_t vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
  // Inverse of the sums in resolve_key: 0x74 less 0x6F is 5, so the name is "F5".
  if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x6F);
  if (vk >= 0x60 && vk <= 0x69) return "Num" + std::to_string(vk - 0x60);
  for (const NamedKey& k : kNamedKeys) {
    // Code 0x0D matches the "enter" row first, so a key saved as "NumEnter" is written back as
    // "Enter".
    if (k.vk == vk && !k.written.empty()) return std::string(k.written);
  }
  return std::nullopt;
}

std::string modifier_names(uint32_t mods) {
  std::string out;
  auto add = [&](uint32_t bit, const char* name) {
    if (!(mods & bit)) return;
    if (!out.empty()) out += '+';
    out += name;
  };
  add(kModCtrl, "Ctrl");
  add(kModAlt, "Alt");
  add(kModShift, "Shift");
  add(kModWin, "Win");
  return out;
}

// For a key with a name, the result can be read back by parse_binding to the same modifiers and
// code.
std::optional<std::string> format_hotkey(uint32_t mods, uint32_t vk) {
  std::optional<std::string> key = vk_key_name(vk);
  if (!key) return std::nullopt;
  std::string mod = modifier_names(mods);
  return mod.empty() ? *key : mod + "+" + *key;
}

std::string binding_action_name(uint32_t id) {
  static constexpr std::array<std::string_view, 6> shell_keys{"hide_all",       "move_all",       "iracing_ui",
                                                              "delta_cycle",    "telemetry_view", "alerts_mute"};
  // Ids 7 to 99 belong to nothing and end as "?"; id 102 is action 2, "toggle_fuel".
  if (id >= 1 && id <= shell_keys.size()) return std::string(shell_keys[id - 1]);
  const uint32_t first = static_cast<uint32_t>(kFirstActionBindingId);
  if (id >= first && id - first < action_names().size()) return std::string(action_names()[id - first]);
  return "?";
}

// Positions 0 to 5 give ids 1 to 6, then 6 gives 100 and 34 gives 128. The position is not checked
// against the number of bindings.
uint32_t binding_id_at(size_t i) {
  return i < 6 ? static_cast<uint32_t>(i + 1) : static_cast<uint32_t>(kFirstActionBindingId + (i - 6));
}
