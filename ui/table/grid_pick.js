// Which colour settings paint each drawn part of a table panel, so the settings
// preview can open the right colours when a part is clicked.
(function (root) {
  'use strict';

  // The column colour list lives with the overlay colour tokens; looked up on use.
  function tokens() {
    return root.OmbrikTokens || require('../runtime/colors_shared.js');
  }

  const d = (label, list, fixed) => Object.freeze({ label, tokens: Object.freeze(list.slice()), fixed: !!fixed });

  const PICK = Object.freeze({
    panel: d('Background and border', ['bg', '~bg_opacity', 'border']),
    header: d('Header bar', ['bar', 'accent', 'bar_text', 'divider']),
    head_label: d('Header label', ['dim']),
    head_value: d('Header value', ['bar_text']),
    footer: d('Footer bar', ['bar', 'bar_text', 'divider']),
    col_names: d('Column names', ['dim', 'divider']),
    row: d('Row', ['bg', 'divider', 'text']),
    me_row: d('Your row', ['me_tint', 'me_bar', 'text', 'divider']),
    me_bar: d('Your row bar', ['me_bar']),
    pos: d('Position', ['col_pos_text']),
    name: d('Driver name', ['col_name_text']),
    name_pit: d('Driver name in the pits', ['pit_car', 'col_name_text']),
    chase_behind: d('Close car behind', ['gap_behind_close']),
    chase_ahead: d('Close car ahead', ['gap_ahead_close']),
    flag: d('Flag', [], true),
    irating: d('iRating chip', ['chip', 'chip_text']),
    ir_up: d('Projected gain', ['ir_up']),
    ir_down: d('Projected loss', ['ir_down']),
    last_lap: d('Last lap', ['laptime_text']),
    best_lap: d('Best lap', ['laptime_best']),
    class_header: d('Class header', ['bar', 'bar_text']),
    battle: d('Battle', ['battle', 'col_interval_text']),
    lapped_ahead: d('Lapping car ahead', ['lapped_ahead']),
    lapped_behind: d('Lapping car behind', ['lapped_behind']),
    gap: d('Gap', ['gap_time', 'gap_ahead_close', 'gap_behind_close', 'lapped_ahead', 'lapped_behind']),
    tyre: d('Tyre', [], true),
    logo: d('Car logo', ['dim']),
    off_flash: d('Off-track flash', ['off_flash']),
    license_none: d('License', ['dim', 'bar']),
  });

  const STATUS_KINDS = Object.freeze(['pit', 'out', 'tow', 'dq']);
  const STATUS = Object.freeze(STATUS_KINDS.reduce((o, k) => {
    o[k] = d('Status ' + k.toUpperCase(), ['st_' + k + '_bg', 'st_' + k + '_text']);
    return o;
  }, {}));
  const GAP = PICK.gap;

  // The class parts: the class's own colour token when there is one, else the class slots.
  function classPart(label, classToken, extra) {
    const first = typeof classToken === 'string' && classToken ? [classToken] : ['~class_slots'];
    return d(label, first.concat(extra || []));
  }

  function license(cls) {
    return typeof cls === 'string' && cls ? d('License ' + cls.toUpperCase(), ['lic_' + cls, 'lic_' + cls + '_text']) : PICK.license_none;
  }

  // A column's own colours, as the colour token list names them.
  function column(col) {
    const row = (tokens().COLUMN_COLORS || []).find((c) => c.key === col);
    if (!row) return null;
    const list = (row.text ? [row.text] : []).concat(row.own || []);
    const ids = new Set((tokens().TOKENS || []).map((t) => t.id));
    for (const t of [row.pillBg, 'col_' + col + '_pill', 'col_' + col + '_tag']) {
      if (t && ids.has(t) && !list.includes(t)) list.push(t);
    }
    return d(row.name, list);
  }

  function reached(descs) {
    const out = [];
    for (const x of Array.isArray(descs) ? descs : []) {
      if (!x || !Array.isArray(x.tokens)) continue;
      for (const t of x.tokens) if (!out.includes(t)) out.push(t);
    }
    return out;
  }

  // The colour settings the preview does not show, so they can be listed under it.
  function stripTokens(allIds, drawnTokens) {
    const drawn = new Set(Array.isArray(drawnTokens) ? drawnTokens : []);
    return (Array.isArray(allIds) ? allIds : []).filter((id) => !drawn.has(id));
  }

  function everyToken() {
    const list = Object.keys(PICK).map((k) => PICK[k]).concat(Object.keys(STATUS).map((k) => STATUS[k]));
    for (const c of tokens().COLUMN_COLORS || []) {
      const x = column(c.key);
      if (x) list.push(x);
    }
    return reached(list).filter((t) => t[0] !== '~');
  }

  function tag(node, desc) {
    if (!node || !desc || !node.setAttribute) return node;
    if (desc.fixed) {
      node.setAttribute('data-fixed', '1');
      node.setAttribute('data-cl', desc.label + ' (not editable)');
      return node;
    }
    node.setAttribute('data-ct', desc.tokens.join(' '));
    node.setAttribute('data-cl', desc.label);
    return node;
  }

  const OmbrikPick = { PICK, STATUS, GAP, classPart, license, column, reached, stripTokens, everyToken, tag };

  root.OmbrikPick = OmbrikPick;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPick;
})(typeof window !== 'undefined' ? window : globalThis);
