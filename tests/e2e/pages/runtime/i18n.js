// modules: runtime/i18n.js
// Translation in an overlay window: the Spanish catalogue read from the program's own
// scheme, whole-text writes, new text, data-noi18n and the way back to English.
// Each case leaves the page in English.

var I18N_LOC = { search: '?lang=es', protocol: 'ombrik:' };

function box(html) {
  var d = document.createElement('div');
  d.innerHTML = html;
  document.body.appendChild(d);
  return d;
}

function toSpanish() {
  window.OmbrikI18n.start({ window: window, document: document, location: I18N_LOC });
  return window.OmbrikI18n.setLang('es');
}

pageTest.test('a Spanish catalogue that cannot be loaded leaves the page in English', function (t) {
  var d = box('<span>Memory</span>');
  var missing = window.OmbrikI18n.create();
  var env = { window: window, document: document, location: { search: '', protocol: 'file:' }, base: 'ombrik://localhost/nowhere/runtime/i18n.js' };
  missing.start(env);
  return missing.setLang('es').then(function (got) {
    t.equal(got, 'en');
    t.equal(d.textContent, 'Memory');
    t.equal(document.documentElement.getAttribute('lang'), 'en');
    env.base = 'ombrik://localhost/runtime/i18n.js';
    return missing.setLang('es');
  }).then(function (got) {
    t.equal(got, 'es', 'a later load succeeds');
    t.equal(d.textContent, 'Memoria');
    return missing.setLang('en');
  }).then(function () {
    t.equal(d.textContent, 'Memory');
    d.remove();
  });
});

pageTest.test('the catalogue is read beside the module from ombrik://', function (t) {
  return toSpanish().then(function (got) {
    t.equal(got, 'es');
    t.equal(window.OmbrikI18n.t('Performance'), 'Rendimiento');
    t.equal(document.documentElement.getAttribute('lang'), 'es');
    return window.OmbrikI18n.setLang('en');
  });
});

pageTest.test('whole-text writes are translated before they are measured', function (t) {
  var d = box('<span id="w1"></span> <span id="w2"></span> <span id="same">Memoria</span>');
  var a = d.querySelector('#w1');
  var b = d.querySelector('#w2');
  return toSpanish().then(function () {
    a.textContent = 'Memory';
    t.equal(a.textContent, 'Memoria', 'textContent');
    t.equal(a.offsetWidth, d.querySelector('#same').offsetWidth, 'measured as shown');
    b.innerText = '3 restarts';
    t.equal(b.textContent, '3 reinicios', 'innerText');
    a.textContent = 'Lap by Juan';
    t.equal(a.textContent, 'Lap by Juan', 'a text with a name stays English');
    return window.OmbrikI18n.setLang('en');
  }).then(function () {
    t.equal(b.textContent, '3 restarts');
    d.remove();
  });
});

pageTest.test('new text and attributes are translated as they come', function (t) {
  var d = box('');
  return toSpanish().then(function () {
    var s = document.createElement('span');
    s.appendChild(document.createTextNode('Performance'));
    s.setAttribute('title', 'Memory');
    d.appendChild(s);
    return t.waitFor(function () { return s.textContent === 'Rendimiento' && s.title === 'Memoria'; }, 5000, 'the added span in Spanish');
  }).then(function () {
    var node = d.firstChild.firstChild;
    node.data = 'Memory';
    return t.waitFor(function () { return node.data === 'Memoria'; }, 5000, 'the changed text in Spanish');
  }).then(function () {
    return window.OmbrikI18n.setLang('en');
  }).then(function () {
    t.equal(d.firstChild.textContent, 'Memory');
    t.equal(d.firstChild.title, 'Memory');
    d.remove();
  });
});

pageTest.test('nothing inside data-noi18n is translated; gaining it gives the English back', function (t) {
  var d = box('<div data-noi18n><b>Memory</b></div><p>Performance</p><i>Memory</i>');
  var kept = d.querySelector('b');
  var other = d.querySelector('p');
  var later = d.querySelector('i');
  return toSpanish().then(function () {
    t.equal(kept.textContent, 'Memory', 'at the switch');
    t.equal(other.textContent, 'Rendimiento');
    kept.textContent = 'Performance';
    t.equal(kept.textContent, 'Performance', 'a write inside it');
    kept.appendChild(document.createTextNode(' Memory'));
    other.appendChild(document.createTextNode(' Memory'));
    return t.waitFor(function () { return other.textContent === 'Rendimiento Memoria'; }, 5000, 'the sibling in Spanish');
  }).then(function () {
    t.equal(kept.textContent, 'Performance Memory', 'added inside it');
    t.equal(later.textContent, 'Memoria');
    later.setAttribute('data-noi18n', '');
    return t.waitFor(function () { return later.textContent === 'Memory'; }, 5000, 'English back');
  }).then(function () {
    return window.OmbrikI18n.setLang('en');
  }).then(function () { d.remove(); });
});

pageTest.test('switching back restores the English the page wrote', function (t) {
  var d = box('<span>Memory</span> <span>Performance</span> <input placeholder="Memory"> <textarea>Memory</textarea>');
  var spans = d.querySelectorAll('span');
  var input = d.querySelector('input');
  return toSpanish().then(function () {
    t.equal(spans[0].textContent, 'Memoria');
    t.equal(input.placeholder, 'Memoria');
    t.equal(d.querySelector('textarea').value, 'Memory', 'textarea left alone');
    spans[1].firstChild.data = 'Lap by Juan';
    return t.waitFor(function () { return spans[1].textContent === 'Lap by Juan'; }, 5000, 'the page text');
  }).then(function () {
    return window.OmbrikI18n.setLang('en');
  }).then(function () {
    t.equal(spans[0].textContent, 'Memory');
    t.equal(spans[1].textContent, 'Lap by Juan', 'the later write stays');
    t.equal(input.placeholder, 'Memory');
    t.equal(document.documentElement.getAttribute('lang'), 'en');
    spans[0].textContent = 'Memory';
    t.equal(spans[0].textContent, 'Memory', 'nothing runs in English');
    d.remove();
  });
});

pageTest.test('a place context picks its short form', function (t) {
  var i = window.OmbrikI18n.create();
  i.setDict({ Ahead: 'Adelante', 'battle|Ahead': 'Adel.' });
  var d = box('<span data-i18n-ctx="battle">Ahead</span> <span>Ahead</span>');
  return i.setLang('es').then(function () {
    i.apply(d);
    t.equal(d.textContent, 'Adel. Adelante');
    d.remove();
  });
});
