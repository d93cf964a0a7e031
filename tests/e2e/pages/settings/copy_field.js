// modules: settings/copy_field.js
// The address field with its Copy button in the engine we ship: what the button says
// after a copy that worked and one that did not, and the copy command fallback.

// Replaces the page's clipboard for one case; answers the addresses written to it.
function fakeClipboard(works) {
  var written = [];
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    get: function () {
      return { writeText: function (s) { written.push(s); return works ? Promise.resolve() : Promise.reject(new Error('denied')); } };
    }
  });
  return written;
}

function restoreClipboard() { delete navigator.clipboard; }

function mountField(url) {
  var f = window.OmbrikCopy.field(document, url, 'obs-test');
  document.body.appendChild(f.row);
  return f;
}

pageTest.test('Copy puts the current address on the clipboard, says Copied, then Copy again', function (t) {
  var written = fakeClipboard(true);
  var f = mountField('http://127.0.0.1:8775/chat.html');
  t.equal(f.input.readOnly, true);
  t.equal(document.getElementById('obs-test-copy'), f.button);
  t.equal(f.button.textContent, 'Copy');
  f.set('http://127.0.0.1:8776/chat.html?layout=vertical');
  f.button.click();
  return t.waitFor(function () { return f.button.textContent === 'Copied'; }, 5000, 'Copied').then(function () {
    t.equal(written, ['http://127.0.0.1:8776/chat.html?layout=vertical']);
    return t.waitFor(function () { return f.button.textContent === 'Copy'; }, 10000, 'Copy again');
  }).then(function () {
    restoreClipboard();
    f.row.remove();
  });
});

pageTest.test('a refused copy says Press Ctrl+C with the address selected', function (t) {
  fakeClipboard(false);
  var f = mountField('http://127.0.0.1:8775/tiktok.html');
  f.button.click();
  return t.waitFor(function () { return f.button.textContent === 'Press Ctrl+C'; }, 5000, 'Press Ctrl+C').then(function () {
    t.equal([f.input.selectionStart, f.input.selectionEnd], [0, f.input.value.length]);
    return t.waitFor(function () { return f.button.textContent === 'Copy'; }, 10000, 'Copy again');
  }).then(function () {
    restoreClipboard();
    f.row.remove();
  });
});

pageTest.test('without a clipboard the text is copied from a hidden text area', function (t) {
  var seen = [];
  var before = document.querySelectorAll('textarea').length;
  var doc = {
    body: document.body,
    createElement: function (tag) { return document.createElement(tag); },
    execCommand: function (cmd) {
      var area = document.activeElement;
      seen.push([cmd, area && area.tagName, area && area.value.slice(area.selectionStart, area.selectionEnd)]);
      return true;
    }
  };
  return window.OmbrikCopy.copy('http://127.0.0.1:8775/flag.html', { navigator: {}, document: doc }).then(function (ok) {
    t.equal(ok, true);
    t.equal(seen, [['copy', 'TEXTAREA', 'http://127.0.0.1:8775/flag.html']]);
    t.equal(document.querySelectorAll('textarea').length, before, 'the text area is gone');
    doc.execCommand = function () { throw new Error('not allowed'); };
    return window.OmbrikCopy.copy('x', { navigator: {}, document: doc });
  }).then(function (ok) {
    t.equal(ok, false, 'a copy command that fails is no copy');
  });
});
