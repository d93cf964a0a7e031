// modules: runtime/theme.js runtime/colors_shared.js
// The shared style sheet and theme in an overlay window: the fonts come from the
// program's own files (and the system's colour emoji font), sizes follow the text
// scale, and resolved colours land in the CSS variables.

function linkThemeCss() {
  var ready = document.querySelector('link[data-test-theme]');
  if (ready) return Promise.resolve();
  return new Promise(function (resolve, reject) {
    var l = document.createElement('link');
    l.rel = 'stylesheet';
    l.href = 'ombrik://localhost/runtime/theme.css';
    l.setAttribute('data-test-theme', '');
    l.onload = function () { resolve(); };
    l.onerror = function () { reject(new Error('theme.css could not be loaded')); };
    document.head.appendChild(l);
  });
}

pageTest.test('Inter is loaded from the fonts folder in its four weights', function (t) {
  return linkThemeCss().then(function () {
    return Promise.all([400, 600, 700, 800].map(function (w) {
      return document.fonts.load(w + ' 16px "Ombrik Sans"', 'Lap 1:23.456');
    }));
  }).then(function (lists) {
    lists.forEach(function (faces, i) {
      t.equal(faces.length, 1, 'one face for weight ' + [400, 600, 700, 800][i]);
      t.equal(faces[0].status, 'loaded');
    });
    t.assert(document.fonts.check('800 16px "Ombrik Sans"'), 'extra-bold usable');
  });
});

pageTest.test('emoji are drawn with the system colour emoji font', function (t) {
  return linkThemeCss().then(function () {
    return document.fonts.load('16px "Ombrik Emoji"', '\u{1F3C1}');
  }).then(function (faces) {
    t.equal(faces.length, 1, 'the emoji face matches a flag emoji');
    t.equal(faces[0].status, 'loaded', 'a local emoji font was found');
    return document.fonts.load('16px "Ombrik Emoji"', 'A');
  }).then(function (faces) {
    t.equal(faces.length, 0, 'letters are not emoji');
  });
});

pageTest.test('digits, sizes and colours', function (t) {
  var probe = document.createElement('span');
  probe.style.fontSize = 'var(--ombrik-size-row)';
  probe.textContent = '1:23.456';
  document.body.appendChild(probe);
  return linkThemeCss().then(function () {
    var cs = getComputedStyle(probe);
    t.assert(cs.fontVariantNumeric.indexOf('tabular-nums') >= 0, 'tabular digits: ' + cs.fontVariantNumeric);
    t.assert(cs.fontFamily.indexOf('Ombrik Sans') >= 0, 'family: ' + cs.fontFamily);
    var colors = OmbrikTokens.resolve({ active: 'neon' });
    t.equal(OmbrikTheme.apply(document, 1.5, colors), 1.5);
    t.equal(getComputedStyle(probe).fontSize, '19.5px');
    var root = getComputedStyle(document.documentElement);
    t.equal(root.getPropertyValue('--c-accent').trim(), '#FF2BD6');
    t.equal(root.getPropertyValue('--c-cls_1').trim(), colors.cls_1);
    t.equal(root.getPropertyValue('--c-flag-green').trim(), '#2BD46B');
    OmbrikTheme.apply(document, 1, {});
    t.equal(getComputedStyle(probe).fontSize, '13px');
    probe.remove();
  });
});
