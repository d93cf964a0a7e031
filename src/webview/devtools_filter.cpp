/*
 * Checks what a DevTools client sends before the engine sees it. DevToolsClientStream::feed
 * buffers the bytes and runs a state machine: each request head passes two checks, its body is
 * counted through, and after an upgrade the WebSocket frames are read one by one. Frames of a text
 * message are held back until its last one, then safe_devtools_message decides between the frames
 * as they came and one new frame. The trace rewriting turns each way of naming categories into an
 * included and an excluded list, which keep_fatal_categories_off changes by one rule.
 */
#include "webview/devtools_filter.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_depth.h"
#include "common/text.h"

namespace webview {

namespace {

using nlohmann::json;

constexpr std::string_view kDisabledByDefault = "disabled-by-default-";
// Counts the closing empty line too: a head of exactly 65536 bytes still passes, and an unfinished
// one is refused as soon as the buffer holds more than that.
constexpr size_t kMaxHead = 64 * 1024;
// A frame announcing more than this is not buffered; take_frame gives up following the stream
// instead.
constexpr uint64_t kMaxFrame = uint64_t{1} << 30;

// The engine's category patterns: '*' any run of characters, '?' any one.
bool pattern_matches(std::string_view pattern, std::string_view name) {
  // Greedy match that remembers only the latest '*' and the place in the name where its run ends.
  // On a mismatch that run grows by one character and matching resumes after the star. For "*c" on
  // "cc", the star first takes nothing and 'c' matches too early; the retry lets it take one 'c',
  // and the second one ends both strings.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view name) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return pattern_matches(p, name); });
}

// The engine's rule: a "disabled-by-default-" category records only when named; of the
// others, with no category included every one records but the excluded ones (which
// are read only then), else exactly the included ones. Changes the lists so no fatal
// category records, as near to what they asked as that rule can say; whether it changed.
bool keep_fatal_categories_off(std::vector<std::string>& included, std::vector<std::string>& excluded) {
  // Only these follow the included or excluded choice; the prefixed ones are left in the lists
  // untouched.
  auto plain = [](const std::string& c) { return c.rfind(kDisabledByDefault, 0) != 0; };
  auto fatal = [](const std::string& c) {
    return std::find(std::begin(kFatalTraceCategories), std::end(kFatalTraceCategories), c) !=
           std::end(kFatalTraceCategories);
  };
  bool changed = false;
  // Here everything records but the excluded, so each fatal category not yet covered is added.
  // With "c*" excluded, "cc" is covered and only "base" and "test" are added. Running it again on
  // the result changes nothing.
  if (std::none_of(included.begin(), included.end(), plain)) {
    for (std::string_view f : kFatalTraceCategories) {
      if (any_matches(excluded, f)) continue;
      excluded.emplace_back(f);
      changed = true;
    }
    return changed;
  }
  // An entry spelled exactly like a fatal category counts as named and can simply be dropped; a
  // pattern that merely covers one, such as "c*", counts as a wildcard and cannot.
  bool named = false, wildcard = false;
  for (const std::string& c : included) {
    for (std::string_view f : kFatalTraceCategories) {
      if (!plain(c) || !pattern_matches(c, f)) continue;
      (fatal(c) ? named : wildcard) = true;
    }
  }
  if (wildcard) {
    // "*" (or a pattern like it) asked for every category: every one but the fatal ones.
    std::erase_if(included, plain);
    // Replaced, not extended: with the plain included ones gone this list starts to be read, and
    // its old entries, ignored until now, would otherwise take effect.
    excluded.assign(std::begin(kFatalTraceCategories), std::end(kFatalTraceCategories));
    return true;
  }
  // Included lists that reach no fatal category, such as "v8" alone, already keep them off.
  if (!named) return false;
  // "v8" and "cc" become "v8". With "cc" alone nothing plain is left, which by the rule would mean
  // every category, hence the "*" put in the excluded list below.
  std::erase_if(included, [&](const std::string& c) { return plain(c) && fatal(c); });
  // Nothing left of the plain ones: none of them records, as asked.
  if (std::none_of(included.begin(), included.end(), plain)) excluded = {"*"};
  return true;
}

// Anything but an array counts as an empty list, and elements that are not strings are skipped, so
// a badly typed config raises no exception here.
std::vector<std::string> strings_of(const json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const json& v : list) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// `traceConfig`: the engine also reads its keys written with underscores.
bool keep_off_in_config(json& config) {
  // Index 0 gathers the included and 1 the excluded categories, each from both spellings of its
  // key.
  std::vector<std::string> lists[2];
  const char* keys[2][2] = {{"includedCategories", "included_categories"},
                            {"excludedCategories", "excluded_categories"}};
  for (int i = 0; i < 2; ++i) {
    for (const char* key : keys[i]) {
      // Without this test, operator[] on a missing key would insert a null member into the config.
      if (!config.contains(key)) continue;
      const auto found = strings_of(config[key]);
      lists[i].insert(lists[i].end(), found.begin(), found.end());
    }
  }
  // Nothing has been written to the config up to here, so an unchanged one stays as it was sent.
  if (!keep_fatal_categories_off(lists[0], lists[1])) return false;
  for (int i = 0; i < 2; ++i) {
    // The merged list goes under the first spelling; the second is erased so that the old list is
    // not read beside it.
    config.erase(keys[i][1]);
    config[keys[i][0]] = lists[i];
  }
  return true;
}

// `categories`: "a,b,-c", each token trimmed, "-" before an excluded one.
bool keep_off_in_string(json& categories) {
  std::vector<std::string> included, excluded;
  const std::string text = categories.is_string() ? categories.get<std::string>() : "";
  size_t start = 0;
  // The bound is inclusive so that the piece after the last comma is read too, even an empty one;
  // start then becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string_view token(text.data() + start, end - start);
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
    if (!token.empty() && token.front() == '-') {
      excluded.emplace_back(token.substr(1));
    } else if (!token.empty()) {
      included.emplace_back(token);
    }
    start = end + 1;
  }
  if (!keep_fatal_categories_off(included, excluded)) return false;
  // Included ones come first, then the excluded with their "-". "-cc" gains the two others and
  // becomes "-cc,-base,-test".
  std::string out;
  for (const std::string& c : included) out += (out.empty() ? "" : ",") + c;
  for (const std::string& c : excluded) out += (out.empty() ? "-" : ",-") + c;
  categories = out;
  return true;
}

// The highest byte goes first: 300 in two bytes is 0x01 0x2c.
void append_big_endian(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A client's whole text message in one frame, masked with `mask`.
std::string text_frame(std::string_view text, const uint8_t mask[4]) {
  // The final-frame bit with opcode 1, text: the message is never split.
  std::string out(1, static_cast<char>(0x81));
  // The second byte holds the mask bit and a length below 126; 126 there announces two length
  // bytes and 127 eight. A text of 300 bytes starts 0x81 0xfe 0x01 0x2c.
  if (text.size() < 126) {
    out += static_cast<char>(0x80 | text.size());
  } else if (text.size() <= 0xffff) {
    out += static_cast<char>(0x80 | 126);
    append_big_endian(out, text.size(), 2);
  } else {
    out += static_cast<char>(0x80 | 127);
    append_big_endian(out, text.size(), 8);
  }
  out.append(reinterpret_cast<const char*>(mask), 4);
  // The mask repeats every four bytes. XOR undoes itself, so take_frame reads a payload by the
  // same operation.
  for (size_t i = 0; i < text.size(); ++i) out += static_cast<char>(text[i] ^ mask[i % 4]);
  return out;
}

}  // namespace

std::optional<std::string> safe_devtools_message(std::string_view text) {
  if (text.find("Tracing.start") == std::string_view::npos) return std::nullopt;
  BoundedJson parsed = parse_json_bounded(text);
  json& msg = parsed.value;
  // The object test must come before value(), which throws on any other JSON type.
  if (!parsed.ok() || !msg.is_object() || msg.value("method", json()) != "Tracing.start") return std::nullopt;
  // A trace started without parameters still has to carry the exclusions, so it gets an object to
  // hold them.
  if (!msg.contains("params")) msg["params"] = json::object();
  json& params = msg["params"];
  if (!params.is_object()) return std::nullopt;  // the engine refuses it itself
  bool changed = false;
  if (params.contains("perfettoConfig")) {
    msg["method"] = "Tracing.start (a perfetto config is refused here)";
    changed = true;
  } else if (params.contains("traceConfig")) {
    changed = params["traceConfig"].is_object() && keep_off_in_config(params["traceConfig"]);
  } else if (!params.contains("categories") || params["categories"].is_string()) {
    // Without a "categories" member, operator[] creates it as null, and the call fills it in
    // place.
    changed = keep_off_in_string(params["categories"]);
  }
  // The client's own text is used then, even if a member was added to the parsed copy above.
  if (!changed) return std::nullopt;
  // With the replace handler, bytes that are not UTF-8 are substituted; the default one would
  // throw.
  return msg.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string devtools_head_malformed(std::string_view head) {
  // A CR as the very last byte is let through, having no successor to judge; feed passes heads
  // through their empty line, which end in LF.
  for (size_t i = 0; i < head.size(); ++i) {
    const bool bare_lf = head[i] == '\n' && (i == 0 || head[i - 1] != '\r');
    const bool bare_cr = head[i] == '\r' && i + 1 < head.size() && head[i + 1] != '\n';
    if (bare_lf || bare_cr) return "a line not ended by CRLF";
  }
  // Each complete line after the request line is `name: value`, the name a token.
  size_t pos = head.find("\r\n");
  while (pos != std::string_view::npos) {
    pos += 2;
    const size_t eol = head.find("\r\n", pos);
    // An empty line ends the head, and a last piece without CRLF is not a complete line.
    if (eol == std::string_view::npos || eol == pos) break;
    const std::string_view line = head.substr(pos, eol - pos);
    const size_t colon = line.find(':');
    // A line without a colon gets an empty name and is refused like one with a space in its name,
    // which also covers a continuation line starting with a blank.
    const std::string_view name = line.substr(0, colon == std::string_view::npos ? 0 : colon);
    const bool token = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
    if (!token) return "a malformed header line";
    pos = eol;
  }
  return {};
}

std::string devtools_request_refusal(std::string_view head, uint16_t port) {
  const std::string p = std::to_string(port);
  // Counted because the head must name exactly one Host: with two, the engine might go by the one
  // not judged here.
  int hosts = 0;
  bool host_ok = false;
  size_t pos = head.find("\r\n");
  while (pos != std::string_view::npos && pos < head.size()) {
    pos += 2;
    size_t eol = head.find("\r\n", pos);
    // take_head leaves out the CRLF of the last header line, so that line ends where the text
    // does.
    if (eol == std::string_view::npos) eol = head.size();
    const std::string_view line = head.substr(pos, eol - pos);
    // Moved on before the line is judged, so that skipping a line without a colon cannot loop
    // forever.
    pos = eol;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(line.substr(0, colon));
    std::string_view raw = line.substr(colon + 1);
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
    const std::string value = ascii_lower(raw);
    if (name == "host") {
      ++hosts;
      // The port is required: for 9222, "LocalHost:9222" passes after lowercasing and a plain
      // "localhost" does not.
      host_ok = value == "127.0.0.1:" + p || value == "localhost:" + p;
    } else if (name == "origin") {
      if (value != "http://127.0.0.1:" + p && value != "http://localhost:" + p) return "foreign origin";
    } else if (name == "sec-fetch-site") {
      if (value != "none" && value != "same-origin") return "sent by a page of another site";
    }
  }
  if (hosts != 1 || !host_ok) return "host not allowed";
  return {};
}

std::string DevToolsClientStream::feed(std::string_view bytes) {
  std::string out;
  if (mode_ == Mode::through) return std::string(bytes);
  // Both states are final: later bytes are dropped without being buffered.
  if (mode_ == Mode::refused || mode_ == Mode::close) return out;
  // A head sent a byte at a time is searched for its end only where the new bytes are.
  size_t search_from = mode_ == Mode::head && buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
  buffer_.append(bytes);
  // One read may hold several requests or frames, so the loop goes on until a state needs more
  // bytes or the mode is final.
  for (;;) {
    if (mode_ == Mode::head) {
      const size_t end = buffer_.find("\r\n\r\n", search_from);
      // The saved offset fits only the head being continued; a following one starts at the front
      // of the buffer.
      search_from = 0;
      // A head too long to read, or one the engine would read otherwise than these checks
      // do, passes no more than a refused one.
      if ((end == std::string::npos ? buffer_.size() : end + 4) > kMaxHead) {
        refuse("request head too long", 400);
        break;
      }
      if (end == std::string::npos) break;
      // Comes before take_head, whose line splitting relies on CRLF being the only line ending.
      if (std::string why = devtools_head_malformed(std::string_view(buffer_).substr(0, end + 4)); !why.empty()) {
        refuse(std::move(why), 400);
        break;
      }
      take_head(out);
    } else if (mode_ == Mode::body) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(body_left_, buffer_.size()));
      out.append(buffer_, 0, n);
      buffer_.erase(0, n);
      body_left_ -= n;
      // The body is forwarded as it arrives; once its last byte is out, the next request on the
      // connection is checked as a head again.
      if (body_left_ > 0) break;
      mode_ = Mode::head;
    } else if (mode_ == Mode::frames) {
      if (!take_frame(out)) break;
    } else {
      break;
    }
  }
  // Reached when a step above gave up following the stream. The held frames came before what is in
  // the buffer, so they go out first.
  if (mode_ == Mode::through) {
    out += message_frames_;
    out += buffer_;
    message_frames_.clear();
    buffer_.clear();
  }
  return out;
}

