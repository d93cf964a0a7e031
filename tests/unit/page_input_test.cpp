// Bad input from a page through the real command tables: nesting deep enough to
// overflow a stack, saves small in compact form but huge as written, texts large
// enough to flood the log, and numbers that only round into range.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "common/json_depth.h"
#include "overlay/blindspot_commands.h"
#include "overlay/overlay_commands.h"
#include "settings/section_store.h"
#include "shell/shell_commands.h"
#include "shell_fixture.h"
#include "webview/commands.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;
namespace fs = std::filesystem;

namespace {

// `levels` arrays, one inside the other, around `inner`.
std::string nest(size_t levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// The command's answer as the page receives it.
json answer(const webview::CommandTable& table, const std::string& name, const json& args) {
  return json::parse(webview::answer_envelope(webview::dispatch_command(table, name, args.dump())));
}
json answer(const webview::CommandTable& table, const std::string& name, const std::string& args_text) {
  return json::parse(webview::answer_envelope(webview::dispatch_command(table, name, args_text)));
}

// Every file in the folder but the logs, with its bytes.
std::map<fs::path, std::string> stored_files(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const fs::path rel = fs::relative(e.path(), dir);
    if (e.is_regular_file() && *rel.begin() != "logs") out[rel] = read_file(e.path());
  }
  return out;
}

std::vector<json> overlay_log_lines(const fs::path& path) {
  std::vector<json> out;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

}  // namespace

TEST(PageInput, DepthIsCountedOnTheTextAndRefusedBeforeAnyValue) {
  struct Case {
    const char* what;
    std::string text;
    BoundedJson::Fault fault;
  };
  const std::vector<Case> cases = {
      {"an empty object is one level", "{}", BoundedJson::Fault::none},
      {"64 levels", nest(63, "{}"), BoundedJson::Fault::none},
      {"65 levels", nest(64, "{}"), BoundedJson::Fault::too_deep},
      {"objects count as arrays do", [] {
         std::string s = "1";
         for (int i = 0; i < 65; ++i) s = R"({"a":)" + s + "}";
         return s;
       }(), BoundedJson::Fault::too_deep},
      {"brackets inside a text are text", R"({"a":")" + std::string(500, '[') + R"("})", BoundedJson::Fault::none},
      {"an escaped quote keeps the text open", R"({"a":"\"[[[[\\"})", BoundedJson::Fault::none},
      {"a wide document is not a deep one", "[" + [] {
         std::string s;
         for (int i = 0; i < 1000; ++i) s += (i ? "," : "") + nest(3);
         return s;
       }() + "]", BoundedJson::Fault::none},
      {"cut short", "{\"a\":[1", BoundedJson::Fault::not_json},
      {"nothing", "", BoundedJson::Fault::not_json},
      {"200,000 levels", nest(200000), BoundedJson::Fault::too_deep},
  };
  for (const Case& c : cases) {
    const BoundedJson parsed = parse_json_bounded(c.text);
    EXPECT_EQ(parsed.fault, c.fault) << c.what;
    EXPECT_EQ(parsed.ok(), c.fault == BoundedJson::Fault::none) << c.what;
    if (parsed.ok()) EXPECT_EQ(parsed.value, json::parse(c.text)) << c.what;
  }
  EXPECT_EQ(parse_json_bounded(nest(65)).error(), "nested deeper than 64 levels");
  EXPECT_EQ(parse_json_bounded("{").error(), "not valid JSON");
}

