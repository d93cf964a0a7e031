// Translation in a real overlay window's page with a catalogue of the finished size
// (4,222 keys, 121 of them patterns): switching the page to Spanish (reading the
// catalogue text, building the dictionary, translating the page) and `t` on texts it
// has seen and on new ones.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <memory>
#include <string>

#include "page_world.h"

namespace {


// The page side: a generated catalogue as JSON text, 300 lines of page text, and the
// timed runs. Keys are made of words as the real ones are: single words, phrases and
// patterns with one to three places.
const char* const kSetup = R"JS(
window.bench = (function () {
  var WORDS = ['Lap', 'Fuel', 'Pit', 'Gap', 'Tyre', 'Delta', 'Driver', 'Class', 'Sector', 'Stint', 'Track', 'Speed'];
  var cat = {};
  var n = 0;
  function w(i) { return WORDS[i % WORDS.length] + String.fromCharCode(97 + (i % 26)) + String.fromCharCode(97 + ((i / 26 | 0) % 26)); }
  for (var i = 0; n < 4222 - 121; i++) {
    var key = i % 3 === 0 ? w(i) + (i > 3000 ? w(i / 7 | 0).toLowerCase() : '')
      : (i % 3 === 1 ? 'Show ' + w(i) + ' in the ' + w(i / 3 | 0) : 'The ' + w(i) + ' of your ' + w(i / 5 | 0) + ' overlay');
    if (!Object.prototype.hasOwnProperty.call(cat, key)) n++;
    cat[key] = key.split('').reverse().join('');
  }
  for (var p = 0; p < 121; p++) {
    var holes = 1 + (p % 3);
    var k = 'Pattern ' + w(p) + ' {}' + (holes > 1 ? ' of {}' : '') + (holes > 2 ? ' at {}' : '');
    cat[k] = 'Patrón ' + w(p) + ' {}' + (holes > 1 ? ' de {}' : '') + (holes > 2 ? ' en {}' : '');
  }
  var text = JSON.stringify(cat);
  var keys = Object.keys(cat).filter(function (x) { return x.indexOf('{}') < 0; });
  var box = document.createElement('div');
  for (var r = 0; r < 300; r++) {
    var s = document.createElement('span');
    s.textContent = r % 2 ? keys[r * 7] : 'Lap ' + r + ' by Juan';
    s.title = keys[r * 11];
    box.appendChild(s);
  }
  document.body.appendChild(box);
  var env = { window: window, document: document, location: { search: '?lang=en', protocol: 'ombrik:' } };
  var seen = [];
  for (var q = 0; q < 1000; q++) seen.push(q % 4 === 0 ? 'Pattern ' + w(q % 121) + ' ' + q : (q % 4 === 1 ? keys[q] : keys[q] + ' ' + q));
  var fresh = 0;
  var i18n = null;
  return {
    keys: Object.keys(cat).length,
    patterns: Object.keys(cat).length - keys.length,
    // Reading the catalogue text and switching the page to Spanish, then back.
    setLang: function () {
      var one = OmbrikI18n.create();
      one.start(env);
      var t0 = performance.now();
      one.setDict(JSON.parse(text));
      return one.setLang('es').then(function () {
        var ms = performance.now() - t0;
        if (box.firstChild.nextSibling.textContent === keys[7]) throw new Error('the page was not translated');
        return one.setLang('en').then(function () { return ms; });
      });
    },
    ready: function () {
      i18n = OmbrikI18n.create();
      i18n.setDict(JSON.parse(text));
      return i18n.setLang('es').then(function () { seen.forEach(i18n.t); return true; });
    },
    cached: function (count) {
      var t0 = performance.now();
      for (var c = 0; c < count; c++) i18n.t(seen[c % seen.length]);
      return performance.now() - t0;
    },
    // New texts of one kind: a key with a number, a pattern, or a text that matches nothing.
    uncached: function (kind, count) {
      var list = [];
      for (var c = 0; c < count; c++) {
        fresh++;
        list.push(kind === 'word' ? keys[fresh % keys.length] + ' ' + fresh
          : (kind === 'pattern' ? 'Pattern ' + w(fresh % 121) + ' ' + fresh + ' of ' + c + ' at ' + fresh
            : 'Nothing here for car ' + fresh + ' of Juan'));
      }
      var t0 = performance.now();
      for (var d = 0; d < count; d++) i18n.t(list[d]);
      return performance.now() - t0;
    }
  };
})();
true
)JS";

