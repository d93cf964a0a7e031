// Logo files written to attack the page (params.svgs: make key -> the file's markup, each
// setting window.__ran_<key> if any of it runs), read through the shell's read_logo as a
// table page reads them. The test program counts the policy's refusals afterwards.

function drawnLogos(logos, keys) {
  var panel = document.createElement('div');
  document.body.appendChild(panel);
  var rows = keys.map(function (k, i) {
    return { kind: 'car', cells: { pos: String(i + 1), name: 'Driver ' + k, logo: k }, classColor: '#FF5500', logoKey: k };
  });
  OmbrikGrid.draw(document, panel, { columns: ['pos', 'logo', 'name'], rows: rows, showColumnNames: false, combine: {},
    styles: {}, now: 1000000 }, logos);
  return panel;
}

pageTest.test('a logo the shell hands out is drawn as a picture source and runs nothing', function (t) {
  var keys = Object.keys(t.params.svgs);
  var cache = OmbrikLogos.create(function (cmd, args) { return window.OmbrikBridge.invoke(cmd, args); });
  cache.map(keys);
  return cache.idle().then(function () {
    var logos = cache.map(keys);
    var panel = drawnLogos(logos, keys);
    Object.keys(logos).forEach(function (k) {
      t.assert(/^data:image\/svg\+xml;base64,/.test(logos[k]), k + ': ' + logos[k].slice(0, 40));
    });
    var shown = Array.prototype.map.call(panel.querySelectorAll('img'), function (img) { return img.getAttribute('src'); });
    t.equal(shown.sort(), Object.keys(logos).map(function (k) { return logos[k]; }).sort(), 'pictures');
    t.equal(panel.querySelectorAll('svg animate, svg a, svg[onload]').length, 0, 'logo markup in the page');
    return t.waitFor(function () {
      return Array.prototype.every.call(panel.querySelectorAll('img'), function (img) { return img.complete; });
    }, 10000, 'the pictures loaded');
  }).then(function () {
    keys.forEach(function (k) { t.equal(window['__ran_' + k], undefined, k + ' ran'); });
  });
});

// A page that put a logo's markup into its document would hand its handlers a chance to
// run: each handler is given its event and each link a click, and the policy refuses
// every one of them.
pageTest.test("a logo's markup put into the page runs nothing", function (t) {
  var keys = Object.keys(t.params.svgs);
  keys.forEach(function (k) {
    var box = document.createElement('div');
    box.innerHTML = t.params.svgs[k];
    document.body.appendChild(box);
    Array.prototype.forEach.call(box.querySelectorAll('*'), function (el) {
      Array.prototype.forEach.call(el.attributes, function (a) {
        if (/^on/.test(a.name)) el.dispatchEvent(new Event(a.name.slice(2)));
      });
      if (el.tagName.toLowerCase() === 'a') el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    });
  });
  return new Promise(function (resolve) { setTimeout(resolve, 0); }).then(function () {
    keys.forEach(function (k) { t.equal(window['__ran_' + k], undefined, k + ' ran'); });
  });
});
