// "More display options" of the settings page's Features list: the display switches
// that no section of the overlay's list shows, gathered into one card after the third
// section, so every switch has a place.
(function (root) {
  'use strict';

  var TITLE = 'More display options';
  var AFTER = 3;

  // The display switches not named by any section (by id or by group) and not already
  // shown by a section's own controls (`shown`: the ids found in the built cards).
  function ids(features, sections, shown) {
    var named = Object.create(null);
    (Array.isArray(shown) ? shown : []).forEach(function (id) { named[id] = true; });
    var groups = Object.create(null);
    (Array.isArray(sections) ? sections : []).forEach(function (s) {
      if (!s) return;
      if (Array.isArray(s.ids)) s.ids.forEach(function (id) { named[id] = true; });
      if (typeof s.group === 'string') groups[s.group] = true;
    });
    return (Array.isArray(features) ? features : []).filter(function (f) {
      return f && f.group === 'display' && !groups.display && named[f.id] !== true;
    }).map(function (f) { return f.id; });
  }

  // The card's place among `count` built cards.
  function at(count) { return Math.min(AFTER, count); }

  // The feature ids a built card shows controls for.
  function shownIn(cards) {
    var out = [];
    cards.forEach(function (card) {
      Array.prototype.forEach.call(card.querySelectorAll('[data-feature]'), function (n) {
        out.push(n.getAttribute('data-feature'));
      });
    });
    return out;
  }

  var OmbrikDisplayMore = { TITLE: TITLE, ids: ids, at: at, shownIn: shownIn };

  root.OmbrikDisplayMore = OmbrikDisplayMore;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikDisplayMore;
})(typeof window !== 'undefined' ? window : globalThis);