// Every parse of a page's text, each at the limit (accepted) and one level beyond it
// (refused with its error), through the tables the pages call.
TEST(PageInput, EveryParseOfAPagesTextStopsAtTheSameDepth) {
  ShellFixture f;
  const webview::CommandTable shell = shell_invoke_router(f.sh);
  const applog::Log overlay_log = applog::open_overlay_log(f.app(), "relative");
  const webview::CommandTable overlay = overlay_invoke_router(overlay_log, f.app());

  struct Case {
    const char* what;
    const webview::CommandTable* table;
    std::string command;
    std::function<std::string(size_t levels)> args;  // the args text, nested `levels` deep in all
    std::function<bool(const json& envelope)> accepted;
    std::string refusal;  // the envelope when one level deeper
  };
  auto ok_true = [](const json& e) { return e["ok"] == true && json::parse(e["value"].get<std::string>())["ok"] == true; };
  auto answered = [](const json& e) { return e["ok"] == true; };
  const std::string deep_args = "invalid args for command `overlay_fit`: nested deeper than 64 levels";
  const std::vector<Case> cases = {
      {"the bridge's own parse of the arguments", &overlay, "overlay_fit",
       [](size_t levels) { return R"({"cssW":300,"cssH":150,"inset":)" + nest(levels - 1) + "}"; }, answered,
       json({{"ok", false}, {"error", deep_args}}).dump()},
      {"save_section", &shell, "save_section",
       [](size_t levels) { return json({{"name", "relative"}, {"json", R"({"zz":)" + nest(levels - 1) + "}"}}).dump(); },
       ok_true, json({{"ok", true}, {"value", R"({"error":"nested deeper than 64 levels","ok":false})"}}).dump()},
      {"save_settings", &shell, "save_settings",
       [](size_t levels) { return json({{"json", R"({"zz":)" + nest(levels - 1) + "}"}}).dump(); }, ok_true,
       json({{"ok", true}, {"value", R"({"error":"nested deeper than 64 levels","ok":false})"}}).dump()},
      {"panel_layout_set", &shell, "panel_layout_set",
       [](size_t levels) { return json({{"json", R"({"order":)" + nest(levels - 1) + "}"}}).dump(); }, answered,
       json({{"ok", false}, {"error", "the panel layout patch is nested deeper than 64 levels"}}).dump()},
  };
  for (const Case& c : cases) {
    const json at_limit = answer(*c.table, c.command, c.args(kJsonMaxDepth));
    EXPECT_TRUE(c.accepted(at_limit)) << c.what << ": " << at_limit.dump().substr(0, 300);
    const std::string before = fs::exists(f.settings_file()) ? read_file(f.settings_file()) : "";
    EXPECT_EQ(answer(*c.table, c.command, c.args(kJsonMaxDepth + 1)).dump(), c.refusal) << c.what;
    // The depths that crashed the processes are refused the same way.
    EXPECT_EQ(answer(*c.table, c.command, c.args(300000)).dump(), c.refusal) << c.what;
    EXPECT_EQ(fs::exists(f.settings_file()) ? read_file(f.settings_file()) : "", before) << c.what;
  }
  // A section saved at the limit still travels in a preset, two levels further in.
  const json preset = {{"ombrik_preset", 1},
                       {"sections", {{"relative", json::parse(R"({"zz":)" + nest(kJsonMaxDepth - 1) + "}")}}}};
  const json previewed = answer(shell, "preset_preview", json{{"text", preset.dump()}});
  EXPECT_EQ(json::parse(previewed["value"].get<std::string>())["ok"], true) << previewed.dump().substr(0, 300);
  const json deeper = {{"ombrik_preset", 1}, {"sections", {{"relative", {{"x", json::parse(nest(kJsonMaxDepth))}}}}}};
  EXPECT_EQ(json::parse(answer(shell, "preset_preview", json{{"text", deeper.dump()}})["value"].get<std::string>()),
            json({{"ok", false}, {"error", "this is not an Ombrik preset file"}}));
}

