// Who's Talking's overlay page: the shared loop of an overlay with a session memory,
// the talker memory fed with every frame (a short transmission must not fall between
// two draws), the 200 ms tick moving the timer and the "ago" texts. Loaded last by
// radio.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var MemoryView = root.OmbrikMemoryView || require('../runtime/memory_view.js');
  var Features = root.RadioFeatures || require('./radio_features.js');
  var Logic = root.RadioLogic || require('./radio_logic.js');
  var Session = root.RadioSession || require('./radio_session.js');
  var Render = root.RadioRender || require('./radio_render.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The report's notice of a shown view; Hide when idle is the user's own choice and
  // keeps the overlay on.
  function describe(view) {
    var v = isObj(view) ? view : {};
    return { rows: 0, cars: 0, notice: 'radio: ' + (v.hiddenIdle ? 'hidden_idle' : v.state) };
  }

  function start(env) {
    var memory = Logic.tracker();
    return MemoryView.run({
      kind: 'radio', Session: Session, Render: Render, features: Features, describe: describe,
      memory: {
        feed: function (f, st) { memory.feed(f, { hold_s: st.hold_s, forget_s: st.forget_s, show_me: st.features.show_me === true }); },
        state: memory.state
      }
    }, env);
  }

  var RadioView = { start: start, describe: describe };

  root.RadioView = RadioView;
  if (typeof module === 'object' && module.exports) {
    module.exports = RadioView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'radio') {
    RadioView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
