// The command table's argument checks and answers, as the page bridge applies them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "overlay/overlay_commands.h"
#include "shell/shell_commands.h"
#include "shell_fixture.h"
#include "webview/commands.h"

using webview::ArgKind;
using webview::CommandTable;

namespace {

// Builds a small table whose handlers count their calls in the caller's integer. The handlers keep
// the pointer, so that integer must outlive the table.
CommandTable sample_table(int* runs) {
  CommandTable t;
  // Has one argument of each kind and returns them untouched, so the answer shows exactly what the
  // handler received. A trailing `true` marks an argument as optional. "inset" has none, yet may
  // be absent because its kind accepts null.
  t.add({"echo",
         {{"name", ArgKind::text}, {"n", ArgKind::integer}, {"on", ArgKind::boolean, true}, {"inset", ArgKind::array_or_null},
          {"b", ArgKind::bytes, true}},
         [runs](const nlohmann::json& args) -> Result<nlohmann::json> {
           ++*runs;
           return args;
         }});
  // Reports failure by returning an error, whose text must reach the page unchanged.
  t.add({"fails", {}, [runs](const nlohmann::json&) -> Result<nlohmann::json> {
           ++*runs;
           return make_error("disk full");
         }});
  // Reports failure by throwing. The dispatcher has to catch it and put the command's name in
  // front of the message, as in "Command throws failed: boom".
  t.add({"throws", {}, [runs](const nlohmann::json&) -> Result<nlohmann::json> {
           ++*runs;
           throw std::runtime_error("boom");
         }});
  return t;
}

}  // namespace

// Runs each command text through the dispatcher and compares the complete envelope, then the
// number of handler calls. The count proves that a bad argument was stopped before the handler and
// not merely reported afterwards.
TEST(CommandTable, ChecksArgumentsBeforeTheHandlerRuns) {
  // One call as the page would make it. `args` is raw text, so broken JSON and empty input can be
  // tested too; `runs` is 0 when the check must refuse and 1 when the handler is reached.
  struct Case {
    const char* command;
    const char* args;
    const char* answer;  // the envelope the page gets
    int runs;
  };
  // Envelopes are compared as text, so the keys must be in alphabetical order, "error" before
  // "ok". Values pass through unconverted: 4.0 is accepted as an integer and still comes back as
  // 4.0. A command without arguments accepts empty text, "null" and "{}" alike. The byte messages
  // need the `R"x(` delimiter because they contain a closing bracket followed by a quote, which
  // would end a plain raw string.
  const Case cases[] = {
      {"nope", "{}", R"({"error":"Command nope not found","ok":false})", 0},
      {"echo", R"({"n":1})",
       R"({"error":"invalid args `name` for command `echo`: command echo missing required key name","ok":false})", 0},
      {"echo", R"({"name":"a","n":"1"})",
       R"({"error":"invalid args `n` for command `echo`: invalid type: string, expected an integer","ok":false})", 0},
      {"echo", R"({"name":"a","n":1.5})",
       R"({"error":"invalid args `n` for command `echo`: invalid type: floating point, expected an integer","ok":false})", 0},
      // A float is an integer only inside the int64 range the handlers read it in.
      {"echo", R"({"name":"a","n":1e20})",
       R"({"error":"invalid args `n` for command `echo`: invalid type: floating point, expected an integer","ok":false})", 0},
      {"echo", R"({"name":"a","n":-9.3e18})",
       R"({"error":"invalid args `n` for command `echo`: invalid type: floating point, expected an integer","ok":false})", 0},
      {"echo", R"({"name":"a","n":9223372036854775808})",
       R"({"error":"invalid args `n` for command `echo`: invalid type: integer out of range, expected an integer","ok":false})", 0},
      {"echo", R"({"name":"a","n":9223372036854775807})",
       R"({"ok":true,"value":{"n":9223372036854775807,"name":"a"}})", 1},
      {"echo", R"({"name":"a","n":4.0})", R"({"ok":true,"value":{"n":4.0,"name":"a"}})", 1},
      // -2^63 as a float is also what -2^63 - 1 rounds to, so it cannot be told from a
      // value out of range; the lowest integer itself is written without a fraction.
      {"echo", R"({"name":"a","n":-9.223372036854775808e18})",
       R"({"error":"invalid args `n` for command `echo`: invalid type: floating point, expected an integer","ok":false})", 0},
      {"echo", R"({"name":"a","n":-9223372036854775808})",
       R"({"ok":true,"value":{"n":-9223372036854775808,"name":"a"}})", 1},
      {"echo", R"({"name":"a","n":2,"on":"yes"})",
       R"({"error":"invalid args `on` for command `echo`: invalid type: string, expected a boolean","ok":false})", 0},
      {"echo", R"({"name":"a","n":2,"inset":{}})",
       R"({"error":"invalid args `inset` for command `echo`: invalid type: object, expected an array or null","ok":false})", 0},
      {"echo", "[1]", R"({"error":"invalid args for command `echo`: expected an object, found array","ok":false})", 0},
      {"echo", "{", R"({"error":"invalid args for command `echo`: not valid JSON","ok":false})", 0},
      // Optional members may be absent or null; extra members are ignored.
      {"echo", R"({"name":"a","n":2,"on":null,"inset":null,"x":1})",
       R"({"ok":true,"value":{"inset":null,"n":2,"name":"a","on":null,"x":1}})", 1},
      {"echo", R"({"name":"","n":-3,"on":true,"inset":[1,2]})",
       R"({"ok":true,"value":{"inset":[1,2],"n":-3,"name":"","on":true}})", 1},
      // A file's bytes: integers 0..255 only, the whole array checked.
      {"echo", R"({"name":"a","n":1,"b":[0,80,75,255]})", R"({"ok":true,"value":{"b":[0,80,75,255],"n":1,"name":"a"}})", 1},
      {"echo", R"({"name":"a","n":1,"b":[]})", R"({"ok":true,"value":{"b":[],"n":1,"name":"a"}})", 1},
      {"echo", R"({"name":"a","n":1,"b":[80,256]})",
       R"x({"error":"invalid args `b` for command `echo`: invalid type: array, expected an array of bytes (integers 0..255)","ok":false})x", 0},
      {"echo", R"({"name":"a","n":1,"b":[80,-1]})",
       R"x({"error":"invalid args `b` for command `echo`: invalid type: array, expected an array of bytes (integers 0..255)","ok":false})x", 0},
      {"echo", R"({"name":"a","n":1,"b":[80,7.5]})",
       R"x({"error":"invalid args `b` for command `echo`: invalid type: array, expected an array of bytes (integers 0..255)","ok":false})x", 0},
      {"echo", R"({"name":"a","n":1,"b":"PK"})",
       R"x({"error":"invalid args `b` for command `echo`: invalid type: string, expected an array of bytes (integers 0..255)","ok":false})x", 0},
      {"fails", "", R"({"error":"disk full","ok":false})", 1},
      {"fails", "null", R"({"error":"disk full","ok":false})", 1},
      {"throws", "{}", R"({"error":"Command throws failed: boom","ok":false})", 1},
  };
  for (const Case& c : cases) {
    // Counter and table are new for each case, so the count belongs to one dispatch alone.
    int runs = 0;
    const CommandTable table = sample_table(&runs);
    EXPECT_EQ(webview::answer_envelope(webview::dispatch_command(table, c.command, c.args)), c.answer)
        << c.command << " " << c.args;
    EXPECT_EQ(runs, c.runs) << c.command << " " << c.args;
  }
}