// JSON text ends at its value: one followed by a NUL byte and more is no JSON text,
// though the parser would stop reading at the NUL. Each command that takes JSON text
// from a page refuses it and stores nothing, and takes the same text without the tail.
TEST(PageInput, TextAfterANulByteIsRefusedByEveryCommandThatTakesJson) {
  ShellFixture f;
  const webview::CommandTable shell = shell_invoke_router(f.sh);
  const applog::Log overlay_log = applog::open_overlay_log(f.app(), "blindspot");
  const webview::CommandTable overlay = overlay_invoke_router(overlay_log, f.app());
  ASSERT_TRUE(save_settings_section(f.settings_dir(), "blindspot", json{{"bar_w", 40}}));

  using Send = std::function<json(const std::string& text)>;
  const auto through = [](const webview::CommandTable& table, const std::string& command, const json& args,
                          const std::string& text_arg) -> Send {
    return [&table, command, args, text_arg](const std::string& text) {
      json a = args;
      a[text_arg] = text;
      return answer(table, command, a);
    };
  };
  const auto refused_as = [](const std::string& error) {
    return json({{"ok", true}, {"value", json({{"error", error}, {"ok", false}}).dump()}});
  };
  const auto said_ok = [](const json& e) {
    return e["ok"] == true && json::parse(e["value"].get<std::string>()).value("ok", false) == true;
  };
  struct Case {
    const char* what;
    Send send;
    std::string text;  // taken as it is
    std::function<bool(const json& envelope)> accepted;
    json refusal;  // the envelope with the tail
    bool stores = true;
  };
  const std::vector<Case> cases = {
      {"the bridge's own parse of the arguments",
       [&](const std::string& text) { return answer(shell, "save_section", text); },
       json({{"name", "relative"}, {"json", R"({"font":4})"}}).dump(), said_ok,
       json({{"ok", false}, {"error", "invalid args for command `save_section`: not valid JSON"}})},
      {"save_settings", through(shell, "save_settings", json::object(), "json"), R"({"zz_tail":1})", said_ok,
       refused_as("not valid JSON")},
      {"save_section", through(shell, "save_section", {{"name", "relative"}}, "json"), R"({"font":3})", said_ok,
       refused_as("not valid JSON")},
      {"panel_layout_set", through(shell, "panel_layout_set", json::object(), "json"), R"({"order":["fuel"]})",
       [](const json& e) { return e["ok"] == true; },
       json({{"ok", false}, {"error", "the panel layout patch is not valid JSON"}})},
      {"preset_preview", through(shell, "preset_preview", json::object(), "text"),
       R"({"ombrik_preset":1,"sections":{"relative":{"font":5}}})", said_ok,
       refused_as("this is not an Ombrik preset file (not JSON)"), false},
      {"preset_import", through(shell, "preset_import", json::object(), "text"),
       R"({"ombrik_preset":1,"sections":{"relative":{"font":5}}})", said_ok,
       refused_as("this is not an Ombrik preset file (not JSON)")},
      {"telemetry_ref_save", through(overlay, "telemetry_ref_save", {{"id", "lap1"}}, "json"),
       R"({"data":{},"meta":{}})", said_ok, refused_as("not valid JSON")},
      {"driver_history_save", through(overlay, "driver_history_save", json::object(), "json"),
       R"({"v":1,"drivers":{}})", [](const json& e) { return e == json({{"ok", true}, {"value", true}}); },
       json({{"ok", true}, {"value", false}})},
      // Its table answers only in the Blind Spot's own process: the command's body.
      {"blindspot_save",
       [&](const std::string& text) {
         return json({{"ok", true}, {"value", run_blindspot_save(overlay_log, "blindspot", f.app(), text)}});
       },
       R"({"bar_w":60})", [](const json& e) { return e["value"] == json({{"ok", true}}); },
       json({{"ok", true}, {"value", {{"error", "not valid JSON"}, {"ok", false}}}})},
  };
  for (const Case& c : cases) {
    const auto before = stored_files(f.app());
    EXPECT_EQ(c.send(c.text + std::string("\0junk", 5)), c.refusal) << c.what;
    EXPECT_EQ(c.send(c.text + std::string("\0", 1)), c.refusal) << c.what;
    EXPECT_TRUE(stored_files(f.app()) == before) << c.what;

    const json taken = c.send(c.text);
    EXPECT_TRUE(c.accepted(taken)) << c.what << ": " << taken.dump().substr(0, 300);
    EXPECT_EQ(stored_files(f.app()) != before, c.stores) << c.what;
  }
}

