// The New view's When-to-show page: the app-wide rule, and one block per overlay that
// either follows it or is Custom. The block is shared with the overlay pages.
(function (root) {
  'use strict';

  var NV = root.OmbrikNewView || require('./newview.js');

  var RELOAD_TICKS = 2;   // the page re-reads its sections every other poll (2 s)

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function switchRow(app, id, label, line, on, onChange) {
    var h = app.h;
    return h('label', { cls: 'nv-row nv-switch-row' }, [
      h('span', { cls: 'nv-grow' }, [h('span', { cls: 'nv-label', text: label }), line ? h('span', { cls: 'nv-line', text: line }) : null]),
      app.toggle(on, onChange, { id: id, label: label })
    ]);
  }

  // One overlay's block. `ctx`: app, newview (the section), RF (its registry), raw (its
  // saved section), onPlan(saves) and onEditRule().
  function block(area, name, ctx) {
    var app = ctx.app;
    var h = app.h;
    var o = NV.overlay(name);
    var item = { name: name, RF: ctx.RF, raw: ctx.raw };
    var follows = NV.follows(ctx.newview, name, ctx.RF, ctx.raw);
    var isMarked = NV.marked(ctx.newview, name);
    var base = 'nv-when-' + name;
    function plan(saves) { if (saves.length && ctx.onPlan) ctx.onPlan(saves); }
    var ruleBtn = h('button', { type: 'button', id: base + '-rule', cls: 'nv-choice' + (follows ? ' on' : ''), text: 'Use the app rule',
      attrs: { 'aria-pressed': String(follows) },
      on: { click: function () { if (!follows) plan(NV.planCustom(ctx.newview, item, false)); } } });
    var customBtn = h('button', { type: 'button', id: base + '-custom', cls: 'nv-choice' + (follows ? '' : ' on'),
      text: 'Custom for this overlay', attrs: { 'aria-pressed': String(!follows) },
      on: { click: function () { if (!isMarked) plan(NV.planCustom(ctx.newview, item, true)); } } });
    var kids = [h('div', { cls: 'nv-row nv-when-head' }, [h('span', { cls: 'nv-grow nv-label', text: o ? o.title : name }), ruleBtn, customBtn])];
    if (follows) {
      // One span per short name, so each is translated alone; the text reads as the summary.
      var names = NV.summary(NV.switchesOf(ctx.RF, ctx.raw)).split(', ');
      var line = h('span', { cls: 'nv-grow nv-line', id: base + '-summary' }, [h('span', { text: 'Following the app rule:' }), ' ']);
      names.forEach(function (n, i) {
        if (i) line.appendChild(app.document.createTextNode(', '));
        line.appendChild(h('span', { text: n }));
      });
      kids.push(h('div', { cls: 'nv-row' }, [
        line,
        h('button', { type: 'button', id: base + '-edit', text: 'Edit app rule', on: { click: function () { if (ctx.onEditRule) ctx.onEditRule(); } } })
      ]));
    } else {
      var sw = NV.switchesOf(ctx.RF, ctx.raw);
      NV.WHEN_PAGE.forEach(function (id) {
        var w = NV.when(id);
        kids.push(switchRow(app, base + '-' + id, w.label, w.line, sw[id], function (on) {
          plan(NV.planSwitch(ctx.newview, item, id, on));
        }));
      });
    }
    var el = h('div', { id: base, cls: 'nv-when-block' }, kids);
    area.appendChild(el);
    return el;
  }

  // ---- the page ----

  function page() {
    var st = { nv: {}, raw: {}, seen: '', ticks: 0, body: null, right: null };

    function listed(app) {
      return app.overlays().filter(function (o) { return !!app.registry(o.name); });
    }

    function load(app) {
      var names = listed(app).map(function (o) { return o.name; });
      return Promise.all([app.read(NV.SECTION)].concat(names.map(function (n) { return app.read(n); }))).then(function (all) {
        var raw = {};
        names.forEach(function (n, i) { raw[n] = all[i + 1]; });
        return { nv: all[0], raw: raw };
      });
    }

    function rightNow(app) { app.nowLine(st.right, 'No session right now.'); }

    function fill(app) {
      var body = st.body;
      if (!body) return;
      var h = app.h;
      var keep = body.closest('.nv-page');
      var scroll = keep ? keep.scrollTop : 0;
      var focusId = app.document.activeElement ? app.document.activeElement.id : '';
      body.textContent = '';
      var rule = NV.ruleOf(st.nv);
      var ruleCard = h('div', { cls: 'nv-card', id: 'nv-rule' }, [h('h2', { text: 'The app rule' })]);
      NV.WHEN_PAGE.forEach(function (id) {
        var w = NV.when(id);
        ruleCard.appendChild(switchRow(app, 'nv-rule-' + id, w.label, w.line, rule[id], function (on) {
          var items = listed(app).map(function (o) { return { name: o.name, RF: app.registry(o.name), raw: st.raw[o.name] || {} }; });
          run(app, NV.planRule(st.nv, id, on, items));
        }));
      });
      body.appendChild(ruleCard);
      var each = h('div', { cls: 'nv-card', id: 'nv-each' }, [h('h2', { text: 'Each overlay' }),
        h('p', { cls: 'nv-line', text: 'An overlay must also be On to show. Hide all hides every overlay; Move all shows them so you can drag them.' })]);
      listed(app).forEach(function (o) {
        block(each, o.name, { app: app, newview: st.nv, RF: app.registry(o.name), raw: st.raw[o.name] || {},
          onPlan: function (saves) { run(app, saves); },
          onEditRule: function () { app.flash('nv-rule-' + NV.WHEN_PAGE[0]); } });
      });
      body.appendChild(each);
      if (keep) keep.scrollTop = scroll;
      if (focusId) {
        var f = app.document.getElementById(focusId);
        if (f && f.focus) f.focus({ preventScroll: true });
      }
    }

    function reload(app, force) {
      return load(app).then(function (got) {
        var key = JSON.stringify(got);
        if (!force && key === st.seen) return;
        st.seen = key;
        st.nv = got.nv;
        st.raw = got.raw;
        if (st.body && app.current() === 'when') fill(app);
      });
    }

    function run(app, saves) {
      return app.plan(saves).then(function () { return reload(app, true); });
    }

    return {
      draw: function (area, app) {
        var h = app.h;
        st.seen = '';
        st.ticks = 0;
        area.appendChild(h('h1', { text: 'When to show' }));
        area.appendChild(h('p', { cls: 'nv-lede',
          text: 'The app rule for overlays that use it. To set different times for one overlay, pick Custom for that overlay.' }));
        st.right = h('span', { id: 'nv-right-now' });
        area.appendChild(h('div', { cls: 'nv-card' }, [h('h2', { text: 'Right now' }), st.right]));
        rightNow(app);
        st.body = h('div', { id: 'nv-when-body' });
        area.appendChild(st.body);
        return reload(app, true);
      },
      tick: function (app) {
        rightNow(app);
        st.ticks++;
        if (st.ticks % RELOAD_TICKS === 0 && !app.planning()) reload(app, false);
      },
      leave: function () { st.body = null; st.right = null; }
    };
  }

  var OmbrikNewViewWhen = {
    block: block, page: page,
    install: function (app) { app.pages.when = page(); }
  };

  root.OmbrikNewViewWhen = OmbrikNewViewWhen;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewWhen;
})(typeof window !== 'undefined' ? window : globalThis);
