'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const R = require(path.join(UI, 'ask_engineer/ask_engineer_run.js'));
const X = require('./answers_fixture.js');
const { fakeClock } = require('../fakes.js');

// The run on a scripted core and a fake clock. The core numbers each listen, answers
// `state` from `core`, speaks each line for a second and answers the ops in `answers`.
function rig(opts = {}) {
  const clock = fakeClock();
  const settings = Object.assign({ talk_mode: 'hold', language: 'auto', features: {} }, opts.settings);
  const core = Object.assign({ on: true, seq: 0, phase: 'idle', result: {}, speaking: false, pit: {},
    cloud: { wanted: false, ready: false, builtin_only: false } }, opts.core);
  const car = Object.assign(X.car(), opts.car);
  const key = { down: opts.key === undefined ? false : opts.key };
  const calls = [];
  const cues = [];
  const answers = opts.answers || {};
  const engine = (op, p) => {
    calls.push({ op, p });
    if (op === 'state') return JSON.parse(JSON.stringify(core));
    if (op === 'listen') {
      core.seq += 1;
      core.phase = 'listening';
      core.result = {};
      return { seq: core.seq };
    }
    if (op === 'car') return car;
    if (op === 'say') {
      core.speaking = true;
      clock.setTimeout(() => { core.speaking = false; }, 1000);
    }
    if (answers[op]) return answers[op](p, core);
    return { ok: true };
  };
  const run = R.create({
    engine, settings: () => settings, frame: () => X.frame(), appLang: () => 'en', keyDown: () => key.down,
    cue: (k) => cues.push(k), changed() {}, now: clock.now,
  });
  const flush = () => new Promise((r) => setImmediate(r));
  let lastTick = clock.now();
  // Time moves on as the page's timers move it: holdTick every 60 ms while a key is held,
  // tick every 300 ms.
  async function pass(ms) {
    const end = clock.now() + ms;
    while (clock.now() < end) {
      clock.advance(60);
      if (run.holding()) run.holdTick();
      if (clock.now() - lastTick >= 300) {
        lastTick = clock.now();
        run.tick();
      }
      await flush();
    }
  }
  const ops = (name) => calls.filter((c) => c.op === name).map((c) => c.p);
  const r = {
    clock, settings, core, key, run, cues, pass, ops,
    said: () => ops('say').map((p) => p.text),
    press: async () => { await run.ptt(); await flush(); },
    hear: (text, extra) => {
      core.phase = 'heard';
      core.result = Object.assign({ heard: text, why: text ? 'heard' : 'no_speech' }, extra);
    },
    // Asks "Fuel 23 litres" and waits for the confirm listen to open.
    async fuelAsked() {
      await r.press();
      r.hear('Fuel 23 litres');
      await pass(300);
      await pass(3000);
    },
  };
  return r;
}

async function started(opts) {
  const r = rig(opts);
  await r.run.tick();
  return r;
}

