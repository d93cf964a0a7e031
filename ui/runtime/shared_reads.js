// One bridge call for the page's modules that read the same thing at the same moment
// (Home, its tab bar and its Data Blocks card each read the shell state every second):
// a read asked while the same read is on its way shares its answer. A read asked after
// any other command is sent anew, so it sees what that command changed (the shell runs
// a page's commands in the order they were asked); so is one asked after the process's
// change signal, since a read on its way may have been answered before the change.
(function (root) {
  'use strict';

  // Commands that change nothing and answer text, which the callers each parse.
  var READS = ['get_state', 'read_section'];

  // Answers an invoke(name, args) that shares reads through `invoke`. `onChange`: the
  // process's change signal (fn(topic, stamp)), subscribed before the page's readers.
  function wrap(invoke, onChange) {
    var out = {};  // the reads on their way, by name and arguments
    if (typeof onChange === 'function') onChange(function () { out = {}; });

    return function (name, args) {
      if (READS.indexOf(name) < 0) {
        out = {};
        return invoke(name, args);
      }
      var key = name + ' ' + JSON.stringify(args === undefined ? {} : args);
      if (out[key]) return out[key];
      var asked = Promise.resolve(invoke(name, args));
      var mine = out;
      var done = function () { if (mine[key] === asked) delete mine[key]; };
      asked.then(done, done);
      out[key] = asked;
      return asked;
    };
  }

  var OmbrikSharedReads = { wrap: wrap, READS: READS };
  root.OmbrikSharedReads = OmbrikSharedReads;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSharedReads;
})(typeof window !== 'undefined' ? window : globalThis);
