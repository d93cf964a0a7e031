// The tool entry's answers, as the shell's tool calls read them.

#include <gtest/gtest.h>

#include "tool.h"

using core_sim::json;

TEST(Tool, AnswersForEveryCallTheShellMakes) {
  struct Case {
    std::vector<std::string> words;
    const char* answer;  // the whole answer, or nullptr to check only ok/error
    bool ok;
    const char* error;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"updater", "startup", "--app-dir=/x", "--current=0.0.167", "--busy=", "--exe=/x/ombrik", "--defaults={}", "--args={}"},
       R"({"applying":false,"error":"","ok":true,"restored":false})", true, nullptr, 0},
      {{"updater", "on-close", "--app-dir=/x"}, R"({"ok":true,"starting":false})", true, nullptr, 0},
      {{"logo-pack", "--manifest=", "--dest=/x/logos", "--state=/x/run/logo_pack.json"},
       R"({"done":true,"error":"no address","ok":false,"pct":0,"retry":false,"stage":"done"})", false, nullptr, 1},
      {{"logo-pack", "--manifest=  ", "--dest=/x"}, nullptr, false, "no address", 1},
      {{"logo-pack", "--manifest=https://example.invalid/pack.json", "--dest=/x"}, nullptr, false,
       "this core cannot download packs", 1},
      {{"updater", "check"}, nullptr, false, "unknown", 1},
      {{"heartrate", "token-steal"}, nullptr, false, "unknown", 1},
      {{"engineer", "flag", "--app-dir=/x"}, nullptr, false, "unknown", 1},
      {{}, nullptr, false, "bad_call", 2},
      {{"updater", "startup", "extra"}, nullptr, false, "bad_call", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    int reads = 0;
    const auto out = core_sim::run_tool(c.words, [&] {
      ++reads;
      return std::string("{}");
    });
    if (c.answer) EXPECT_EQ(out.answer, json::parse(c.answer));
    EXPECT_EQ(out.answer["ok"], c.ok);
    if (c.error) EXPECT_EQ(out.answer["error"], c.error);
    if (!c.ok) EXPECT_TRUE(out.answer["error"].is_string());
    EXPECT_EQ(out.exit_code, c.exit_code);
    EXPECT_EQ(reads, 0);  // none of these takes a request on standard input
  }
}

TEST(Tool, SplitsRoleOperationAndOptions) {
  const auto call = core_sim::parse_tool_call({"updater", "--args={\"a\":\"b=c\"}", "startup", "--busy="});
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->role, "updater");
  EXPECT_EQ(call->op, "startup");
  EXPECT_EQ(call->options.at("args"), "{\"a\":\"b=c\"}");
  EXPECT_EQ(call->options.at("busy"), "");
  EXPECT_FALSE(core_sim::parse_tool_call({"--=x"}).ok());
}
