// The engineer role's answers, one call after another on one application folder, as
// the shell's `engineer_call` hands them the pages' requests.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support.h"
#include "tool.h"

using core_sim::json;
namespace fs = std::filesystem;

namespace {

// Passes the operation as command-line arguments and the request through a callback, then keeps
// only the answer from the result. Nothing is carried over in the test between calls, so what one
// call remembers from another has to come through the application folder.
json call(const fs::path& app, const std::string& op, const std::string& request) {
  return core_sim::run_tool({"engineer", op, "--app-dir=" + app.string()}, [&] { return request; }).answer;
}

}  // namespace

TEST(ToolEngineer, AnswersEachOperationInTurn) {
  struct Step {
    const char* op;
    const char* request;
    const char* answer;  // the whole answer
  };
  // Order matters, since each answer depends on what earlier steps stored. The refused flag-set is
  // followed by a flag call showing the switch unchanged. The key ending in cdef is masked as four
  // bullets plus those four characters, while the five-character "short" shows bullets alone. The
  // key-test answers change with the key last set: ok, then "key", then "quota".
  const std::vector<Step> steps = {
      {"flag", "{}", R"({"ok":true,"on":false,"wanted":false})"},
      {"flag-set", R"({"on":"true"})", R"({"ok":false,"error":"bad_request","detail":"\"on\" must be true or false"})"},
      {"flag", "{}", R"({"ok":true,"on":false,"wanted":false})"},
      {"flag-set", R"({"on":true})", R"({"ok":true,"on":true,"wanted":true})"},
      {"flag", "", R"({"ok":true,"on":true,"wanted":true})"},
      {"flag-set", R"({"on":false})", R"({"ok":true,"on":false,"wanted":false})"},
      {"flag", "", R"({"ok":true,"on":false,"wanted":false})"},
      {"key-status", "", R"({"ok":true,"has":false,"provider":"","masked":""})"},
      {"key-test", R"({"model":"fast"})", R"({"ok":false,"model":"fast","error":"no_key"})"},
      {"key-set", R"({"provider":"openai","key":"has space"})",
       R"({"ok":false,"error":"bad_request","detail":"\"key\" must be 1 to 512 printable characters without spaces"})"},
      {"key-set", R"({"provider":"","key":"sk-abc"})",
       R"({"ok":false,"error":"bad_request","detail":"\"provider\" must be a name"})"},
      {"key-set", R"({"provider":"openai","key":"sk-live-0123456789abcdef"})", R"({"ok":true})"},
      {"key-status", "", R"({"ok":true,"has":true,"provider":"openai","masked":"\u2022\u2022\u2022\u2022cdef"})"},
      {"key-test", R"({"model":"fast"})", R"({"ok":true,"model":"fast","error":""})"},
      {"key-set", R"({"provider":"openai","key":"short"})", R"({"ok":true})"},
      {"key-status", "", R"({"ok":true,"has":true,"provider":"openai","masked":"\u2022\u2022\u2022\u2022"})"},
      {"key-set", R"({"provider":"openai","key":"sk-bad-key-000000"})", R"({"ok":true})"},
      {"key-test", "{}", R"({"ok":false,"model":"","error":"key"})"},
      {"key-set", R"({"provider":"openai","key":"sk-quota-00000000"})", R"({"ok":true})"},
      {"key-test", R"({"model":"big"})", R"({"ok":false,"model":"big","error":"quota"})"},
      {"key-clear", "", R"({"ok":true,"error":""})"},
      {"key-status", "", R"({"ok":true,"has":false,"provider":"","masked":""})"},
      {"speech-check", "", R"({"ok":true,"listen":[]})"},
      {"voices-status", "", R"({"ok":true,"installed":false,"available":false})"},
      {"voices-get", "", R"({"ok":false,"error":"offline"})"},
      {"preview", R"({"device":"","voice":"","text":"Box this lap","lang":"en","style":""})",
       R"({"ok":false,"fallback":false,"engine":"","voice_error":"no_voice","error":"no_voice"})"},
  };
  test::TempDir dir;
  // The app folder is not created here, so the first step also covers a folder that does not exist
  // yet.
  const fs::path app = dir.path() / "app";
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(std::to_string(i) + " " + steps[i].op);
    // Parsed values are compared, so member order is irrelevant, but an extra or absent member
    // fails the step.
    EXPECT_EQ(call(app, steps[i].op, steps[i].request), json::parse(steps[i].answer));
  }
}

TEST(ToolEngineer, WritesTheSwitchWhole_AndTheKeyForThisUserOnly) {
  test::TempDir dir;
  const fs::path app = dir.path() / "app";
  // Seeded with known content so that the end of the test can show that neither the switch nor the
  // key was written into the settings.
  test::write_text(app / "settings" / "settings.json", "{}");
  ASSERT_EQ(call(app, "flag-set", R"({"on":true})")["ok"], true);
  const json flag = json::parse(test::read_text(app / "engineer" / "flag.json"));
  EXPECT_EQ(flag["on"], true);
  EXPECT_EQ(flag["wanted"], true);
  // With the final file in place, no temporary file may remain beside it.
  EXPECT_FALSE(fs::exists(app / "engineer" / "flag.json.tmp"));

  // A leftover temporary file open to everyone does not lend its mode to the key.
  test::write_text(app / "engineer" / "cloud-key.json.tmp", "old");
  // The mode is widened to 0777 explicitly, because the process umask would normally have removed
  // some of those bits when the file was created.
  fs::permissions(app / "engineer" / "cloud-key.json.tmp", fs::perms::all);
  const std::string key = "sk-live-0123456789abcdef";
  ASSERT_EQ(call(app, "key-set", R"({"provider":"openai","key":")" + key + R"("})")["ok"], true);
  struct stat st {};
  ASSERT_EQ(::stat((app / "engineer" / "cloud-key.json").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::read_text(app / "settings" / "settings.json"), "{}");
  // The search uses the middle of the key, because the masked answer may rightly show its last
  // four characters.
  EXPECT_EQ(call(app, "key-status", "").dump().find("0123456789"), std::string::npos);
}