test('AskEngineerRun: the listen and confirm flow', async (t) => {
  const READ_BACK = 'Fuel 23 liters, confirm?';
  const cases = [
    ['a tap listens 8 s and a second tap sends', {}, async (r) => {
      await r.press();
      await r.pass(600);
      await r.press();
    }, (r) => {
      assert.equal(r.ops('listen')[0].secs, 8);
      assert.equal(r.ops('listen')[0].hold, 1);
      assert.equal(r.ops('hold').length, 0);
      assert.equal(r.ops('stop').length, 1);
      assert.deepEqual(r.cues, ['open', 'close']);
    }],
    ['holding 400 ms keeps the microphone open and letting go sends', { key: true }, async (r) => {
      await r.press();
      await r.pass(300);
      assert.equal(r.ops('hold').length, 0);
      await r.pass(180);
      assert.equal(r.run.state().held, true);
      r.key.down = false;
      await r.pass(120);
    }, (r) => {
      assert.equal(r.ops('hold').length, 1);
      assert.equal(r.ops('stop').length, 1);
      assert.deepEqual(r.cues, ['open', 'close']);
    }],
    ['press to talk: a held key does nothing special', { key: true, settings: { talk_mode: 'press' } }, async (r) => {
      await r.press();
      await r.pass(1200);
      r.key.down = false;
      await r.pass(300);
    }, (r) => {
      assert.equal(r.ops('listen')[0].hold, undefined);
      assert.equal(r.ops('hold').length + r.ops('stop').length, 0);
      assert.equal(r.run.state().phase, 'listening');
    }],
    ['a pit command is read back, listened for 10 s, and "no" cancels', {}, async (r) => {
      await r.fuelAsked();
      assert.equal(r.ops('listen').length, 2);
      r.hear('no');
      await r.pass(300);
    }, (r) => {
      assert.deepEqual(r.said(), [READ_BACK, 'Cancelled.']);
      assert.equal(r.ops('listen')[1].secs, 10);
      assert.match(r.ops('listen')[1].phrases, /(^|\|)yes(\||$)/);
      assert.deepEqual(r.ops('pit').map((p) => [p.id, p.cmds, p.confirm]), [['x', '', 'cancel']]);
    }],
    ['silence after the read-back cancels as no answer', {}, async (r) => {
      await r.fuelAsked();
      await r.pass(13000);
      assert.equal(r.ops('pit').length, 0);
      await r.pass(1500);
    }, (r) => {
      assert.deepEqual(r.said(), [READ_BACK, 'No answer: cancelled.']);
      assert.deepEqual(r.ops('pit').map((p) => p.confirm), ['timeout']);
    }],
    ['"yes" sends the command and its result is said once', {}, async (r) => {
      await r.fuelAsked();
      r.hear('yes');
      await r.pass(300);
      r.core.pit = { id: r.ops('pit')[0].id, applied: true };
      await r.pass(3000);
    }, (r) => {
      const [sent] = r.ops('pit');
      assert.match(sent.id, /^p1-\d+$/);
      assert.deepEqual([sent.cmds, sent.parsed, sent.confirm], ['2:23', 'Fuel 23 L', 'yes']);
      assert.deepEqual(r.said(), [READ_BACK, 'Fuel 23 liters: set.']);
      assert.deepEqual(r.ops('hist').map((p) => p.line), ['Fuel 23 liters: set.']);
    }],
    ['a held key during the read-back opens the confirm listen at once and holds it', { key: true }, async (r) => {
      await r.press();
      r.key.down = false;
      await r.pass(120);
      r.hear('Fuel 23 litres');
      await r.pass(300);
      r.key.down = true;
      await r.press();
      await r.pass(480);
    }, (r) => {
      assert.equal(r.ops('listen').length, 2);
      assert.equal(r.ops('hold').length, 1);
      assert.equal(r.run.state().confirm, true);
    }],
    ['Built-in only answers a free question with the note and sends nothing', { settings: { features: { builtin_only: true, cloud_free: true } },
      core: { cloud: { wanted: true, ready: true } } }, async (r) => {
      await r.press();
      r.hear('tell me a joke about tyres');
      await r.pass(300);
    }, (r) => {
      assert.deepEqual(r.said(), [R.SPOKEN.set_only[1]]);
      assert.equal(r.ops('stt').length + r.ops('free').length, 0);
      assert.deepEqual(r.ops('miss').map((p) => p.why), ['builtin_only']);
    }],
    ['with the cloud off a free question is unavailable and nothing leaves', {}, async (r) => {
      await r.press();
      r.hear('tell me a joke about tyres');
      await r.pass(300);
    }, (r) => {
      assert.equal(r.run.state().phase, 'unavailable');
      assert.equal(r.ops('stt').length + r.ops('free').length, 0);
      assert.deepEqual(r.ops('miss').map((p) => p.why), ['cloud_off']);
    }],
    ['a guessed pit command is never applied', {}, async (r) => {
      await r.press();
      r.hear('', { why: 'heard', guess: 'add twenty litres', guess_conf: 0.5 });
      await r.pass(3000);
    }, (r) => {
      assert.deepEqual(r.said(), ['Say the pit command again.']);
      assert.equal(r.run.pending(), null);
      assert.equal(r.ops('pit').length, 0);
      assert.deepEqual(r.ops('miss').map((p) => p.why), ['pit_unclear']);
    }],
    ['the switch going off mid-question shows nothing and stops reacting', {}, async (r) => {
      await r.press();
      r.core.on = false;
      await r.pass(300);
      await r.press();
    }, (r) => {
      assert.equal(r.run.state().phase, 'idle');
      assert.equal(r.run.isOn(), false);
      assert.equal(r.ops('listen').length, 1);
      assert.equal(r.ops('stop').length, 0);
    }],
    ['an unreadable key works as press to talk', { key: null }, async (r) => {
      await r.press();
      await r.pass(1200);
      await r.press();
    }, (r) => {
      assert.equal(r.ops('listen')[0].hold, undefined);
      assert.equal(r.ops('hold').length, 0);
      assert.equal(r.ops('stop').length, 1);
    }],
    ['with an unreadable key a press during the confirm cancels it', { key: null }, async (r) => {
      await r.fuelAsked();
      await r.press();
      await r.pass(300);
    }, (r) => {
      assert.deepEqual(r.said(), [READ_BACK, 'Cancelled.']);
      assert.deepEqual(r.ops('pit').map((p) => p.confirm), ['cancel']);
    }],
    ['a quick tap during the confirm cancels it', {}, async (r) => {
      await r.fuelAsked();
      r.key.down = true;
      await r.press();
      await r.pass(120);
      r.key.down = false;
      await r.pass(420);
    }, (r) => {
      assert.deepEqual(r.said(), [READ_BACK, 'Cancelled.']);
    }],
    ['a command confirmed in one breath is sent without a read-back', {}, async (r) => {
      await r.press();
      r.hear('Fuel 23 litres yes');
      await r.pass(600);
    }, (r) => {
      assert.equal(r.ops('listen').length, 1);
      assert.deepEqual(r.ops('pit').map((p) => [p.cmds, p.confirm]), [['2:23', 'yes']]);
      assert.deepEqual(r.said(), []);
    }],
    ['out of the car the result says so', {}, async (r) => {
      await r.fuelAsked();
      r.hear('yes');
      await r.pass(300);
      r.core.pit = { id: r.ops('pit')[0].id, applied: false, why: 'not_in_car' };
      await r.pass(600);
    }, (r) => {
      assert.deepEqual(r.said(), [READ_BACK, 'You need to be in the car to change the pit stop.']);
    }],
    ['a result later than 6 s is said once, as failed', {}, async (r) => {
      await r.fuelAsked();
      r.hear('yes');
      await r.pass(300);
      await r.pass(6300);
      r.core.pit = { id: r.ops('pit')[0].id, applied: true };
      await r.pass(3000);
    }, (r) => {
      assert.deepEqual(r.said(), [READ_BACK, 'Fuel 23 liters: it did not apply. The session or the car does not allow it now.']);
      assert.equal(r.ops('hist').length, 0);
    }],
    ['a set question is answered from the live data and said', {}, async (r) => {
      await r.press();
      r.hear('How much fuel?');
      await r.pass(300);
    }, (r) => {
      assert.deepEqual(r.said(), ['You have 9.1 liters, 15 percent.']);
      assert.deepEqual(r.run.state().question, 'How much fuel?');
      assert.equal(r.run.state().source, 'local');
      assert.deepEqual(r.ops('path').map((p) => [p.path, p.topic]), [['exact', 'fuel']]);
    }],
    ['with answers not spoken nothing is said and no click plays', { settings: { features: { speak_answer: false } } }, async (r) => {
      await r.press();
      r.hear('How much fuel?');
      await r.pass(300);
    }, (r) => {
      assert.deepEqual(r.said(), []);
      assert.deepEqual(r.cues, []);
      assert.equal(r.run.state().answer, 'You have 9.1 liters, 15 percent.');
    }],
  ];
  for (const [name, opts, act, want] of cases) {
    await t.test(name, async () => {
      const r = await started(opts);
      await act(r);
      want(r);
    });
  }
});

