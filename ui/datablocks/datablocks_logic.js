// What one data block window shows: which block it is, whether it may show now and why
// not, and its value, unit, "of" text, second value, label, icon, tone and size.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Fields = root.OmbrikFields || require('../runtime/fields_shared.js');
  var Features = root.DataBlocksFeatures || require('./datablocks_features.js');

  // The "of" texts of a preview: fixed, so a sample reads like a race.
  var SAMPLE_OF = { position: '/ 23', class_position: '/ 12', lap: '/ 44', tyre_compound: '11 laps', incidents: '/ 17x' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The block's own system, else the theme's, else what the sim shows its fuel in.
  function unitsFor(b, theme, frame) {
    var u = isObj(b) ? b.units : 'app';
    if (u === 'metric' || u === 'imperial') return u;
    var t = isObj(theme) ? theme.units : null;
    if (t === 'metric' || t === 'imperial') return t;
    var fuel = isObj(frame) && isObj(frame.fuel) ? frame.fuel : null;
    return fuel && fuel.display_units === 'imperial' ? 'imperial' : 'metric';
  }

  function sampleDef(def) {
    return Object.assign({}, def, {
      get: function () { return def.sample; },
      of: function () { return SAMPLE_OF[def.id] || ''; }
    });
  }

  function valueOf(id, ctx, opts) {
    var def = Fields.get(id);
    if (!def) return { def: null, r: Fields.format(null, ctx, opts) };
    return { def: def, r: Fields.format(opts.sample ? sampleDef(def) : def, ctx, opts) };
  }

  // The block's picture as data: everything the drawing needs, nothing it does not.
  function blockView(b, ctx, opts) {
    var o = isObj(opts) ? opts : {};
    var units = o.units === 'imperial' ? 'imperial' : 'metric';
    var main = valueOf(b.field, ctx, { fmt: b.fmt, units: units, sample: !!o.sample });
    var def = main.def;
    var second = null;
    if (b.field2) {
      var s = valueOf(b.field2, ctx, { units: units, sample: !!o.sample });
      second = { text: s.r.empty ? Fields.DASH : s.r.text, unit: s.r.empty ? '' : s.r.unit };
    }
    var size = Features.sizeOf(b);
    return {
      id: b.id,
      field: b.field,
      known: !!def,
      style: b.style,
      text: main.r.text,
      unit: main.r.unit,
      of: main.r.of,
      hot: main.r.hot,
      empty: main.r.empty,
      words: !!(def && def.words),
      fast: !!(def && def.fast),
      second: second,
      icon: b.icon && def ? def.icon : '',
      label: b.label ? (b.label_text || (def ? def.short : b.field)) : '',
      pct: b.size_pct,
      w: size.w,
      h: size.h
    };
  }

  // A block view's change key: what a redraw writes.
  function sig(v) {
    if (!isObj(v)) return '';
    return JSON.stringify([v.text, v.unit, v.of, v.second, v.hot, v.empty]);
  }

  function hidden(view, why) {
    view.visible = false;
    view.show = false;
    view.why = why;
    return view;
  }

  // frame: the live frame or null; section: the `datablocks` section; id: this window's
  // block ("" takes the first); ctx: theme, sample (a preview), moving (move mode), now.
  function compute(frame, section, id, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var n = Features.normalize(section);
    var b = id ? Features.byId(n, id) : n.blocks[0] || null;
    var view = {
      visible: true, show: true, why: '', id: b ? b.id : id || '', blocks: n.blocks.length,
      pillShape: b && b.pill_shape ? b.pill_shape : n.pill_shape, block: null
    };
    if (!b) return hidden(view, 'no such Data Block');
    var F = Object.assign({}, n.features, c.moving ? {} : b.when);
    var why = c.sample ? (F.visible === false ? 'the Visible switch is off' : '')
      : Registry.whenWhy(frame, F, { car: true });
    if (why) return hidden(view, why);
    if (b.shown === false) return hidden(view, Features.title(b) + ' is hidden (Overlay Panel)');
    var fctx = Fields.context(c.sample ? null : frame, c.now);
    view.block = blockView(b, fctx, { units: unitsFor(b, c.theme, frame), sample: !!c.sample });
    return view;
  }

  var DataBlocksLogic = { compute: compute, blockView: blockView, sig: sig, unitsFor: unitsFor, SAMPLE_OF: SAMPLE_OF };

  root.DataBlocksLogic = DataBlocksLogic;
  if (typeof module === 'object' && module.exports) module.exports = DataBlocksLogic;
})(typeof window !== 'undefined' ? window : globalThis);
