// Home's Multi Chat card: the read-aloud and beep switches and a Test beep. The switches
// save the whole normalised `sound` object of the `chat` section and follow what the
// settings page saves (re-read on the "settings" change signal; every 3 s without it).
(function (root) {
  'use strict';

  var Sound = root.ChatSound || require('../settings/chat_sound.js');
  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');
  var READ_MS = 3000;
  var NO_OUTPUT = 'No sound output took the last sound: nothing is heard on this PC.';

  // The page's change receiver: one over the signal handed in (none when handed as
  // such), else the window's.
  function receiverOf(env) {
    if ('onChange' in env) {
      return typeof env.onChange === 'function' ? Changes.create({ onChange: env.onChange, invoke: env.invoke }) : null;
    }
    return env.changes || Changes.of(root);
  }

  // env: invoke, document, host, beep(kind, volume, sound) (the player's), setInterval,
  // clearInterval, follow (the page's reads on its change signal, as visible_timers';
  // optional), heard(fn) (the player's sound outcomes; optional), changes (the page's
  // change receiver) or onChange (the change signal, fn(topic, stamp)), when there is no
  // follow; optional. Answers
  // {stop, refresh} or null when there is nowhere to mount.
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!doc || !host || host.querySelector('.chat-sound-home')) return null;
    var box = doc.createElement('div');
    box.className = 'chat-sound-home';

    function check(id, text) {
      var label = doc.createElement('label');
      label.className = 'check';
      var input = doc.createElement('input');
      input.type = 'checkbox';
      input.id = id;
      var span = doc.createElement('span');
      span.textContent = text;
      label.appendChild(input);
      label.appendChild(span);
      box.appendChild(label);
      return input;
    }

    var tts = check('chat-tts-home', 'Read chat out loud (Spanish / English, system voices)');
    var beeps = check('chat-beep-home', 'Beep on new messages');
    var test = doc.createElement('button');
    test.type = 'button';
    test.id = 'chat-test-beep-home';
    test.textContent = 'Test beep';
    var said = doc.createElement('p');
    said.className = 'hint';
    said.id = 'chat-sound-home-msg';
    box.appendChild(test);
    box.appendChild(said);
    // Says so while the sounds reach no output, until one is heard again.
    var unheard = doc.createElement('p');
    unheard.className = 'hint';
    unheard.id = 'chat-sound-home-output';
    box.appendChild(unheard);
    var unhear = typeof env.heard === 'function' ? env.heard(function (r) {
      if (r.ok) unheard.textContent = '';
      else if (r.error === 'no_output') unheard.textContent = NO_OUTPUT;
    }) : null;
    host.appendChild(box);

    function readSound() { return Status.readSound(env, Sound.normalize); }

    function show(s) {
      tts.checked = Sound.ttsOn(s);
      beeps.checked = s.beep_on;
    }

    function refresh() { return readSound().then(show, function () {}); }

    function save(change) {
      return Status.saveSound(env, Sound.normalize, change).then(function (a) {
        said.textContent = Status.savedText(a);
        return refresh();
      }, function (e) {
        said.textContent = Status.failedText(e);
        return refresh();
      });
    }

    tts.addEventListener('change', function () {
      var on = tts.checked;
      save(Sound.ttsSwitch(on)).then(function () {
        return env.invoke('ui_note', { msg: 'chat sound: read aloud switched ' + (on ? 'on' : 'off') + ' on the Home card' });
      }).then(null, function () {});
    });
    beeps.addEventListener('change', function () { save({ beep_on: beeps.checked }); });
    test.addEventListener('click', function () {
      readSound().then(function (s) {
        if (typeof env.beep !== 'function') return false;
        return env.beep('chat', Math.max(1, s.beep_volume), Sound.soundFor('chat', s));
      }).then(function (ok) { said.textContent = ok ? '' : 'The beep could not play.'; }, function () {
        said.textContent = 'The beep could not play.';
      });
    });

    var stopped = false;
    var timer = null;
    var followed = null;
    var changes = typeof env.follow === 'function' ? null : receiverOf(env);
    if (typeof env.follow === 'function') timer = env.follow(refresh, READ_MS, ['settings']);
    else if (changes) followed = changes.follow('settings', function () { return stopped ? null : refresh(); });
    else timer = env.setInterval(refresh, READ_MS);
    refresh();
    return {
      stop: function () {
        stopped = true;
        if (timer !== null) env.clearInterval(timer);
        if (followed) followed.stop();
        if (unhear) unhear();
      },
      refresh: refresh
    };
  }

  var OmbrikChatSoundHome = { mount: mount, READ_MS: READ_MS, NO_OUTPUT: NO_OUTPUT };

  root.OmbrikChatSoundHome = OmbrikChatSoundHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikChatSoundHome;
})(typeof window !== 'undefined' ? window : globalThis);
