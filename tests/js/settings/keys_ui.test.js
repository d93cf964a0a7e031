'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const KeyBox = require(path.join(UI, 'settings/keys_ui.js'));
const Keys = require(path.join(UI, 'runtime/keys_shared.js'));
const I18n = require(path.join(UI, 'runtime/i18n.js'));

test('a key used twice names the other binding as the user sees it, in either language', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const i = I18n.create();
  i.setDict(es);
  assert.equal(await i.setLang('es'), 'es');
  const settings = {
    hotkey_hide_all: 'Ctrl+Shift+H', hotkey_iracing_ui: 'Alt+K',
    action_keys: { toggle_battle: 'Ctrl+1', standings_scroll_reset: 'Ctrl+2', some_new_action: 'Ctrl+3' }
  };
  // [key pressed, the box's own field, its own action, English, Spanish]
  const cases = [
    ['Ctrl+Shift+H', 'hotkey_move_all', null, 'Hide / show all overlays', 'Ocultar / mostrar todos los overlays'],
    ['Alt+K', null, 'toggle_relative', "Hide / show iRacing's own UI", 'Ocultar / mostrar la interfaz de iRacing'],
    ['Ctrl+1', 'hotkey_move_all', null, 'Show / hide the Battle Card', 'Mostrar / ocultar la Tarjeta de batalla'],
    ['Ctrl+2', null, 'relative_scroll_reset', 'Standings: back to me', 'Clasificación: volver a mí'],
    // An action this page does not know yet is named by its words.
    ['Ctrl+3', null, null, 'some new action', 'some new action'],
  ];
  for (const [key, field, action, en, sp] of cases) {
    const warning = Keys.warning(key, KeyBox.othersOf(settings, field, action));
    assert.equal(warning, 'Ombrik also uses this key for "' + en + '": both will run.', key);
    assert.equal(i.t(warning), 'Ombrik también usa esta tecla para «' + sp + '»: se activarán las dos.', key);
  }
  // The box's own binding is not among the others.
  assert.equal(Keys.warning('Ctrl+Shift+H', KeyBox.othersOf(settings, 'hotkey_hide_all', null)), '');
});
