'use strict';
// What the Twitch and Kick rows of the Multi Chat settings say for each core status.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const Twitch = require(path.join(UI, 'chat', 'chat_twitch.js'));
const Kick = require(path.join(UI, 'chat', 'kick_settings.js'));

test('the Twitch row', () => {
  const cases = [
    [null, 'Engine not running', '', '', [false, false]],
    [{}, 'Not connected (Twitch chat still works, with subs, gifted subs, bits and raids)', '', '', [true, false]],
    [{ twitch: { code: ' ABCD-EFGH ' } }, 'Waiting for you to approve the code on Twitch', 'ABCD-EFGH', '', [false, true]],
    [{ twitch: { code: 'X'.repeat(30) } }, 'Waiting for you to approve the code on Twitch', 'X'.repeat(16), '', [false, true]],
    [{ twitch: { login: 'ana', eventsub: 'connected' } }, 'Connected as ana', '', 'Follows, channel points, hype trains and goals: on', [false, true]],
    [{ twitch: { login: 'ana', eventsub: 'connecting' } }, 'Connected as ana', '', 'Follows, channel points, hype trains and goals: connecting', [false, true]],
    [{ twitch: { login: 'ana', eventsub: 'error', auth_detail: 'token expired' } }, 'Connected as ana', '',
      'Follows, channel points, hype trains and goals: disconnected (token expired), trying again', [false, true]],
    [{ twitch: { login: 'a'.repeat(50), code: 'OLD' } }, 'Connected as ' + 'a'.repeat(40), '', 'Follows, channel points, hype trains and goals: disconnected (no answer), trying again', [false, true]],
    [{ twitch: { auth_detail: 'the code expired' } }, 'Not connected: the code expired', '', '', [true, false]],
  ];
  for (const [st, pill, code, events, buttons] of cases) {
    const v = Twitch.view(st);
    assert.deepEqual([v.pill, v.code, v.events, [v.connect, v.disconnect]], [pill, code, events, buttons], JSON.stringify(st));
  }
});

test('the Kick card', () => {
  const signed = (over) => ({ kick: Object.assign({ auth: 'signed_in', login: 'ana', state: 'connected' }, over) });
  const cases = [
    [null, 'Engine not running', '', '', false],
    [{}, 'Not signed in', '', '', false],
    [{ kick: { link: 'http://127.0.0.1:8775/ombrik/kick/signin' } }, 'Not signed in', 'http://127.0.0.1:8775/ombrik/kick/signin', '', false],
    [{ kick: { link: 'javascript:alert(1)' } }, 'Not signed in', '', '', false],
    [{ kick: { auth: 'expired' } }, 'Kick sign-in expired', '', '', false],
    [{ kick: { note: 'update' } }, 'Update Ombrik to use Kick', '', '', false],
    [{ kick: { note: 'unavailable' } }, 'Kick sign-in not available yet', '', '', false],
    [signed({}), 'Signed in as ana', '', 'Kick: Connected · offline', true],
    [signed({ detail: 'live', viewers: 1234 }), 'Signed in as ana', '', 'Kick: Connected · live · 1234 watching', true],
    [signed({ live: true, detail: 'offline', viewers: 1234 }), 'Signed in as ana', '', 'Kick: Connected · offline', true],
    [signed({ detail: 'live', viewers: '12a' }), 'Signed in as ana', '', 'Kick: Connected · live', true],
    [signed({ state: 'reconnecting', error: 'socket closed' }), 'Signed in as ana', '', 'Kick: Reconnecting (socket closed)', true],
    [signed({ state: 'error', error: 'banned' }), 'Signed in as ana', '', 'Kick: Error (banned)', true],
    [signed({ state: 'connecting' }), 'Signed in as ana', '', 'Kick: Connecting...', true],
  ];
  for (const [st, account, link, pill, signedIn] of cases) {
    const v = Kick.view(st);
    assert.deepEqual([v.account, v.link, v.pill, v.signedIn], [account, link, pill, signedIn], JSON.stringify(st));
  }
});
