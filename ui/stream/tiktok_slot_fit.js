// The TikTok page's Classic view after it is built: without the gameplay switch the
// content boxes and the Telemetry box go (they would lie over the gameplay window); while
// live the layout regions' slots are added, never the side panel's region in Ticker
// mode, Flag slots with the strip's flag. Any error leaves the view as it was.
(function (root) {
  'use strict';

  var Logic = root.TikTokLogic || require('./tiktok_logic.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function flagged(slot, flag) {
    return isObj(slot) && slot.el === 'flag' ? Object.assign({}, slot, { flag: flag || null }) : slot;
  }

  // The layout regions' own slots for this page, looked up when used.
  function withSlots(view, section, frame, ctx) {
    var Layout = root.OmbrikStreamLayout;
    if (!Layout || typeof Layout.pageView !== 'function' || view.state !== 'live' || view.visible === false) return view;
    var out = Layout.pageView('tiktok', section, 'classic', view, ctx && ctx.callbacks) || view;
    var flag = isObj(view.strip) ? view.strip.flag : null;
    var slots = (Array.isArray(out.slots) ? out.slots : []).filter(function (s) {
      return !(view.mode === 'ticker' && isObj(s) && s.region === 'right');
    }).map(function (s) { return flagged(s, flag); });
    var replace = (Array.isArray(out.slotsReplace) ? out.slotsReplace : []).filter(function (r) {
      return !(view.mode === 'ticker' && r === 'right');
    });
    return Object.assign({}, out, { slots: slots, slotsReplace: replace });
  }

  // view: TikTokLogic.compute's; section: the normalised `tiktok` section.
  function apply(view, section, frame, ctx) {
    if (!isObj(view) || view.layout !== 'classic') return view;
    try {
      var out = Object.assign({}, view);
      var F = isObj(section) && isObj(section.features) ? section.features : {};
      if (F.allow_over_gameplay !== true) {
        out.cboxes = [];
        out.tm = null;
        out.telemetry = false;
        if (out.state === 'live') out.noLiveData = Logic.liveParts(out) === 0;
      }
      return withSlots(out, section, frame, ctx);
    } catch (e) {
      return view;
    }
  }

  var OmbrikTikTokSlots = { apply: apply };

  root.OmbrikTikTokSlots = OmbrikTikTokSlots;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTikTokSlots;
})(typeof window !== 'undefined' ? window : globalThis);