test('AskEngineerRun: nothing heard is said as its note', async (t) => {
  const cases = [
    ['no_recognizer', 'nolang'], ['no_speech', 'nolang'], ['no_mic', 'nomic'], ['no_audio', 'noaudio'],
    ['mic_silent', 'silent'], ['something_else', 'miss'],
  ];
  for (const [why, note] of cases) {
    await t.test(why, async () => {
      const r = await started();
      await r.press();
      r.hear('', { why });
      await r.pass(300);
      assert.deepEqual(r.said(), [R.SPOKEN[note][1]]);
      assert.equal(r.run.state().note, note);
    });
  }
});

// The cloud allowed and ready: the core transcribes, then answers or fails.
function cloudRig(answers) {
  return started({
    settings: { features: { cloud_free: true } },
    core: { cloud: { wanted: true, ready: true } },
    answers: Object.assign({ stt: () => ({ ok: true, seq: 50 }), free: (p, core) => ({ ok: true, seq: 51 }) }, answers),
  });
}

async function askFree(r, transcript) {
  await r.press();
  r.hear('tell me a joke about tyres');
  await r.pass(300);
  Object.assign(r.core, { seq: 50, phase: 'stt_text', result: { text: transcript } });
  await r.pass(300);
  r.core.seq = 51;
}

