// The Engineer's sample for the settings preview and move mode without a live session:
// lap 18 of 20 with 9.1 L at 2.6 L a lap in a 60 L tank, P4 in class with a car 0.6 s
// ahead, and the answer to "Do I have enough fuel?" worked out from it as a live one is.
(function (root) {
  'use strict';

  var A = root.AskEngineerAnswers || require('./ask_engineer_answers.js');

  var QUESTION = { es: '¿Me alcanza el combustible?', en: 'Do I have enough fuel?' };

  function frame() {
    return {
      type: 'frame', source: 'sample', t: 1520, player_idx: 3, player_mode: 'in_car',
      session: { session_type: 'Race', laps_total: 20, flags: 0 },
      fuel: { level_l: 9.1, est_per_lap_l: 2.6, tank_l: 60, my_lap_s: 92.4, display_units: 1 },
      cars: [
        { idx: 3, name: 'Alex Driver', lap: 18, completed_laps: 17, position: 4, class_position: 4, class_id: 1,
          gap_ahead_s: 0.6, gap_behind_s: 1.8 },
        { idx: 5, name: 'Sam Fast', lap: 18, completed_laps: 17, position: 3, class_position: 3, class_id: 1 }
      ]
    };
  }

  // The run's shown state for the sample question, in the language asked.
  function state(lang) {
    var l = lang === 'es' ? 'es' : 'en';
    return {
      phase: 'answer', question: QUESTION[l], source: 'local', lang: l, note: '', held: false, confirm: false,
      waitLimit: false, auto: false, answer: A.answer({ topic: 'fuel_enough', lang: l }, frame(), l, { car: {} })
    };
  }

  var AskEngineerDemo = { frame: frame, state: state, QUESTION: QUESTION };

  root.AskEngineerDemo = AskEngineerDemo;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerDemo;
})(typeof window !== 'undefined' ? window : globalThis);