// One page for all the benchmarks here, opened on the first call. They share its translator and
// its counter for new texts, so a benchmark run later starts with a translator that has already
// seen the earlier ones' texts.
bench::PageWorld& world() {
  static bench::PageWorld* w = [] {
    // `bench.ready()` does more than answer: it creates the translator that `cached` and
    // `uncached` use, switches it to Spanish and passes the 1,000 `seen` texts through `t` once.
    // Without it those two would call into null. A second call is harmless, as it builds a new
    // translator from the same text.
    auto* w = bench::kept_page_world({"runtime/i18n.js"}, kSetup, "bench.ready()", std::chrono::seconds(60));
    // A check on the generated catalogue. The script counts distinct keys up to 4,101 and adds 121
    // patterns, so the line should read [4222,121]; other numbers mean the generator was changed.
    // The page is asked only when it came up.
    const auto sizes = w->ok ? w->page->page().eval("[bench.keys, bench.patterns]") : std::nullopt;
    if (sizes) std::fprintf(stderr, "catalogue: %s keys, patterns\n", sizes->dump().c_str());
    return w;
  }();
  return *w;
}

// Runs `expr` (an expression giving milliseconds for `per` operations) per iteration.
void timed(benchmark::State& state, const std::string& expr, int per) {
  // The first benchmark to get here pays for opening the page, but outside the timed loop.
  bench::PageWorld& w = world();
  if (!w.ok) {
    state.SkipWithError("no overlay window with the catalogue");
    return;
  }
  // The page keeps the time itself with `performance.now`, so the trip there and back is not part
  // of it.
  for (auto _ : state) {
    const auto ms = w.page->page().eval(expr, std::chrono::minutes(1));
    // The expression must end in a number; for `bench.setLang()` that is the value its promise
    // resolves to. Anything else stops the run with an error, so no made-up time gets into the
    // average.
    if (!ms || !ms->is_number()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    // Seconds per operation: 20,000 calls taking 10 ms give 0.5 microseconds each.
    state.SetIterationTime(ms->get<double>() / 1000.0 / per);
  }
}

// One call is one whole switch, hence 1. The clock covers parsing the catalogue, `setDict` and the
// change to Spanish. The way back to English is awaited but not timed, and it is needed: the next
// iteration has to find English texts on the page. The script also throws if a sample text stayed
// the same.
void BM_SetLangSpanish(benchmark::State& state) { timed(state, "bench.setLang()", 1); }
// 20,000 calls go round the 1,000 `seen` texts 20 times. A single lookup is too short for the
// page's clock, so only a large batch gives a usable figure.
void BM_TCached(benchmark::State& state) { timed(state, "bench.cached(20000)", 20000); }
// The 500 texts are put together before the clock starts, so only `t` is timed. The number in each
// comes from a counter that keeps rising from call to call and is shared by the three kinds.
void BM_TNewWord(benchmark::State& state) { timed(state, "bench.uncached('word', 500)", 500); }
void BM_TNewPattern(benchmark::State& state) { timed(state, "bench.uncached('pattern', 500)", 500); }
// The script knows 'word' and 'pattern'; any other kind, such as 'none' here, takes the branch
// whose texts match nothing.
void BM_TNewNoMatch(benchmark::State& state) { timed(state, "bench.uncached('none', 500)", 500); }

// Milliseconds here, since a switch goes through the whole catalogue and page, and microseconds
// below for single calls of `t`.
BENCHMARK(BM_SetLangSpanish)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TCached)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_TNewWord)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_TNewPattern)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_TNewNoMatch)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
