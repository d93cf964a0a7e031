// The G-Force's settings page on the shared settings page: the plot's numbers, the
// "Reset peaks now" button that resets the peaks of every running meter through the
// core, and a Colors tab of the meter's own colours.
(function (root) {
  'use strict';

  var Features = root.GForceFeatures || require('./gforce_features.js');
  var Session = root.GForceSession || require('./gforce_session.js');
  var Render = root.GForceRender || require('./gforce_render.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');

  var T = { reset: 'Reset peaks now', done: 'Peaks reset', failed: 'Ombrik is not running' };
  var SAY_MS = 1500;
  var COLOR_NAMES = {
    color_dot: 'Dot', color_trail: 'Trail', color_ring: 'Rings', color_peak_lat: 'Left / right peaks',
    color_peak_brake: 'Braking peak', color_peak_accel: 'Acceleration peak', color_text: 'Text',
    color_plot_bg: 'Plot background', color_bg: 'Background'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parse(raw) {
    try {
      var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
      return isObj(v) ? v : {};
    } catch (e) {
      return {};
    }
  }

  // The button: asks the core to reset, says how it went for 1.5 s, then reads as before.
  // env: invoke, fetch, location, setTimeout.
  function resetButton(doc, env) {
    var b = doc.createElement('button');
    b.type = 'button';
    b.id = 'gf-reset-peaks';
    b.textContent = T.reset;
    var timer = null;
    function say(text) {
      b.textContent = text;
      if (timer !== null) return;
      timer = env.setTimeout(function () {
        timer = null;
        b.textContent = T.reset;
      }, SAY_MS);
    }
    b.addEventListener('click', function () {
      Promise.resolve().then(function () { return env.invoke('read_section', { name: 'core' }); }).then(parse, function () { return {}; })
        .then(function (core) {
          return env.fetch(Session.coreUrl(env.location, core.port, Session.RESET_ROUTE), { cache: 'no-store' });
        }).then(function (res) { say(res && res.ok ? T.done : T.failed); }, function () { say(T.failed); });
    });
    return b;
  }

  function config(more) {
    var m = isObj(more) ? more : {};
    var win = m.window || root;
    var parts = OwnColors.preview(Session, Render);
    var env = {
      invoke: m.invoke || function (n, a) {
        var br = win.OmbrikBridge;
        return br && typeof br.invoke === 'function' ? br.invoke(n, a) : Promise.reject(new Error('no bridge'));
      },
      fetch: m.fetch || function (u, o) { return win.fetch(u, o); },
      location: m.location || win.location,
      setTimeout: isObj(m.timers) && m.timers.setTimeout ? m.timers.setTimeout : function (fn, ms) { return win.setTimeout(fn, ms); }
    };
    return {
      features: Features, name: 'gforce', title: 'G-Force', gridLayout: false,
      session: parts.session, renderer: parts.renderer,
      tabs: [['general', 'General'], ['colors', 'Colors']],
      tabBuild: {
        colors: OwnColors.tab({
          prefix: 'gf', keys: Features.COLOR_KEYS, names: COLOR_NAMES, title: 'G-Force colors',
          reset: 'Reset G-Force colors to the theme', color: Features.color
        })
      },
      general: [{
        title: 'Plot', numbers: ['ring_g', 'trail_s', 'smoothing', 'plot_bg_pct'],
        note: 'Peaks reset at every new lap while "Reset peaks each lap" is on, or now for every running G-Force overlay:',
        build: function (box) { box.appendChild(resetButton(box.ownerDocument, env)); }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(more), more)); }

  var GForceSettings = { config: config, mount: mount, resetButton: resetButton, TEXT: T, COLOR_NAMES: COLOR_NAMES };

  root.GForceSettings = GForceSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = GForceSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'gforce_settings') {
    GForceSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
