// The theme bar of the settings page's Colors tab: save the look as a new theme,
// duplicate, rename or delete the theme in use, reset it to its own colours, or put
// every overlay back on the Ombrik theme. Every action edits the one shared theme.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Migrate = root.OmbrikMigrate || require('./settings_migrate.js');

  var CONFIRM_MS = 4000;
  var NAME_MAX = 40;

  var TEXT = {
    saveAs: 'Save as new theme',
    duplicate: 'Duplicate',
    rename: 'Rename',
    remove: 'Delete',
    toOmbrik: 'Reset to Ombrik theme',
    toTheme: 'Reset to theme',
    removeAsk: 'Click again to delete',
    toThemeAsk: 'Click again to reset to the theme',
    toOmbrikAsk: 'Reset all overlays to the Ombrik theme and its default colors? Your saved custom themes and the ' +
      'background opacity stay.',
    toOmbrikDone: 'Every overlay is back on the Ombrik theme.',
    save: 'Save',
    cancel: 'Cancel',
    placeholder: 'Theme name'
  };

  // What the bar offers for a theme section.
  function offers(t) {
    var id = Theme.activeId(t);
    var own = Theme.activeCustom(t);
    return { duplicate: id !== null, rename: !!own, remove: !!own, toTheme: Theme.resetOffered(t) };
  }

  // The edit the name box asks for: a new theme, or the theme in use renamed.
  function named(t, edit, name) {
    return edit.mode === 'rename' ? Theme.rename(t, edit.id, name) : Theme.saveAs(t, name);
  }

  // A second click within 4 s of the first on the same thing.
  function confirmed(ask, key, t) {
    return !!ask && ask.key === key && t - ask.at <= CONFIRM_MS;
  }

  // `P` is the page (settings_page.js); the bar keeps its name box and its pending second
  // click in the page state (`nameEdit`, `ask`) so they outlive a redraw.
  function create(P) {
    var st = P.st;

    function confirm(text) {
      var c = P.cfg && typeof P.cfg.confirm === 'function' ? P.cfg.confirm : function (t) { return P.win.confirm(t); };
      return c(text) === true;
    }

    function button(id, text, onClick) {
      var b = P.el('button', 'rs-btn', text);
      b.type = 'button';
      b.id = id;
      b.addEventListener('click', onClick);
      return b;
    }

    // Two clicks within 4 s: the first says `ask`, the second runs `run`.
    function twice(key, ask, run) {
      var t = P.now();
      if (confirmed(st.ask, key, t)) {
        st.ask = null;
        run();
        return;
      }
      st.ask = { key: key, at: t };
      P.say(true, ask);
    }

    function openName(edit) {
      st.nameEdit = edit;
      P.render();
    }

    function closeName() {
      st.nameEdit = null;
      P.render();
    }

    function submitName() {
      var edit = st.nameEdit;
      if (!edit) return Promise.resolve(false);
      var r = named(st.theme, edit, edit.value);
      if (!r.ok) {
        P.say(false, r.error);
        return Promise.resolve(false);
      }
      st.nameEdit = null;
      return P.saveThemeResult(r);
    }

    function nameBox() {
      var edit = st.nameEdit;
      var row = P.el('div', 'rs-bar-name');
      var input = P.el('input');
      input.id = 'rs-bar-name';
      input.maxLength = NAME_MAX;
      input.placeholder = TEXT.placeholder;
      input.value = edit.value;
      input.addEventListener('input', function () { edit.value = input.value; });
      input.addEventListener('keydown', function (e) {
        if (e.key === 'Enter') { e.preventDefault(); submitName(); }
        else if (e.key === 'Escape') { e.preventDefault(); closeName(); }
      });
      row.appendChild(input);
      row.appendChild(button('rs-bar-name-save', edit.mode === 'rename' ? TEXT.rename : TEXT.save, submitName));
      row.appendChild(button('rs-bar-name-cancel', TEXT.cancel, closeName));
      return row;
    }

    function toOmbrik() {
      if (!confirm(TEXT.toOmbrikAsk)) return Promise.resolve(false);
      return P.saveTheme(Theme.resetToOmbrik().patch).then(function (ok) {
        if (!ok) return false;
        return Migrate.clearOverlayColors(P.invoke).then(function () {
          P.render();
          P.say(true, TEXT.toOmbrikDone);
          return true;
        });
      });
    }

    // The bar under the theme cards, and "Reset to theme" when there is something to reset.
    function themeBar(box) {
      var t = st.theme;
      var can = offers(t);
      var active = Theme.activeTheme(t);
      var bar = P.el('div', 'rs-theme-bar');
      bar.id = 'rs-theme-bar';
      bar.appendChild(button('rs-bar-save-as', TEXT.saveAs, function () { openName({ mode: 'save', value: '' }); }));
      if (can.duplicate) {
        bar.appendChild(button('rs-bar-duplicate', TEXT.duplicate, function () {
          P.saveThemeResult(Theme.duplicate(st.theme, Theme.activeId(st.theme)));
        }));
      }
      if (can.rename) {
        bar.appendChild(button('rs-bar-rename', TEXT.rename, function () {
          openName({ mode: 'rename', id: active.id, value: active.name });
        }));
      }
      if (can.remove) {
        bar.appendChild(button('rs-bar-delete', TEXT.remove, function () {
          twice('delete:' + active.id, TEXT.removeAsk, function () { P.saveThemeResult(Theme.remove(st.theme, active.id)); });
        }));
      }
      bar.appendChild(button('rs-bar-ombrik', TEXT.toOmbrik, toOmbrik));
      box.appendChild(bar);
      if (st.nameEdit) box.appendChild(nameBox());
      if (can.toTheme) {
        box.appendChild(button('rs-bar-reset', TEXT.toTheme, function () {
          twice('reset', TEXT.toThemeAsk, function () { P.saveThemeResult(Theme.resetToBase(st.theme)); });
        }));
      }
    }

    return { themeBar: themeBar };
  }

  var OmbrikThemeBar = { create: create, offers: offers, named: named, confirmed: confirmed, TEXT: TEXT };

  root.OmbrikThemeBar = OmbrikThemeBar;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikThemeBar;
})(typeof window !== 'undefined' ? window : globalThis);