void DevToolsClientStream::take_head(std::string& out) {
  const size_t end = buffer_.find("\r\n\r\n");
  // Keeps the CRLF of the last header line, so the loop below finds an end for each line; the
  // empty line is added back after it.
  const std::string head = buffer_.substr(0, end + 2);
  buffer_.erase(0, end + 4);
  if (std::string why = devtools_request_refusal(std::string_view(head.data(), end), port_); !why.empty()) {
    refuse(std::move(why), 403);
    return;
  }
  // Compared only after the checks, so a refused request cannot close the relay. The request line
  // must be this text plus exactly one character, the minor version.
  const std::string close_line = "GET " + std::string(kDevToolsClosePath) + " HTTP/1.";
  const size_t line_end = head.find("\r\n");
  if (line_end == close_line.size() + 1 && head.compare(0, close_line.size(), close_line) == 0) {
    mode_ = Mode::close;
    buffer_.clear();
    return;
  }
  std::string kept;
  bool upgrade = false, chunked = false;
  uint64_t length = 0;
  size_t pos = 0;
  while (pos < head.size()) {
    const size_t eol = head.find("\r\n", pos);
    const std::string_view line(head.data() + pos, eol - pos);
    pos = eol + 2;
    const size_t colon = line.find(':');
    const std::string name = ascii_lower(line.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (name == "upgrade") upgrade = ascii_lower(value).find("websocket") != std::string::npos;
    if (name == "transfer-encoding") chunked = true;
    if (name == "content-length" && !parse_u64(value, length)) chunked = true;
    // Frames the engine compresses could not be read on their way.
    if (name == "sec-websocket-extensions") continue;
    kept.append(line);
    kept += "\r\n";
  }
  out += kept;
  out += "\r\n";
  if (upgrade) {
    mode_ = Mode::frames;
  } else if (chunked) {
    mode_ = Mode::through;
  } else if (length > 0) {
    body_left_ = length;
    mode_ = Mode::body;
  }
}

// What earlier requests in the same read added to the output is still returned by feed; only the
// refused head and the bytes behind it are dropped.
void DevToolsClientStream::refuse(std::string why, int status) {
  refusal_ = std::move(why);
  refusal_status_ = status;
  mode_ = Mode::refused;
  buffer_.clear();
}

// False means either that more bytes are needed or that the mode became through; feed stops its
// loop for both and then looks at the mode.
bool DevToolsClientStream::take_frame(std::string& out) {
  if (buffer_.size() < 2) return false;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(buffer_[i]); };
  size_t header = 2;
  uint64_t length = byte(1) & 0x7f;
  const size_t length_bytes = length == 126 ? 2 : length == 127 ? 8 : 0;
  // Nothing is consumed before the frame is whole, so the next call simply reads the header again.
  if (buffer_.size() < header + length_bytes) return false;
  if (length_bytes > 0) {
    length = 0;
    for (size_t i = 0; i < length_bytes; ++i) length = (length << 8) | byte(2 + i);
  }
  header += length_bytes;
  const bool masked = (byte(1) & 0x80) != 0;
  // Reserved bits, a missing mask or too great a length end the following. The frame is still in
  // the buffer and goes out unaltered; testing the length here also keeps the sums below from
  // overflowing.
  if ((byte(0) & 0x70) != 0 || !masked || length > kMaxFrame) {
    mode_ = Mode::through;
    return false;
  }
  header += 4;
  if (buffer_.size() < header + length) return false;

  const bool fin = (byte(0) & 0x80) != 0;
  const uint8_t opcode = byte(0) & 0x0f;
  // Copied before the erase, because the mask pointer and append_text read from it afterwards.
  const std::string frame = buffer_.substr(0, header + length);
  buffer_.erase(0, header + length);
  const uint8_t* mask = reinterpret_cast<const uint8_t*>(frame.data()) + header - 4;
  auto append_text = [&] {
    for (size_t i = 0; i < length; ++i) message_text_ += static_cast<char>(frame[header + i] ^ mask[i % 4]);
  };

  if (opcode == 1 && message_ == Message::none) {
    message_ = Message::text;
    message_frames_ = frame;
    message_text_.clear();
    // The first frame's mask is kept for the case that the message is rewritten.
    std::copy(mask, mask + 4, message_mask_);
    append_text();
  } else if (opcode == 0 && message_ == Message::text) {
    message_frames_ += frame;
    append_text();
  } else {
    // Control frames may come between a message's frames; binary messages pass as they are.
    out += frame;
    // Only an unfinished binary message is remembered, so that its continuation frames are not
    // taken for text. A control frame leaves the state alone, and overtakes the text frames held
    // at that moment.
    if (opcode == 2 && message_ == Message::none && !fin) message_ = Message::binary;
    if (opcode == 0 && message_ == Message::binary && fin) message_ = Message::none;
    return true;
  }
  if (fin) {
    // Judged only when complete, since a command may be split across frames. A rewritten message
    // leaves as one frame however many it came in.
    const auto safe = safe_devtools_message(message_text_);
    out += safe ? text_frame(*safe, message_mask_) : message_frames_;
    if (safe) ++rewritten_;
    message_ = Message::none;
    message_frames_.clear();
    message_text_.clear();
  }
  return true;
}

}  // namespace webview
