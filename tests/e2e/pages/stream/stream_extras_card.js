// modules: stream/stream_extras.js
// The "Stream extras" card on a stand-in of the shared settings page: each row saves
// its key in the page's own section, cleaned as the page reads it.

function fakeApi(section) {
  var saved = [];
  var cur = section;
  return {
    saved: saved,
    document: document,
    cur: function () { return cur; },
    change: function (next) { cur = next; saved.push(next); },
    section: function (title) {
      var s = document.createElement('section');
      s.appendChild(document.createElement('h3')).textContent = title;
      return s;
    },
    toggle: function (on, fn) {
      var i = document.createElement('input');
      i.type = 'checkbox';
      i.checked = on;
      i.addEventListener('change', function () { fn(i.checked); });
      return i;
    }
  };
}

// [row, value entered (a switch is clicked), saved value]
var ROWS = [
  ['tm_smooth_v2', null, false],
  ['class_tint', null, false],
  ['class_tint_pct', '50', 40],
  ['standings_text_pct', '79.6', 80],
  ['standings_text_pct', '125', 125]
];

pageTest.test('each row of the card saves its key, cleaned, and keeps the rest of the section', function (t) {
  ROWS.forEach(function (r) {
    var api = fakeApi({ size_pct: 70, features: { visible: true } });
    var box = OmbrikStreamExtrasUI.card(api);
    document.body.appendChild(box);
    try {
      t.equal(box.querySelector('h3').textContent, 'Stream extras');
      var input = box.querySelector('#so-extras-' + r[0] + ' input');
      if (r[1] === null) input.click();
      else {
        input.value = r[1];
        input.dispatchEvent(new Event('change'));
      }
      t.equal(api.saved.length, 1, r[0]);
      var s = api.saved[0];
      t.equal([s[r[0]], s.size_pct, s.features.visible], [r[2], 70, true], r[0] + ' ' + r[1]);
      if (r[1] !== null) t.equal(input.value, String(r[2]), 'the field shows the saved value');
    } finally {
      box.remove();
    }
  });
});
