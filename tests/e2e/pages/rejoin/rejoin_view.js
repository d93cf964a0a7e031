// modules: runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_logic.js rejoin/rejoin_features.js rejoin/rejoin_demo.js rejoin/rejoin_logic.js rejoin/rejoin_render.js rejoin/rejoin_session.js runtime/tone_shared.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js rejoin/rejoin_view.js
// Track Rejoin's page in an overlay window, against a fake bridge and a feed the test
// drives: the driver off the track with a car arriving shows Yield with the lit cells and
// the safe mark, one tone, and the `rejoin_me` notes at most ten a second.

function frame(t, behindS) {
  return {
    type: 'frame', t: t, player_idx: 0, player_mode: 'in_car', track_length_m: 4000, speed_ms: 10,
    player_track_surface: 0, yaw_north_rad: 0,
    session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race', state: 'green' },
    cars: [
      { idx: 0, lap_dist_pct: 0.5, pit_status: 'track', is_off_track: true, est_lap_s: 100, est_time_s: 50, class_id: 1 },
      { idx: 4, lap_dist_pct: 0.5 - behindS / 100, pit_status: 'track', est_lap_s: 100, est_time_s: 50 - behindS, class_id: 1,
        number: '44', class_position: 3, class_color: '#FF5A36' }
    ]
  };
}

pageTest.test('off the track with a car 1.6 s behind: Yield, the lit cells, the safe mark, one tone and capped notes', function (t) {
  // The page's clock and its redraw cap run on a clock the test moves: sixty frames a
  // second of it.
  var clock = pageTest.heldClock();
  var host = pageTest.overlayHost('4px 8px');
  var bridge = pageTest.overlayShell('rejoin', { features: { sound: true } }, {
    settings_stamp: function () { return 1; }
  });
  var WS = pageTest.feedSockets();
  var tones = [];
  var page = RejoinView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: host.wrap, panel: host.panel,
    now: clock.now, pause: clock.pause, tone: function (hz) { tones.push(hz); } });
  var n = 0;
  function next() {
    n += 1;
    clock.advance(1000 / 60);
    WS.send(frame(100 + n / 60, 1.6));
  }
  var began;
  return pageTest.styles(['runtime/theme.css', 'rejoin/rejoin.css', 'runtime/small_page.css']).then(function () {
    return t.waitFor(function () { return page.state().ready; }, 10000, 'the settings');
  }).then(function () {
    began = clock.t;
    while (n < 600 && !host.panel.querySelector('.rj.rj-yield')) next();
    var strip = host.panel.querySelector('.rj');
    t.assert(!!host.panel.querySelector('.rj.rj-yield'), 'Yield');
    t.equal(strip.querySelector('.rj-word').textContent, 'Yield');
    t.equal(strip.querySelector('.rj-text').textContent, 'in 1.6 s');
    t.equal([strip.querySelector('.rj-badge').textContent, strip.querySelector('.rj-place').textContent], ['44', 'P3']);
    // 1.6 s of an 8 s window: 0.8 full, 8 of 10 cells a side, the leading one the eighth.
    t.equal([strip.querySelectorAll('.rj-left .rj-lit').length, strip.querySelectorAll('.rj-right .rj-lit').length], [8, 8]);
    t.equal(strip.querySelectorAll('.rj-left .rj-cell')[7].className, 'rj-cell rj-lit rj-lead');
    t.equal(strip.querySelector('.rj-left .rj-safe').style.getPropertyValue('--rj-safe-k'), '5');
    t.equal(strip.querySelector('.rj-safe-label').textContent, '4 s');
    t.equal(tones, [880], 'one tone as Yield starts');
    // Sixty frames a second for a second and a half: the notes stay at ten a second.
    var until = clock.t + 1500;
    while (clock.t < until) next();
    var notes = bridge.notes('rejoin_me ');
    var span = (clock.t - began) / 1000;
    t.assert(notes.length >= 3 && notes.length <= Math.ceil(span * 10) + 3, notes.length + ' notes in ' + span + ' s');
    t.assert(/ surface=0 off=true .* full=true .* on=true cause=full_off mode=yield$/.test(notes[notes.length - 1]), notes.pop());
    t.equal(tones, [880], 'still one tone');
    return t.waitFor(function () { return bridge.named('overlay_report').length > 0; }, 5000, 'a report');
  }).then(function () {
    var report = bridge.named('overlay_report').pop().args.notice;
    t.equal(report, 'rejoin_yield Yield in 1.6 s |lit=8');
    page.stop();
    host.wrap.remove();
  }, function (e) {
    page.stop();
    host.wrap.remove();
    throw e;
  });
});