// A nested object is short in compact form and long as the file writes it: a save is
// bounded by both, and a refused one leaves the file as it was.
TEST(PageInput, WhatASaveAddsToTheFileAsWrittenIsBounded) {
  ShellFixture f;
  const webview::CommandTable shell = shell_invoke_router(f.sh);
  f.put_settings({{"schema_version", 1}, {"relative", {{"font", 3}}}});
  const std::string stored = read_file(f.settings_file());
  auto save = [&](const std::string& text) {
    return json::parse(answer(shell, "save_section", json{{"name", "relative"}, {"json", text}})["value"].get<std::string>());
  };
  // Ten thousand nested arrays: 20 KB compact, 200 MB once indented.
  const std::string ten_thousand = R"({"zz_deep":)" + nest(10000) + "}";
  ASSERT_LT(ten_thousand.size(), kSectionSaveCap);
  EXPECT_EQ(save(ten_thousand), json({{"ok", false}, {"error", "nested deeper than 64 levels"}}));
  EXPECT_EQ(read_file(f.settings_file()), stored);
  EXPECT_EQ(fs::file_size(f.settings_file()), stored.size());

  // Within the depth, many small values deep down: under the compact cap, far over the
  // written one.
  std::string zeros;
  for (int i = 0; i < 10000; ++i) zeros += i ? ",0" : "0";
  const std::string wide_and_deep = R"({"zz":)" + nest(60, zeros) + "}";
  ASSERT_LT(wide_and_deep.size(), kSectionSaveCap);
  ASSERT_GT(section_written_length(json::parse(wide_and_deep)), kSectionSaveCap * kSectionWrittenFactor);
  EXPECT_EQ(save(wide_and_deep), json({{"ok", false}, {"error", "section is too large"}}));
  EXPECT_EQ(read_file(f.settings_file()), stored);

  // A real section's written form is a small multiple of its compact one.
  json blocks = json::array();
  for (int i = 0; i < 200; ++i) {
    blocks.push_back({{"id", "b" + std::to_string(i)}, {"field", "position"}, {"shown", true}, {"xy", {i, i * 2}}});
  }
  const json section = {{"blocks", blocks}, {"theme", {{"accent", "#112233"}, {"scale", 1.25}}}};
  ASSERT_LT(section.dump().size(), kSectionSaveCap);
  EXPECT_EQ(save(section.dump()), json({{"ok", true}}));
}

// The written length the bound uses is the length the file really grows by.
TEST(PageInput, WrittenLengthMatchesTheDocumentsWrittenForm) {
  const std::vector<json> values = {
      json::object(),
      {{"a", 1}},
      {{"a", json::array()}, {"b", json::object()}, {"c", nullptr}, {"d", true}},
      {{"list", {1, {2, 3}, {{"x", "y"}}}}, {"t", "quote \" slash \\ tab \t é ☃"}},
      json::parse(R"({"zz":)" + nest(20, "1,2") + "}"),
      {{"n", -12.5e-3}, {"u", 18446744073709551615ull}, {"key with \"quotes\"", {{"nested", {{"deeper", 0}}}}}},
  };
  const size_t empty = settings_document_text({{"s", json::object()}}).size();
  for (const json& v : values) {
    // The document grows by the value's written form less the "{}" it replaces.
    EXPECT_EQ(section_written_length(v), settings_document_text({{"s", v}}).size() - empty + 2) << v.dump();
  }
  // Counting stops once past the limit, not at the end of a long list.
  const json wide = {{"zz", std::vector<int>(100000, 0)}};
  const size_t counted = section_written_length(wide, 1000);
  EXPECT_GT(counted, 1000u);
  EXPECT_LT(counted, 1100u);
}

