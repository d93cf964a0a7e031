// The small settings panels under list rows of the settings page: the car logos folder
// under the logo column, the flag style under the header flag, a note on the estimate
// under the rating column. A row's "settings" link opens its panel; one is open at a time.
(function (root) {
  'use strict';

  var R = root.OmbrikSettingsRules || require('./settings_rules.js');

  var PANELS = ['col_logo', 'col_irating', 'hdr_flag'];

  var TEXT = {
    link: 'settings',
    openFolder: 'Open logos folder',
    opened: 'Opened ',
    notOpened: 'Could not open the logos folder: ',
    notRead: 'Could not read the logos folder: ',
    flagStyle: 'Flag style',
    regular: 'Regular flag',
    digi: 'Digiflag',
    rating: 'The change next to a driver\u2019s rating is an estimate: the core works it out from the class order and ' +
      'the drivers\u2019 ratings as if the session ended now. A dash means there is no estimate yet.'
  };

  // The logos folder line from the answer of `logos_info`.
  function logosStatus(answer) {
    var a = R.parsed(answer);
    if (!R.isObj(a) || typeof a.dir !== 'string') return { ok: false, text: TEXT.notRead + 'no answer' };
    var n = typeof a.count === 'number' && isFinite(a.count) ? a.count : 0;
    var text = n + (n === 1 ? ' logo found' : ' logos found');
    if (a.exists === false) text += ' (folder not created yet)';
    return { ok: true, text: text + ': ' + a.dir };
  }

  // The message of `open_logos_folder`'s answer.
  function openedText(answer) {
    var a = R.parsed(answer);
    if (R.isObj(a) && a.ok === true) return { ok: true, text: TEXT.opened + (a.dir || '') };
    return { ok: false, text: TEXT.notOpened + (R.isObj(a) && a.error ? a.error : 'no answer') };
  }

  // `P` is the page (settings_page.js); the open panel is the page state's `rowPanel`.
  function create(P) {
    var st = P.st;
    var statusEl = null;

    function status(line) {
      return Promise.resolve().then(function () { return P.invoke('logos_info', {}); }).then(logosStatus, function (e) {
        return { ok: false, text: TEXT.notRead + R.errorText(e) };
      }).then(function (s) {
        line.textContent = s.text;
        line.className = 'rs-logos-status ' + (s.ok ? 'ok' : 'bad');
        return true;
      });
    }

    // The folder line again, while the logos panel is on the page.
    function refresh() {
      return statusEl && statusEl.isConnected ? status(statusEl) : Promise.resolve(false);
    }

    function logos(panel) {
      statusEl = P.el('p', 'rs-logos-status');
      statusEl.id = 'rs-logos-status';
      panel.appendChild(statusEl);
      var b = P.el('button', 'rs-btn', TEXT.openFolder);
      b.type = 'button';
      b.id = 'rs-open-logos';
      b.addEventListener('click', function () {
        Promise.resolve().then(function () { return P.invoke('open_logos_folder', {}); }).then(openedText, function (e) {
          return { ok: false, text: TEXT.notOpened + R.errorText(e) };
        }).then(function (r) { P.say(r.ok, r.text); return refresh(); });
      });
      panel.appendChild(b);
    }

    function flag(panel) {
      var row = P.el('div', 'rs-flag-style');
      row.appendChild(P.el('span', '', TEXT.flagStyle));
      var box = P.el('select');
      box.id = 'rs-flag-style';
      [['regular', TEXT.regular], ['digi', TEXT.digi]].forEach(function (o) {
        var opt = P.el('option', '', o[1]);
        opt.value = o[0];
        box.appendChild(opt);
      });
      box.value = st.theme.flag_style === 'digi' ? 'digi' : 'regular';
      box.addEventListener('change', function () {
        P.saveTheme({ flag_style: box.value }).then(function (ok) { if (ok) P.render(); });
      });
      row.appendChild(box);
      panel.appendChild(row);
      if (P.RF.NUMBERS.digi_flag_px) panel.appendChild(P.numberRow('digi_flag_px'));
    }

    function panelOf(id) {
      var panel = P.el('div', 'rs-row-panel');
      panel.id = 'rs-panel-' + id;
      if (id === 'col_logo') logos(panel);
      else if (id === 'hdr_flag') flag(panel);
      else panel.appendChild(P.el('p', 'rs-note', TEXT.rating));
      return panel;
    }

    // The list row's extra: the "settings" link of a row that has a panel.
    function rowExtra(nameDiv, id) {
      if (PANELS.indexOf(id) < 0) return;
      var link = P.el('button', 'cl-link' + (st.rowPanel === id ? ' on' : ''), TEXT.link);
      link.type = 'button';
      link.id = 'rs-link-' + id;
      link.setAttribute('aria-expanded', st.rowPanel === id ? 'true' : 'false');
      link.addEventListener('click', function () {
        st.rowPanel = st.rowPanel === id ? null : id;
        P.render();
      });
      nameDiv.parentNode.insertBefore(link, nameDiv.nextSibling);
    }

    // After a list is built: the open panel goes under its row.
    function rowPanel(box) {
      statusEl = null;
      var id = st.rowPanel;
      if (!id) return;
      var row = box.querySelector('[data-row="' + id + '"]');
      if (!row) return;
      row.parentNode.insertBefore(panelOf(id), row.nextSibling);
      if (id === 'col_logo') status(statusEl);
    }

    return { rowExtra: rowExtra, rowPanel: rowPanel, refreshLogos: refresh };
  }

  var OmbrikRowPanels = { create: create, logosStatus: logosStatus, openedText: openedText, PANELS: PANELS, TEXT: TEXT };

  root.OmbrikRowPanels = OmbrikRowPanels;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikRowPanels;
})(typeof window !== 'undefined' ? window : globalThis);
