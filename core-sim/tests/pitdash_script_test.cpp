// The Pit Dash's state in scripted mode: the script's state, the commands applied to
// it as the sim would (amounts in the state's units) and the job settling a second later.

#include <gtest/gtest.h>

#include <string>

#include "pitdash_script.h"
#include "script.h"

using core_sim::json;
using core_sim::ScriptedPitDash;

namespace {

// The moment a command is given; answers are asked for at offsets from it.
constexpr int64_t kT0 = 1'700'000'000'000;

// All four tyres start on, so that clearing them or switching one off is visible. The job starts
// idle, which lets a test see whether a command began one.
json state(int units, bool in_car) {
  return json::parse(R"({"units":)" + std::to_string(units) + R"(,"in_car":)" + (in_car ? "true" : "false") +
                     R"(,"controls":{"bb":54.5},"pit":{"refuel":false,"fuel_l":0,"tearoff":false,"fast_repair":false,
                        "compound":0,"tyres":{"LF":true,"RF":true,"LR":true,"RR":true}},
                        "job":{"state":"idle","applied":null,"why":""}})");
}

TEST(ScriptedPitDash, CommandsApplyInTheStatesUnitsAndTheJobSettlesASecondLater) {
  struct Case {
    const char* what;
    int units;
    bool in_car;
    const char* want;
    const char* pit_after;  // the fields of `pit` that changed (checked one by one)
    bool applied;
  };
  // Fuel is asked for in the state's units but kept as whole litres: 12.4 litres become 12, and 5
  // gallons are 18.9 litres, so 19. Naming one corner leaves the other three as they were.
  const Case cases[] = {
      {"litres", 1, true, R"({"refuel":true,"fuel":12.4})", R"({"refuel":true,"fuel_l":12.0})", true},
      {"gallons in whole litres", 0, true, R"({"refuel":true,"fuel":5})", R"({"refuel":true,"fuel_l":19.0})", true},
      {"one corner", 1, true, R"({"tyres":{"LF":false}})", R"({"tyres":{"LF":false,"RF":true,"LR":true,"RR":true}})", true},
      {"clear keeps the amount", 1, true, R"({"clear":true})",
       R"({"refuel":false,"fuel_l":0,"tyres":{"LF":false,"RF":false,"LR":false,"RR":false}})", true},
      {"out of the car nothing changes", 1, false, R"({"tearoff":true})", R"({"tearoff":false})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPitDash pd;
    ASSERT_TRUE(pd.set(state(c.units, c.in_car)).ok());
    // Out of the car the command is still accepted; only the settled job tells that it was not
    // applied.
    ASSERT_TRUE(pd.command(json::parse(c.want), kT0).ok());
    // One millisecond before the second is up the job is still being sent, with applied null
    // rather than false.
    const json sending = pd.answer(kT0 + 999);
    EXPECT_EQ(sending["job"], json::parse(R"({"state":"sending","applied":null,"why":""})"));
    const json after = pd.answer(kT0 + 1000);
    EXPECT_EQ(after["job"]["state"], "done");
    EXPECT_EQ(after["job"]["applied"], c.applied);
    const json want = json::parse(c.pit_after);
    // Only the listed keys are compared, but tyres is compared as a whole, so the case must name
    // all four corners.
    for (const auto& [k, v] : want.items()) EXPECT_EQ(after["pit"][k], v) << k;
    EXPECT_EQ(after["controls"]["bb"], 54.5);  // the rest of the state stays as scripted
  }
}

TEST(ScriptedPitDash, AMalformedWantChangesNothing) {
  // An empty object and an unknown key are refused too. In the last one the fuel is fine and the
  // compound is not, and neither may be applied.
  const char* wants[] = {R"({"refuel":true,"fuel":-1})", R"({"tyres":{"XX":true}})", R"({"launch":true})", R"([1])",
                         R"({})", R"({"refuel":"yes"})", R"({"fuel":5,"compound":"soft"})"};
  for (const char* w : wants) {
    SCOPED_TRACE(w);
    ScriptedPitDash pd;
    ASSERT_TRUE(pd.set(state(1, true)).ok());
    EXPECT_FALSE(pd.command(json::parse(w), kT0).ok());
    // Five seconds later the whole state is still the scripted one, job included, so no job was
    // started.
    EXPECT_EQ(pd.answer(kT0 + 5000), state(1, true));
  }
  ScriptedPitDash none;
  EXPECT_FALSE(none.command(json::parse(R"({"tearoff":true})"), kT0).ok()) << "nothing scripted yet";
}

TEST(ScriptedPitDash, AScriptLineSetsTheStateAndIsNeverSent) {
  const auto lines = core_sim::parse_script(
      "{\"type\":\"pitdash_state\",\"state\":{\"units\":0}}\n{\"type\":\"frame\",\"t\":1}\n");
  ASSERT_TRUE(lines.ok());
  // Must hold before the two lines are indexed below.
  ASSERT_EQ(lines->size(), 2u);
  // The state is kept as JSON text, so this compares strings; a line of another type leaves it
  // empty.
  EXPECT_EQ((*lines)[0].pitdash_state, R"({"units":0})");
  EXPECT_TRUE((*lines)[1].pitdash_state.empty());
  const auto bad = core_sim::parse_script("{\"type\":\"pitdash_state\",\"state\":[1]}");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "script line 1: a pitdash_state needs a state object");
}

}  // namespace
