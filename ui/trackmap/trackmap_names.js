// Turn names by track key, for the "Names" turn labels: { key: { "1": "Name", ... } }.
// No track is listed, so every turn shows its number.
(function (root) {
  'use strict';

  var TrackMapNames = {};

  root.TrackMapNames = TrackMapNames;
  if (typeof module === 'object' && module.exports) module.exports = TrackMapNames;
})(typeof window !== 'undefined' ? window : globalThis);
