// Who's Talking's sample: car #7 talking on All drivers for 12 s, Race Control and
// car #21 in the last-spoke list. The settings preview and move mode draw it.
(function (root) {
  'use strict';

  var T = 1800;

  function frame() {
    return {
      type: 'frame', t: T, player_idx: 1,
      radio: { talker_idx: 7, channel: '@ALL', talker_admin: false, talker_spectator: false },
      cars: [
        { idx: 7, number: '7', name: 'Alex Moreno', team_name: 'Moreno Racing', class_name: 'GT3', class_color: '#33CEFF' },
        { idx: 21, number: '21', name: 'Sam Keller', team_name: 'Sam Keller', class_name: 'GT3', class_color: '#33CEFF' },
        { idx: 0, number: '0', name: 'Pace Car', is_pace_car: true }
      ]
    };
  }

  function info(number, name, team, color, more) {
    return Object.assign({ number: number, name: name, team: team, cls: 'GT3', classColor: color, pace: false, channel: '@ALL',
      admin: false, spectator: false }, more);
  }

  function mem() {
    return {
      now: T,
      current: { idx: 7, since: T - 12, info: info('7', 'Alex Moreno', 'Moreno Racing', '#33CEFF') },
      last: [
        { idx: 0, when: T - 24, info: info('0', 'Pace Car', '', '', { cls: '', pace: true, channel: '@RACECONTROL' }) },
        { idx: 21, when: T - 41, info: info('21', 'Sam Keller', 'Sam Keller', '#33CEFF') }
      ]
    };
  }

  var RadioDemo = { frame: frame, mem: mem };

  root.RadioDemo = RadioDemo;
  if (typeof module === 'object' && module.exports) module.exports = RadioDemo;
})(typeof window !== 'undefined' ? window : globalThis);
