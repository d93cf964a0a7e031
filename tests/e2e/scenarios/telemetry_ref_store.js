// A reference lap stored from an overlay page through its own command table and read
// back across origins from the stand-in core, as the Telemetry overlay does.
function refUrl(t, path) { return 'http://127.0.0.1:' + t.params.port + '/ombrik/telemetry/' + path; }

function getJson(url) {
  return fetch(url, { cache: 'no-store' }).then(function (r) {
    if (!r.ok) throw new Error(url + ' answered ' + r.status);
    return r.json();
  });
}

pageTest.test('a lap saved by the page is listed and served back by the core', function (t) {
  var R = OmbrikTelemetryRef;
  var samples = [];
  for (var i = 0; i <= 400; i++) {
    var p = i / 400;
    var braking = p > 0.3 && p < 0.33;
    samples.push({ pct: p, speed: braking ? 120 : 200, throttle: braking ? 0 : 1, brake: braking ? 0.8 : 0,
      gear: 4, time: i * 0.2 });
  }
  var session = { track_id: 93, track_name: 'Spa', car_path: 'mx5 cup', car_name: 'Mazda MX-5', length_m: 4000 };
  var id = R.bestId(session);
  var ref = R.build(samples, { name: 'My best (lap 3)', source: 'ombrik', id: id, track: 'Spa', track_id: 93,
    car: 'Mazda MX-5', car_path: 'mx5 cup', length_m: 4000, created: 1 });
  t.assert(!ref.error, 'built: ' + ref.error);
  return OmbrikBridge.invoke('telemetry_ref_save', { id: id, json: JSON.stringify(ref) }).then(function (answer) {
    t.equal(answer, '{"ok":true}', 'the save');
    return getJson(refUrl(t, 'refs'));
  }).then(function (list) {
    t.equal(list.refs.length, 1, 'one listed');
    t.equal(list.refs[0].id, id, 'its id');
    var choice = R.choose(list.refs, session, {});
    t.equal(choice.id, id, 'chosen for the session');
    return getJson(refUrl(t, 'ref/' + encodeURIComponent(choice.id)));
  }).then(function (file) {
    var checked = R.check(file);
    t.assert(checked, 'the served file passes the check');
    t.equal(checked.data.speed.length, R.N, 'the whole grid');
    t.equal(R.corners(checked, 4000).length, 1, 'its corner');
    return OmbrikBridge.invoke('telemetry_ref_save', { id: '../escape', json: JSON.stringify(ref) });
  }).then(function (answer) {
    t.equal(answer, '{"error":"not a valid reference name","ok":false}', 'a name that leaves the folder');
  });
});

