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

// The emoji faces are named in the font stack (the one-process engine cannot resolve
// `local()` faces): a red circle drawn with the pages' font comes out red, not as a
// grey outline or a missing-glyph box.
pageTest.test('an emoji is drawn in colour with the pages\' font', function (t) {
  return linkThemeCss().then(function () {
    var stack = getComputedStyle(document.documentElement).getPropertyValue('--ombrik-font').trim();
    t.assert(stack.indexOf('Noto Color Emoji') > 0, 'the stack names the emoji face: ' + stack);
    return document.fonts.load('32px ' + stack, '\u{1F534}').then(function () { return stack; });
  }).then(function (stack) {
    var c = document.createElement('canvas');
    c.width = 48;
    c.height = 48;
    var g = c.getContext('2d');
    g.font = '32px ' + stack;
    g.textBaseline = 'middle';
    g.fillStyle = '#808080';
    // A red circle, and a smiley that a text font in the stack also draws (in grey).
    [['\u{1F534}', function (r, gr, b) { return r > 160 && gr < 90 && b < 90; }],
      ['\u{1F600}', function (r, gr, b) { return r > 180 && gr > 120 && b < 90; }]].forEach(function (c) {
      g.clearRect(0, 0, 48, 48);
      g.fillText(c[0], 4, 24);
      var px = g.getImageData(0, 0, 48, 48).data;
      var hits = 0;
      for (var i = 0; i < px.length; i += 4) if (px[i + 3] > 200 && c[1](px[i], px[i + 1], px[i + 2])) hits++;
      t.assert(hits > 100, c[0] + ' in colour: ' + hits + ' pixels');
    });
    // Digits stay Inter's: the emoji face has digit glyphs of its own (for keycaps).
    g.font = '32px ' + stack;
    var w = g.measureText('0123456789').width;
    g.font = '32px "Ombrik Sans"';
    t.equal(g.measureText('0123456789').width, w, 'digits drawn with Inter');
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
    // A page re-reads its theme every few seconds: the same colours again touch nothing.
    var seen = new MutationObserver(function () {});
    seen.observe(document.documentElement, { attributes: true, attributeFilter: ['style'] });
    OmbrikTheme.apply(document, 1.5, colors);
    t.equal(seen.takeRecords().length, 0, 'an unchanged theme writes no variable');
    seen.disconnect();
    OmbrikTheme.apply(document, 1, {});
    t.equal(getComputedStyle(probe).fontSize, '13px');
    probe.remove();
  });
});

// A panel's colours go through setVars on every draw: the engine reads its background
// gradient back in its own number form, and an equal write still restyles the panel.
pageTest.test('a panel\'s unchanged colours leave its style untouched', function (t) {
  var panel = document.body.appendChild(document.createElement('div'));
  var colors = OmbrikTokens.resolve({});
  var numbers = function (v) { return v.replace(/\s/g, '').replace(/\d*\.\d+/g, function (n) { return String(parseFloat(n)); }); };
  var seen = new MutationObserver(function () {});
  seen.observe(panel, { attributes: true, attributeFilter: ['style'] });
  [[60, 'the first draw', true], [60, 'the same colours again', false], [45, 'another opacity', true],
    [45, 'the same again', false]].forEach(function (c) {
    var vars = OmbrikTheme.panelVars(colors, c[0], 'x');
    OmbrikTheme.setVars(panel, vars);
    t.equal(seen.takeRecords().length > 0, c[2], c[1]);
    t.equal(numbers(panel.style.getPropertyValue('--x-panel-bg')), numbers(vars['--x-panel-bg']), c[1] + ': its background');
  });
  seen.disconnect();
  panel.remove();
});