// Checks that adding a taken name throws and also leaves the table as it was.
TEST(CommandTable, RefusesASecondCommandOfTheSameName) {
  int runs = 0;
  CommandTable table = sample_table(&runs);
  // The second "echo" takes no arguments and returns 0, so it would be easy to tell apart had it
  // replaced the first.
  EXPECT_THROW(table.add({"echo", {}, [](const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(0); }}),
               std::logic_error);
  // The first command stays, arguments and all.
  EXPECT_EQ(webview::answer_envelope(webview::dispatch_command(table, "echo", R"({"name":"a","n":1})")),
            R"({"ok":true,"value":{"n":1,"name":"a"}})");
  // The original still requires "name", so empty arguments are refused. The replacement would have
  // accepted them.
  EXPECT_FALSE(webview::dispatch_command(table, "echo", "{}"));
  // Only the complete call reached the handler; the refused one must not add to the count.
  EXPECT_EQ(runs, 1);
}

// Every table the program serves is built with no name claimed twice.
TEST(CommandTable, TheProgramsTablesHaveNoNameTwice) {
  testutil::ShellFixture fx;
  // Building the table is the whole test, since adding a repeated name throws. The result is cast
  // to void because only the absence of an exception matters.
  EXPECT_NO_THROW((void)shell_invoke_router(fx.sh));
  // The overlay's table takes a log, so one is created in the fixture's own folder.
  const applog::Log log(fx.app() / "logs" / "overlay-test.log", 1 << 20, 1);
  EXPECT_NO_THROW((void)overlay_invoke_router(log, fx.app()));
}
