// The Relative draws through the tables' shared renderer (the grid engine with the
// shared theme's colours and look).
(function (root) {
  'use strict';

  var RelativeRender = root.OmbrikTableRender || require('../table/table_render.js');

  root.RelativeRender = RelativeRender;
  if (typeof module === 'object' && module.exports) module.exports = RelativeRender;
})(typeof window !== 'undefined' ? window : globalThis);
