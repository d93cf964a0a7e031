// JSON nested deeper than the core takes, in the texts it reads from outside: every
// reader treats it as not JSON instead of building a value too deep to copy.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chat_script.h"
#include "engineer_engine.h"
#include "files.h"
#include "script.h"

namespace {

// An object whose member holds arrays far deeper than any stack could copy.
std::string deep_object(const std::string& first_member) {
  constexpr size_t kLevels = 200000;
  return "{" + first_member + ",\"deep\":" + std::string(kLevels, '[') + std::string(kLevels, ']') + "}";
}

template <class T>
bool not_json(const core_sim::Result<T>& r) {
  return !r.ok() && r.error().ends_with("not a JSON object");
}

}  // namespace

TEST(DeepJson, EveryReaderTreatsItAsNotJson) {
  struct Case {
    const char* reader;
    std::function<bool()> refused;
  };
  const std::vector<Case> cases = {
      {"a JSON text", [] { return !core_sim::parse_json_text(deep_object(R"("ok":true)")).has_value(); }},
      {"one level past the bound",
       [] { return !core_sim::parse_json_text(std::string(65, '[') + std::string(65, ']')).has_value(); }},
      {"a script line", [] { return not_json(core_sim::parse_script(deep_object(R"("type":"cars")"))); }},
      {"a chat script line", [] { return not_json(core_sim::parse_chat_script(deep_object(R"("at_s":1)"))); }},
      {"a heard line", [] { return not_json(core_sim::parse_engineer_heard(deep_object(R"("text":"fuel")"))); }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.refused()) << c.reader;
  EXPECT_TRUE(core_sim::parse_json_text(std::string(64, '[') + std::string(64, ']')).has_value());
}
