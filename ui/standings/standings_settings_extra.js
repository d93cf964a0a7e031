// The Standings' own controls on its settings page: the "Cars shown" section (Show all
// cars, the window round your car in your class, the top cars of the other classes,
// one number per class when they are set separately) and its "Showing" line.
(function (root) {
  'use strict';

  var Features = root.StandingsFeatures || require('./standings_features.js');

  var LEADER_CHOICES = [['off', 'Off'], ['leader', 'Leader'], ['top3', 'Top 3']];
  var ALL_ON = '"Show all cars" is on: every car shows and the settings below are not used.';
  var LAST_SESSION = 'No session now: these are the classes of the last session.';
  var NO_CLASSES = 'Classes appear when a session is loaded.';
  var OWN_CLASS = 'The number for your own class is used when you watch from another class.';
  var REFRESH_MS = 1000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The class rows of the list: one per class with its stored number (name key first).
  function classRows(classes, st) {
    var n = Features.normalize(st);
    return (Array.isArray(classes) ? classes : []).filter(isObj).map(function (c) {
      var name = typeof c.name === 'string' ? c.name : '';
      return {
        key: typeof c.key === 'string' ? c.key : '', nameKey: Features.classNameKey(name),
        title: name || 'Class ' + c.slot, color: typeof c.color === 'string' ? c.color : '',
        token: typeof c.token === 'string' ? c.token : '', count: isNum(c.count) ? c.count : null,
        value: Features.otherShown(n, c.key, name)
      };
    });
  }

  // Switching "Set each class separately" on starts every listed class at the one
  // number in use, so nothing on screen changes until a class is edited; off forgets them.
  function setEach(st, on, classes) {
    var n = Features.normalize(st);
    n.features.class_each = on === true;
    n.other_per = {};
    if (on === true) {
      classRows(classes, n).forEach(function (r) {
        var k = r.nameKey || r.key;
        if (k) n.other_per[k] = n.other_shown;
      });
    }
    return Features.normalize(n);
  }

  // One class's own number, kept under its name key (its class key when it has no name).
  function setClass(st, row, value) {
    var n = Features.normalize(st);
    var k = row && (row.nameKey || row.key);
    if (!k || !isNum(value)) return n;
    n.other_per = Object.assign({}, n.other_per);
    n.other_per[k] = value;
    return Features.normalize(n);
  }

  function showing(view) {
    var c = isObj(view) && isObj(view.carCount) ? view.carCount : null;
    return c ? 'Showing ' + c.shown + ' of ' + c.total + ' cars' : '';
  }

  // Elements are made in the document the section is built into.
  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function numberBox(doc, value, onSet) {
    var box = el(doc, 'input', 'rs-class-num');
    box.type = 'number';
    box.min = '0';
    box.max = '10';
    box.step = '1';
    box.value = String(value);
    box.addEventListener('change', function () {
      var v = Number(box.value);
      onSet(isFinite(v) && box.value !== '' ? Math.max(0, Math.min(10, Math.round(v))) : Features.CLASS_DEFAULT);
    });
    return box;
  }

  // A row of buttons that sets the section's `key` to one of `choices` ([value, label,
  // tooltip]); the button of the value in use is marked.
  function choiceRow(doc, api, label, key, choices, disabled) {
    var row = el(doc, 'div', 'rs-choice');
    row.appendChild(el(doc, 'span', 'rs-choice-l', label));
    var now = Features.normalize(api.cur())[key];
    choices.forEach(function (c) {
      var b = el(doc, 'button', 'rs-btn' + (now === c[0] ? ' rs-on' : ''), c[1]);
      b.type = 'button';
      b.disabled = !!disabled;
      if (c[2]) b.title = c[2];
      b.addEventListener('click', function () {
        var n = Features.normalize(api.cur());
        n[key] = c[0];
        api.change(n);
      });
      row.appendChild(b);
    });
    return row;
  }

  // The "Cars shown" section body. api: the shared settings page's (featureRow,
  // numberRow, cur, change, classes, view), plus its live-or-last flag `classesLive`.
  function build(body, api) {
    var doc = body.ownerDocument;
    var st = Features.normalize(api.cur());
    var F = st.features;
    body.appendChild(api.featureRow('show_all_cars'));
    var rest = el(doc, 'div', 'rs-cars-rest');
    if (F.show_all_cars) {
      body.appendChild(el(doc, 'div', 'rs-note', ALL_ON));
      rest.classList.add('rs-disabled');
      rest.setAttribute('aria-disabled', 'true');
    }
    body.appendChild(rest);

    rest.appendChild(el(doc, 'div', 'rs-sub', 'My class'));
    rest.appendChild(choiceRow(doc, api, 'Leaders', 'class_leaders', LEADER_CHOICES, F.show_all_cars));
    rest.appendChild(api.numberRow('class_ahead'));
    rest.appendChild(api.numberRow('class_behind'));

    rest.appendChild(el(doc, 'div', 'rs-sub', 'Other classes'));
    if (!F.class_each) rest.appendChild(api.numberRow('other_shown'));
    var each = el(doc, 'label', 'rs-row');
    var box = el(doc, 'input');
    box.type = 'checkbox';
    box.checked = F.class_each;
    box.disabled = F.show_all_cars;
    box.addEventListener('change', function () { api.change(setEach(api.cur(), box.checked, api.classes())); });
    each.setAttribute('data-feature', 'class_each');
    each.appendChild(box);
    each.appendChild(el(doc, 'span', '', 'Set each class separately'));
    rest.appendChild(each);
    if (F.class_each) {
      var classes = api.classes();
      var rows = classRows(classes, st);
      if (!rows.length) {
        rest.appendChild(el(doc, 'div', 'rs-note', NO_CLASSES));
      } else {
        if (api.classesLive === false || (classes && classes.live === false)) rest.appendChild(el(doc, 'div', 'rs-note', LAST_SESSION));
        rows.forEach(function (r) {
          var line = el(doc, 'div', 'rs-class');
          var dot = el(doc, 'span', 'rs-dot');
          dot.style.background = r.token ? 'var(--c-' + r.token + ')' : r.color;
          line.appendChild(dot);
          var name = el(doc, 'span', 'rs-class-name', r.title);
          name.setAttribute('data-noi18n', '');
          line.appendChild(name);
          if (r.count !== null) line.appendChild(el(doc, 'span', 'rs-class-count', r.count + (r.count === 1 ? ' car' : ' cars')));
          line.appendChild(numberBox(doc, r.value, function (v) { api.change(setClass(api.cur(), r, v)); }));
          rest.appendChild(line);
        });
      }
      rest.appendChild(el(doc, 'div', 'rs-note', OWN_CLASS));
    }
    rest.appendChild(api.featureRow('class_rows_hidden_hdr'));
    // While every car shows, nothing below the switch can be changed, by pointer or keys.
    if (F.show_all_cars) {
      Array.prototype.forEach.call(rest.querySelectorAll('input, button, select, textarea'), function (n) { n.disabled = true; });
    }

    body.appendChild(el(doc, 'div', 'rs-showing', showing(api.view())));
  }

  // Keeps every "Showing" line of the page on the preview's count, once a second.
  function watchShowing(doc, api, setIntervalFn) {
    return setIntervalFn(function () {
      var text = showing(api.view());
      Array.prototype.forEach.call(doc.querySelectorAll('.rs-showing'), function (n) { n.textContent = text; });
    }, REFRESH_MS);
  }

  var StandingsSettingsExtra = {
    build: build, watchShowing: watchShowing, choiceRow: choiceRow, classRows: classRows, setEach: setEach, setClass: setClass, showing: showing,
    TEXT: { allOn: ALL_ON, lastSession: LAST_SESSION, noClasses: NO_CLASSES, ownClass: OWN_CLASS }
  };

  root.StandingsSettingsExtra = StandingsSettingsExtra;
  if (typeof module === 'object' && module.exports) module.exports = StandingsSettingsExtra;
})(typeof window !== 'undefined' ? window : globalThis);
