// The Multi Chat's page code in a real overlay window (software rendering under Xvfb):
// a message comes in (merged into 200 kept), the view is worked out and its 40 lines,
// header and gift cards drawn and laid out. Target under 4 ms; median and 95th
// percentile, with the medians of the build and of the draw alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page_world.h"
#include "table_frames.h"

namespace {

// The 200 merges before the first timed run fill the history, so each sample merges into a full
// list. In each batch `seq + 1` is evaluated before message() raises seq, so the batch and its
// message carry the same number. A gift needs seq % 3 == 2 and seq % 10 == 0, as at 20, 50 and 80.
// Adding 16777216 to the colour and cutting the first digit keeps its leading zeros. The CSS
// variables are set in the first sample only, and getBoundingClientRect forces the layout to
// happen before t2 is taken.
const char* const kSetup = R"JS(
window.bench = (function () {
  var panel = pageBench.panel();
  var PLATFORMS = ['twitch', 'youtube', 'tiktok'];
  var section = { twitch: { handle: 'ombrik' }, youtube: { handle: 'OmbrikTV' }, tiktok: { handle: 'ombrik.live' },
    lines: 40, features: { events: true, gift_fx: true } };
  var theme = {};
  var status = { twitch: { state: 'connected', viewers: 1234 }, youtube: { state: 'connected', viewers: 87 },
    tiktok: { state: 'offline', viewers: null } };
  var seq = 0;
  var now = 1700000000000;
  // Every platform in turn, with an emote now and then and a TikTok gift every tenth.
  function message() {
    seq += 1;
    var p = PLATFORMS[seq % 3];
    var m = { seq: seq, id: 'b' + seq, platform: p, user: 'Viewer_' + (seq % 97), color: '#' + ((seq * 2654435) % 16777215 + 16777216).toString(16).slice(1),
      kind: 'chat', text: 'message number ' + seq + ' about the race', badges: seq % 11 === 0 ? ['moderator'] : [],
      ts: Math.floor(now / 1000), amount: '',
      parts: [{ t: 'text', v: 'message number ' + seq + ' about the race ' }] };
    if (p === 'twitch' && seq % 4 === 0) m.parts.push({ t: 'emote', url: 'https://static-cdn.jtvnw.net/emoticons/v2/25/default/dark/1.0', alt: 'Kappa' });
    if (p === 'tiktok' && seq % 10 === 0) {
      m.kind = 'gift';
      m.gift = { name: 'Rose', count: 5, diamonds: 1, image: '' };
    }
    return m;
  }
  var state = ChatLogic.merge(undefined, { seq: 0, messages: [], status: status }, now);
  var memory = ChatLogic.giftMemory();
  for (var i = 0; i < 200; i++) state = ChatLogic.merge(state, { seq: seq + 1, messages: [message()], status: status }, now);
  var looked = false;
  function run(count) {
    return pageBench.split(count, function () {
      now += 100;
      var t0 = performance.now();
      state = ChatLogic.merge(state, { seq: seq + 1, messages: [message()], status: status }, now);
      var r = ChatSession.build(section, theme, { chat: state, memory: memory, now: now, lang: 'en' });
      var t1 = performance.now();
      if (!looked) looked = ChatRender.setVars(panel, ChatRender.cssVars(r.colors, r.view)) || true;
      ChatRender.draw(document, panel, r.view, {});
      panel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }
  return { run: run, lines: function () { return panel.querySelectorAll('.ch-line').length; },
    kept: function () { return state.messages.length; } };
})(); true
)JS";

// The setup script calls ChatLogic as soon as it is evaluated, so these modules have to be loaded
// before it.
const std::vector<std::string> kModules = {
    "runtime/theme.js",        "runtime/registry_shared.js", "runtime/colors_shared.js", "runtime/cells_shared.js",
    "chat/chat_features.js",   "chat/chat_logic.js",         "chat/chat_demo.js",        "chat/chat_render.js",
    "chat/chat_session.js"};

// The static pointer is filled on the first call and reused after that, so the message numbers and
// the page's clock run on from one batch to the next. The last argument is an expression that
// holds once the preload has left exactly 200 messages.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup, "bench.kept() === 200");
  return *w;
}

// The 300 stands both in the script and in the count given to table_frames; change them together.
// The line count is read after the timing, and the counter is left out when the page gives no
// number.
void BM_ChatMessageIn40Lines(benchmark::State& state) {
  bench::table_frames(state, world(), "bench.run(300)", 300);
  if (world().ok) {
    const auto lines = world().page->page().eval("bench.lines()");
    if (lines && lines->is_number()) state.counters["lines_drawn"] = lines->get<double>();
  }
}
// With manual time the library reports what is set through SetIterationTime, not the wall time of
// the loop body.
BENCHMARK(BM_ChatMessageIn40Lines)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
