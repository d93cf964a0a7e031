// Placed in every document of the alert box window before the page's own scripts. The
// page is a stream-alert service's and gets nothing of Ombrik: it reports its audio to
// the alerts process only through the document title, "OMBRIKAB|<event>|<n>".
(function () {
  'use strict';
  try {
    if (window.top !== window || window.__ombrikab) return;
    window.__ombrikab = 1;
  } catch (e) {
    return;
  }
  var count = 0;

  function say(event) {
    try {
      count += 1;
      document.title = 'OMBRIKAB|' + event + '|' + count;
    } catch (e) { /* the page may forbid it; nothing to report then */ }
  }

  function onPlaying(ev) {
    var el = ev.target;
    say(el && el.muted ? 'muted' : 'playing');
  }
  function onStopped() { say('stopped'); }

  // Elements outside the document (`new Audio()`) send their events to no one else:
  // they are listened to on their own, once, and the document's listeners skip them.
  var own = typeof WeakSet === 'function' ? new WeakSet() : null;
  function watch(el) {
    if (!own || !el || el.isConnected || own.has(el)) return;
    own.add(el);
    el.addEventListener('playing', onPlaying);
    el.addEventListener('ended', onStopped);
    el.addEventListener('pause', onStopped);
  }
  function fromDocument(handler) {
    return function (ev) {
      if (own && own.has(ev.target)) return;
      handler(ev);
    };
  }

  var media = window.HTMLMediaElement && window.HTMLMediaElement.prototype;
  if (media && typeof media.play === 'function') {
    var play = media.play;
    media.play = function () {
      try { watch(this); } catch (e) { /* never break the page's own sound */ }
      var result = play.apply(this, arguments);
      if (result && typeof result.then === 'function') {
        result.then(null, function (err) { say('blocked:' + ((err && err.name) || 'error')); });
      }
      return result;
    };
  }

  document.addEventListener('playing', fromDocument(onPlaying), true);
  document.addEventListener('ended', fromDocument(onStopped), true);
  document.addEventListener('pause', fromDocument(onStopped), true);

  var Source = window.AudioScheduledSourceNode;
  if (Source && Source.prototype && typeof Source.prototype.start === 'function') {
    var start = Source.prototype.start;
    Source.prototype.start = function () {
      try {
        var ctx = this.context;
        say(ctx && ctx.state !== 'running' ? 'blocked:suspended' : 'playing');
        this.addEventListener('ended', function () { say('stopped'); });
      } catch (e) { /* never break the page's own sound */ }
      return start.apply(this, arguments);
    };
  }

  window.__ombrikabTest = function () {
    var Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) {
      say('blocked:noaudio');
      return;
    }
    try {
      var ctx = new Ctx();
      var tone = function () {
        var osc = ctx.createOscillator();
        var gain = ctx.createGain();
        osc.type = 'sine';
        osc.frequency.value = 880;
        gain.gain.value = 0.12;
        osc.connect(gain);
        gain.connect(ctx.destination);
        osc.start();
        osc.stop(ctx.currentTime + 0.3);
      };
      if (ctx.state !== 'running') {
        ctx.resume().then(tone, function () { say('blocked:suspended'); });
      } else {
        tone();
      }
    } catch (e) {
      say('blocked:suspended');
    }
  };
})();
