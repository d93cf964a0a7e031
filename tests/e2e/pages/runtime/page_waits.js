// The page tests' own waits on load events: one whose event never comes fails with what
// it waited for once its limit passes, and one that settles passes its outcome on.

pageTest.test('a wait on an event that never comes fails naming it; a settled one passes its outcome on', function (t) {
  var never = new Promise(function () {});
  var cases = [
    ['never settles', never, 'rejected: the sheet did not load within 50 ms'],
    ['resolves', Promise.resolve(3), 'resolved: 3'],
    ['rejects', Promise.reject(new Error('could not be loaded')), 'rejected: could not be loaded'],
  ];
  return Promise.all(cases.map(function (c) {
    return t.within(c[1], 50, 'the sheet did not load').then(function (v) { return 'resolved: ' + v; },
      function (e) { return 'rejected: ' + e.message; });
  })).then(function (got) {
    cases.forEach(function (c, i) { t.equal(got[i], c[2], c[0]); });
  });
});