// Each field a page sends that reaches a log line is cut, and so is an error text that
// repeats it.
TEST(PageInput, EveryLoggedFieldFromAPageIsCut) {
  ShellFixture f;
  const webview::CommandTable shell = shell_invoke_router(f.sh);
  const applog::Log overlay_log = applog::open_overlay_log(f.app(), "relative");
  const webview::CommandTable overlay = overlay_invoke_router(overlay_log, f.app());
  const std::string huge(1 << 20, 'x');
  const std::string cut(applog::kPageTextMaxChars, 'x');

  struct Case {
    const char* what;
    const webview::CommandTable* table;
    std::string command;
    json args;
    std::string event;
    std::string field;
    bool in_overlay_log = false;
  };
  const std::vector<Case> cases = {
      {"overlay_report notice", &overlay, "overlay_report", {{"rows", 1}, {"cars", 2}, {"notice", huge}},
       "relative_view", "notice", true},
      {"read_logo make", &shell, "read_logo", {{"make", huge}}, "logo_lookup", "make"},
      {"save_section name", &shell, "save_section", {{"name", huge}, {"json", "{}"}}, "section_save_failed", "section"},
      {"panel_set name", &shell, "panel_set", {{"name", huge}}, "panel_eye", "name"},
      {"panel_eye_error name", &shell, "panel_eye_error", {{"name", huge}, {"err", huge}}, "panel_eye_error", "name"},
      {"panel_eye_error err", &shell, "panel_eye_error", {{"name", "fuel"}, {"err", huge}}, "panel_eye_error", "err"},
      {"ui_note msg", &shell, "ui_note", {{"msg", huge}}, "ui_note", "note"},
      {"overlay_note msg", &overlay, "overlay_note", {{"msg", huge}}, "note", "note", true},
  };
  for (const Case& c : cases) {
    const json got = answer(*c.table, c.command, c.args);
    EXPECT_EQ(got["ok"], true) << c.what;
    // The answer repeats no more of the page's text than the log does.
    EXPECT_LT(got.dump().size(), 2000u) << c.what;
    const std::vector<json> lines =
        c.in_overlay_log ? overlay_log_lines(overlay_log.path()) : testutil::log_events(f.app(), c.event);
    const json* line = nullptr;
    for (const json& l : lines) {
      if (l.value("ev", "") == c.event) line = &l;
    }
    ASSERT_TRUE(line) << c.what;
    const std::string value = (*line)[c.field].get<std::string>();
    EXPECT_EQ(value, c.field == "err" && c.command == "panel_eye_error" ? cut.substr(0, 160) : cut) << c.what;
  }
  EXPECT_LT(fs::file_size(f.app() / "logs" / "shell.log"), 20000u);
  EXPECT_LT(fs::file_size(overlay_log.path()), 20000u);
  // The refused save's answer names the section cut, as its log line does.
  const json refused =
      json::parse(answer(shell, "save_section", json{{"name", huge}, {"json", "{}"}})["value"].get<std::string>());
  EXPECT_EQ(refused["error"], "section '" + cut + "' cannot be saved from here");
}

TEST(PageInput, NumbersThatOnlyRoundIntoRangeAreRefused) {
  ShellFixture f;
  const webview::CommandTable shell = shell_invoke_router(f.sh);
  struct Case {
    const char* x;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"-9223372036854775809", true},      // rounds to -2^63 as a double
      {"-9223372036854775808.0", true},    // the same double: no telling them apart
      {"-1e19", true},
      {"9223372036854775808", true},       // one past the top, read as unsigned
      {"9223372036854775807.0", true},     // rounds to 2^63
      {"-9223372036854775808", false},     // the lowest integer, written as one
      {"9223372036854775807", false},
      {"-4503599627370496.0", false},      // a float that holds an integer exactly
  };
  for (const Case& c : cases) {
    const std::string args = std::string(R"({"name":"relative","x":)") + c.x + R"(,"y":0})";
    const Result<json> got = webview::dispatch_command(shell, "overlay_move", args);
    EXPECT_EQ(!got.ok(), c.refused) << c.x;
    if (c.refused) {
      EXPECT_EQ(got.error().rfind("invalid args `x` for command `overlay_move`: invalid type:", 0), 0u) << got.error();
    }
  }
}