test('AskEngineerRun: a free question through the cloud', async (t) => {
  await t.test('the transcript goes out with the race context and the answer is said', async () => {
    const r = await cloudRig();
    await askFree(r, 'why is my car sliding');
    const [free] = r.ops('free');
    assert.equal(free.q, 'why is my car sliding');
    assert.equal(JSON.parse(free.ctx).me.lap, 18);
    assert.equal(r.run.state().phase, 'thinking');
    Object.assign(r.core, { phase: 'free_answer', result: { answer: 'Your rears are hot.' } });
    await r.pass(300);
    assert.deepEqual(r.said(), ['Your rears are hot.']);
    assert.equal(r.run.state().source, 'cloud');
  });
  await t.test('a transcript that is a set question is answered here', async () => {
    const r = await cloudRig();
    await askFree(r, 'How much fuel?');
    assert.equal(r.ops('free').length, 0);
    assert.deepEqual(r.said(), ['You have 9.1 liters, 15 percent.']);
  });
  await t.test('the model asking again is the miss note', async () => {
    const r = await cloudRig();
    await askFree(r, 'why is my car sliding');
    Object.assign(r.core, { phase: 'free_answer', result: { answer: 'Say again, please.' } });
    await r.pass(300);
    assert.equal(r.run.state().note, 'miss');
  });
  await t.test('the Ask key does nothing while the cloud works', async () => {
    const r = await cloudRig();
    await askFree(r, 'why is my car sliding');
    r.core.phase = 'thinking';
    await r.press();
    await r.pass(30000);
    assert.equal(r.ops('listen').length, 1);
    assert.equal(r.run.state().phase, 'thinking');
  });
  const failed = [
    [{ error: 'busy' }, 'busy', [R.SPOKEN.busy[1]]],
    [{ error: 'offline' }, 'offline', [R.SPOKEN.dropped[1]]],
    [{ error: 'clip' }, 'stt', []],
    [{ error: 'empty', stage: 'stt' }, 'stt', []],
    [{ error: 'empty', stage: 'free' }, 'empty', []],
    [{ error: 'quota' }, 'quota', [R.SPOKEN.quota[1]]],
  ];
  for (const [result, reason, said] of failed) {
    await t.test('failed: ' + JSON.stringify(result), async () => {
      assert.equal(R.reasonOf(result), reason);
      const r = await cloudRig();
      await askFree(r, 'why is my car sliding');
      Object.assign(r.core, { phase: 'free_failed', result });
      await r.pass(300);
      assert.deepEqual(r.said(), said);
      assert.equal(r.run.state().phase, 'unavailable');
      assert.equal(r.run.cloud().reason, reason);
    });
  }
  await t.test('the quota note is said once until the quota clears', async () => {
    const r = await cloudRig();
    const fail = async () => {
      r.core.seq = 0;
      r.core.phase = 'idle';
      await r.pass(9300);
      await askFree(r, 'why is my car sliding');
      Object.assign(r.core, { phase: 'free_failed', result: { error: 'quota' } });
      await r.pass(300);
    };
    r.core.ai_status = 'quota_out';
    await fail();
    await fail();
    assert.deepEqual(r.said(), [R.SPOKEN.quota[1]]);
    r.core.ai_status = 'connected';
    await fail();
    assert.deepEqual(r.said(), [R.SPOKEN.quota[1], R.SPOKEN.quota[1]]);
  });
});

test('AskEngineerRun: automatic calls go through the gate and show while idle', async () => {
  const r = await started();
  const f = X.frame();
  r.run.frame(f);
  f.session.flags = 0x100; // the flag changes
  f.car_left_right = 'left';
  r.run.frame(f);
  assert.deepEqual([r.run.state().auto, r.run.state().answer], [true, 'Car left.']);
  await r.pass(300);
  // One line at a time: the second waits for the first to be spoken.
  assert.deepEqual(r.said(), ['Yellow flag.']);
  await r.pass(1500);
  assert.deepEqual(r.said(), ['Yellow flag.', 'Car left.']);
});

test('listening: the tick takes the level poll\'s recent read of the state instead of asking again', async () => {
  const r = rig();
  const flush = () => new Promise((res) => setImmediate(res));
  const asked = () => r.ops('state').length;
  // [what, level read before the tick (ms before it, or null for none), states asked by the tick]
  const rows = [
    ['no level read', null, 1],
    ['a level read 70 ms before', 70, 0],
    ['a level read 400 ms before', 400, 1],
  ];
  for (const [what, before, want] of rows) {
    if (before !== null) {
      await r.run.levelTick();
      await flush();
      r.clock.advance(before);
    } else {
      r.clock.advance(1000);
    }
    const n = asked();
    await r.run.tick();
    await flush();
    assert.equal(asked() - n, want, what);
  }
  // The read it takes is acted on as a read of its own would be.
  await r.press();
  r.hear('How much fuel?');
  await r.run.levelTick();
  await flush();
  const n = asked();
  await r.run.tick();
  await flush();
  assert.equal(asked(), n, 'no state asked');
  assert.equal(r.run.state().phase, 'answer', 'the heard question answered from the level read');
});
