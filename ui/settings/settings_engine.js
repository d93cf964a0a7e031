// The settings engine every overlay's settings page runs on, in load order: a page
// names this one file after its own overlay's modules and before its own settings
// script. The engine's scripts are written into the page while the page is still being
// read, so each runs before the page's next tag, as if the page listed them itself.
(function (root) {
  'use strict';

  var SCRIPTS = [
    'runtime/feed_shared.js', 'settings/settings_migrate.js', 'table/column_list_shared.js', 'settings/settings_rules.js',
    'settings/settings_general.js', 'settings/settings_display_more.js', 'settings/settings_lists.js',
    'settings/settings_colors.js', 'settings/settings_picker.js', 'settings/settings_preview.js',
    'settings/settings_theme_bar.js', 'settings/settings_color_groups.js', 'settings/settings_row_panels.js',
    'settings/settings_part_editor.js', 'settings/settings_page.js'
  ];

  function markup(list) {
    return list.map(function (src) { return '<script src="' + src + '"></' + 'script>'; }).join('\n');
  }

  // Writes the engine's script tags into `doc` when it is still being read from a tag
  // of its own; a document already read would be replaced whole by a write, so there
  // it writes nothing and answers false.
  function write(doc) {
    if (!doc || doc.readyState !== 'loading' || typeof doc.write !== 'function') return false;
    doc.write(markup(SCRIPTS));
    return true;
  }

  var SettingsEngine = { SCRIPTS: SCRIPTS, markup: markup, write: write };

  root.OmbrikSettingsEngine = SettingsEngine;
  if (typeof module === 'object' && module.exports) {
    module.exports = SettingsEngine;
  } else {
    write(root.document);
  }
})(typeof window !== 'undefined' ? window : globalThis);
