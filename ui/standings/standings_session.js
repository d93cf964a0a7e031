// One path from the saved `standings` and `theme` sections to a view, shared by the
// overlay and its settings preview, and the hash of what was applied.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Table = root.OmbrikTableSession || require('../table/table_session.js');
  var Features = root.StandingsFeatures || require('./standings_features.js');
  var Logic = root.StandingsLogic || require('./standings_logic.js');

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function applied(st, theme) { return Table.applied(Features.normalize(st), theme); }

  function colors(theme) { return Tokens.resolve(isObj(theme) ? theme : {}); }

  function hash(st, theme) { return Registry.hashOf(applied(st, theme)); }

  var plainBuild = Table.builder(Features.normalize, Logic.compute, function () { return root.StandingsDemo; },
    function (o, sample) {
      return { now: o.now, battle: sample ? null : o.battle, holdMem: sample ? null : o.holdMem || null };
    });

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var StandingsSession = { applied: applied, colors: colors, hash: hash, build: build };

  root.StandingsSession = StandingsSession;
  if (typeof module === 'object' && module.exports) module.exports = StandingsSession;
})(typeof window !== 'undefined' ? window : globalThis);
