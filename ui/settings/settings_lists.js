// The settings page's lists: the Content, Header and Footer tabs (the item rows of
// OmbrikColumnList and the two-click column reset) and the Features list beside the
// preview, in collapsible cards whose open state the page remembers.
(function (root) {
  'use strict';

  var R = root.OmbrikSettingsRules || require('./settings_rules.js');
  var ColumnList = root.OmbrikColumnList || require('../table/column_list_shared.js');
  var DisplayMore = root.OmbrikDisplayMore || require('./settings_display_more.js');

  var CONFIRM_MS = 4000;
  var OPEN_KEY = 'ombrik.rs.open';
  var LIST_TABS = ['content', 'header', 'footer'];

  // `P` is the page (settings_page.js).
  function create(P) {
    var st = P.st;
    var el = P.el;
    var RF = P.RF;
    var c = P.cfg;

    function listTab(box, group) {
      ColumnList.list(listCtx(), box, group);
      P.rowPanel(box);
      if (group === 'content' && typeof RF.resetColumns === 'function') {
        var b = el('button', 'rs-reset-columns', 'Reset columns to defaults');
        b.type = 'button';
        b.id = 'rs-reset-columns';
        b.addEventListener('click', function () {
          var t = P.now();
          if (st.confirmReset !== null && t - st.confirmReset <= CONFIRM_MS) {
            st.confirmReset = null;
            P.change(RF.resetColumns(st.cur)).then(function (ok) { if (ok) P.say(true, R.TEXT.resetDone); });
            return;
          }
          st.confirmReset = t;
          P.say(true, R.TEXT.resetAsk);
        });
        box.appendChild(b);
      }
      if (typeof c.listFoot === 'function' && group === 'content') c.listFoot(box, P.api);
    }

    function listCtx() {
      var doc = P.doc;
      return {
        document: doc, el: el, toggle: P.toggle, checkbox: P.checkbox, feat: P.feat, RF: RF, LC: c.LC || root.OmbrikCell,
        cur: function () { return st.cur; }, change: P.change, prefix: '', extra: P.rowExtra,
        streamTick: P.name === 'relative' || P.name === 'standings',
        focus: function (id) { var r = doc.getElementById('row-' + id); if (r) r.focus(); }
      };
    }

    function featuresList() {
      var box = P.section('Features (every one has its own switch)');
      box.id = 'rs-features';
      var detail = el('p', 'rs-detail');
      var groups = Array.isArray(c.featSections) ? c.featSections : defaultSections();
      function card(g) {
        var ids = Array.isArray(g.ids) ? g.ids : RF.FEATURES.filter(function (f) { return f.group === g.group; })
          .map(function (f) { return f.id; });
        if (!ids.length && typeof g.build !== 'function') return null;
        var key = String(g.id || g.group || g.name);
        var when = g.group === 'visibility';
        var det = el('details', 'rs-card');
        det.open = when || (Object.prototype.hasOwnProperty.call(st.open, key) ? st.open[key] === true : g.open === true);
        det.appendChild(el('summary', '', when ? 'When to show' : g.name));
        det.addEventListener('toggle', function () {
          st.open[key] = det.open;
          R.safe(function () { P.storage.setItem(OPEN_KEY, JSON.stringify(st.open)); });
        });
        ids.forEach(function (id) {
          var f = P.feat(id);
          if (!f) return;
          var label = P.checkbox(f.name || id, st.cur.features[id] === true, function (on) { P.change(RF.setOn(st.cur, null, id, on)); });
          label.setAttribute('data-feature', id);
          if (f.description) label.title = R.tooltip(f.description);
          label.addEventListener('mouseenter', function () {
            detail.textContent = (f.name || id) + ': ' + (st.cur.features[id] === true ? 'ON' : 'OFF') + ' - ' + (f.description || '');
          });
          det.appendChild(label);
        });
        (g.numbers || []).forEach(function (k) { det.appendChild(P.numberRow(k)); });
        if (typeof g.build === 'function') g.build(det, P.api);
        return det;
      }
      var cards = groups.map(card).filter(function (d) { return d; });
      var more = DisplayMore.ids(RF.FEATURES, groups, DisplayMore.shownIn(cards));
      if (more.length) cards.splice(DisplayMore.at(cards.length), 0, card({ id: 'more', name: DisplayMore.TITLE, ids: more }));
      cards.forEach(function (d) { box.appendChild(d); });
      box.appendChild(detail);
      return box;
    }

    function defaultSections() {
      var seen = [];
      RF.FEATURES.forEach(function (f) { if (seen.indexOf(f.group) < 0) seen.push(f.group); });
      return seen.filter(function (g) { return LIST_TABS.indexOf(g) < 0; }).map(function (g) {
        return { id: g, group: g, name: g.charAt(0).toUpperCase() + g.slice(1) };
      });
    }

    // The open state of the collapsible sections, as the page last left it.
    function readOpen() {
      var v = R.parsed(R.safe(function () { return P.storage.getItem(OPEN_KEY); }));
      return R.isObj(v) ? v : {};
    }

    return { listTab: listTab, featuresList: featuresList, readOpen: readOpen };
  }

  var OmbrikSettingsLists = { create: create, LIST_TABS: LIST_TABS, OPEN_KEY: OPEN_KEY };

  root.OmbrikSettingsLists = OmbrikSettingsLists;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsLists;
})(typeof window !== 'undefined' ? window : globalThis);
