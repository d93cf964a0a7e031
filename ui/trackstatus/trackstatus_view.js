// Track Status's overlay page: the shared loop of an overlay with a session memory,
// the trend, the rain alert and the sector estimate fed with every frame. Loaded last
// by trackstatus.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var MemoryView = root.OmbrikMemoryView || require('../runtime/memory_view.js');
  var Features = root.TrackStatusFeatures || require('./trackstatus_features.js');
  var Logic = root.TrackStatusLogic || require('./trackstatus_logic.js');
  var Session = root.TrackStatusSession || require('./trackstatus_session.js');
  var Render = root.TrackStatusRender || require('./trackstatus_render.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The report's notice of a shown view: the wetness step and the trend.
  function describe(view) {
    var v = isObj(view) ? view : {};
    return {
      rows: 0, cars: 0,
      notice: 'trackstatus: ' + (typeof v.wetness === 'number' ? 'wetness ' + v.wetness + ' ' + v.trendKey : 'no track data')
    };
  }

  function start(env) {
    var memory = Logic.tracker();
    return MemoryView.run({
      kind: 'trackstatus', Session: Session, Render: Render, features: Features, describe: describe,
      memory: { feed: function (f) { memory.feed(f); }, state: memory.state }
    }, env);
  }

  var TrackStatusView = { start: start, describe: describe };

  root.TrackStatusView = TrackStatusView;
  if (typeof module === 'object' && module.exports) {
    module.exports = TrackStatusView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'trackstatus') {
    TrackStatusView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
