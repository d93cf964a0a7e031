'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const A = require(path.join(UI, 'ask_engineer/ask_engineer_answers.js'));
const X = require('./answers_fixture.js');

const NOW = new Date(2026, 11, 16, 9, 5, 30).getTime();
const NA = ['That data is not available.', 'Ese dato no está disponible.'];
const NOT_YET = ['I do not have that yet.', 'Todavía no tengo ese dato.'];
const NO_BURN = ['I do not know the use per lap yet.', 'Todavía no sé el consumo por vuelta.'];
const IMP = { 'car.display_units': 0 };
const QUESTIONS = ['fuel', 'fuel_laps', 'fuel_enough', 'fuel_use', 'fuel_to_end', 'fuel_for_laps', 'fuel_for_minutes', 'time_left',
  'laps_left', 'how', 'gap_ahead', 'gap_behind', 'position', 'last_lap', 'best_lap', 'fastest_lap', 'delta', 'sectors',
  'where_faster', 'where_slower', 'tyres', 'tyre_wear', 'tyre_temps', 'tyre_press', 'tyre_sets', 'oil', 'water', 'engine',
  'damage', 'fast_repairs', 'brakes', 'incidents', 'incident_limit', 'penalty', 'flag', 'pit_for_flag', 'pit_window',
  'pits_open', 'pit_set', 'repair_left', 'weather', 'track_temp', 'air_temp', 'who', 'other_last', 'other_best',
  'other_irating', 'other_license', 'other_class', 'other_tyres', 'sof', 'radio', 'clock'];

function ask(match, changes, lang) {
  const f = X.frame();
  const c = X.car();
  X.patch(f, c, changes);
  return A.answer(typeof match === 'string' ? { topic: match } : match, f, lang, { car: c, sectors: X.sectors(), now: NOW });
}

// [question, changes to the race, English, Spanish]. The first row of each topic is the
// full race; the rows after it take away each value the answer reads.
const ROWS = [
  ['radio', {}, 'Yes, loud and clear.', 'Sí, te escucho fuerte y claro.'],
  ['clock', {}, 'It is 9:05.', 'Son las 9:05.'],
  ['brakes', {}, 'iRacing does not give brake temperatures.', 'iRacing no da la temperatura de los frenos.'],
  ['fuel', {}, 'You have 9.1 liters, 15 percent.', 'Tienes 9.1 litros, 15 por ciento.'],
  ['fuel', { 'car.fuel_pct': 42 }, 'You have 9.1 liters, 42 percent.', 'Tienes 9.1 litros, 42 por ciento.'],
  ['fuel', { 'car.fuel_pct': undefined }, 'You have 9.1 liters.', 'Tienes 9.1 litros.'],
  ['fuel', { 'fuel.level_l': undefined }, ...NA],
  ['fuel', IMP, 'You have 2.4 gallons, 15 percent.', 'Tienes 2.4 galones, 15 por ciento.'],
  ['fuel_enough', {}, 'Yes. You have fuel for 3 laps; 3 to go.', 'Sí. Tienes combustible para 3 vueltas; faltan 3.'],
  ['fuel_enough', { 'fuel.level_l': 5 }, 'No. You have fuel for 1 laps and 3 are left. You are 4.1 liters short.',
    'No. Tienes combustible para 1 vueltas y quedan 3. Te faltan 4.1 litros.'],
  ['fuel_enough', { 'fuel.level_l': 5, ...IMP }, 'No. You have fuel for 1 laps and 3 are left. You are 1.1 gallons short.',
    'No. Tienes combustible para 1 vueltas y quedan 3. Te faltan 1.1 galones.'],
  // 9.1 / 2.6 is 3.4999999999999996 in doubles: still good for 3.5 laps.
  ['fuel_enough', { 'session.session_type': 'Practice' }, 'You have 9.1 liters, good for 3.5 laps.', 'Tienes 9.1 litros, para 3.5 vueltas.'],
  ['fuel_enough', { 'session.laps_total': undefined, 'session.time_remaining_s': undefined }, 'You have 9.1 liters, good for 3.5 laps.',
    'Tienes 9.1 litros, para 3.5 vueltas.'],
  ['fuel_enough', { 'fuel.est_per_lap_l': undefined }, 'You have 9.1 liters. I do not know the use per lap yet.',
    'Tienes 9.1 litros. Todavía no sé el consumo por vuelta.'],
  ['fuel_enough', { 'fuel.level_l': undefined }, ...NOT_YET],
  ['fuel_laps', {}, 'You have fuel for 3 laps. 3 to go.', 'Tienes combustible para 3 vueltas. Faltan 3.'],
  ['fuel_laps', { 'session.laps_total': undefined, 'session.time_remaining_s': undefined }, 'You have fuel for 3 laps.',
    'Tienes combustible para 3 vueltas.'],
  ['fuel_laps', { 'fuel.est_per_lap_l': undefined }, ...NO_BURN],
  ['fuel_laps', { 'fuel.level_l': undefined }, ...NA],
  ['fuel_use', {}, 'You use 2.60 liters per lap.', 'Gastas 2.60 litros por vuelta.'],
  ['fuel_use', IMP, 'You use 0.69 gallons per lap.', 'Gastas 0.69 galones por vuelta.'],
  ['fuel_use', { 'fuel.est_per_lap_l': undefined, 'fuel.laps_used_l': [2, 3] }, 'You use 2.50 liters per lap.', 'Gastas 2.50 litros por vuelta.'],
  ['fuel_use', { 'fuel.est_per_lap_l': undefined }, 'Not enough laps yet to measure the fuel use.', 'Todavía faltan vueltas para medir el consumo.'],
  ['fuel_to_end', {}, 'To finish you need 9.1 liters. You already have it.', 'Para terminar necesitas 9.1 litros. Ya lo tienes.'],
  ['fuel_to_end', { 'fuel.level_l': 5 }, 'To finish you need 9.1 liters. You are 4.1 liters short.',
    'Para terminar necesitas 9.1 litros. Te faltan 4.1 litros.'],
  ['fuel_to_end', { 'fuel.level_l': 5, ...IMP }, 'To finish you need 2.4 gallons. You are 1.1 gallons short.',
    'Para terminar necesitas 2.4 galones. Te faltan 1.1 galones.'],
  ['fuel_to_end', { 'fuel.level_l': undefined }, 'To finish you need 9.1 liters.', 'Para terminar necesitas 9.1 litros.'],
  ['fuel_to_end', { 'fuel.est_per_lap_l': undefined }, 'I cannot work that out yet: the fuel use or the distance to go is missing.',
    'Todavía no puedo calcularlo: falta el consumo o la distancia que queda.'],
  ['fuel_to_end', { 'session.laps_total': undefined, 'session.time_remaining_s': undefined },
    'I cannot work that out yet: the fuel use or the distance to go is missing.',
    'Todavía no puedo calcularlo: falta el consumo o la distancia que queda.'],
  [{ topic: 'fuel_for_laps', n: 10 }, {}, 'For 10 laps: 27.3 liters.', 'Para 10 vueltas: 27.3 litros.'],
  [{ topic: 'fuel_for_laps', n: 10 }, IMP, 'For 10 laps: 7.2 gallons.', 'Para 10 vueltas: 7.2 galones.'],
  [{ topic: 'fuel_for_laps', n: 10 }, { 'fuel.est_per_lap_l': undefined }, ...NO_BURN],
  [{ topic: 'fuel_for_minutes', n: 30 }, {}, 'For 30 minutes: 53.3 liters.', 'Para 30 minutos: 53.3 litros.'],
  [{ topic: 'fuel_for_minutes', n: 30 }, { 'fuel.my_lap_s': undefined }, 'For 30 minutes: 52.6 liters.', 'Para 30 minutos: 52.6 litros.'],
  [{ topic: 'fuel_for_minutes', n: 30 }, { 'fuel.my_lap_s': undefined, 'me.last_lap_s': undefined, 'me.best_lap_s': undefined },
    'I do not know the fuel use or the lap time yet.', 'Todavía no sé el consumo o el tiempo de vuelta.'],
  [{ topic: 'fuel_for_minutes', n: 30 }, { 'fuel.est_per_lap_l': undefined }, 'I do not know the fuel use or the lap time yet.',
    'Todavía no sé el consumo o el tiempo de vuelta.'],
  ['time_left', {}, '31 minutes and 5 seconds left.', 'Quedan 31 minutos y 5 segundos.'],
  ['time_left', { 'session.time_remaining_s': 604800 }, 'The session is not timed.', 'La sesión no es por tiempo.'],
  ['time_left', { 'session.time_remaining_s': undefined }, 'The session is not timed.', 'La sesión no es por tiempo.'],
  ['laps_left', {}, '3 laps to go.', 'Faltan 3 vueltas.'],
  ['laps_left', { 'car.laps_remain_ex': undefined, 'me.lap': 16 }, '5 laps to go.', 'Faltan 5 vueltas.'],
  ['laps_left', { 'car.laps_remain_ex': undefined, 'session.laps_total': 32767 }, 'On time, about 22 laps.', 'Por tiempo, unas 22 vueltas.'],
  ['laps_left', { 'car.laps_remain_ex': undefined, 'session.laps_total': undefined, 'session.time_remaining_s': undefined },
    'There is no known lap limit.', 'No hay un límite de vueltas conocido.'],
  ['how', {}, 'You are P2, 1.2 to the car ahead, 2.5 over the car behind, fuel for 3 laps, enough fuel.',
    'Vas P2, 1.2 con el de adelante, 2.5 sobre el de atrás, combustible para 3 vueltas, combustible suficiente.'],
  ['how', { 'fuel.level_l': 5 }, 'You are P2, 1.2 to the car ahead, 2.5 over the car behind, fuel for 1 laps, short on fuel.',
    'Vas P2, 1.2 con el de adelante, 2.5 sobre el de atrás, combustible para 1 vueltas, corto de combustible.'],
  ['how', { 'fuel.level_l': undefined, 'me.gap_ahead_s': undefined, 'me.gap_behind_s': undefined },
    'You are P2.', 'Vas P2.'],
  ['how', { 'fuel.level_l': undefined, 'me.gap_ahead_s': undefined, 'me.gap_behind_s': undefined, 'me.position': undefined,
    'me.class_position': undefined }, ...NOT_YET],
  ['gap_ahead', {}, 'The car ahead is 1.2 seconds up the road.', 'El de adelante va 1.2 segundos por delante.'],
  ['gap_ahead', { 'me.gap_ahead_s': undefined }, 'Nobody close ahead.', 'Nadie cerca adelante.'],
  ['gap_behind', {}, 'The car behind is 2.5 seconds back.', 'El de atrás está a 2.5 segundos.'],
  ['gap_behind', { 'me.gap_behind_s': 0 }, 'Nobody close behind.', 'Nadie cerca atrás.'],
  ['position', {}, 'You are P3 overall, P2 in class.', 'Vas P3 en general, P2 en la clase.'],
  ['position', { 'me.class_position': undefined }, 'You are P3.', 'Vas P3.'],
  ['position', { 'me.class_position': 3 }, 'You are P3.', 'Vas P3.'],
  ['position', { 'me.class_position': undefined, 'me.position': undefined }, ...NA],
  ['last_lap', {}, 'Your last lap was 1:31.234. Your best is 1:30.500.', 'Tu última vuelta fue 1:31.234. Tu mejor es 1:30.500.'],
  ['last_lap', { 'me.best_lap_s': undefined, 'me.last_lap_s': 58.1 }, 'Your last lap was 58.100 seconds.', 'Tu última vuelta fue 58.100 segundos.'],
  ['last_lap', { 'me.last_lap_s': -1 }, 'You do not have a lap yet.', 'Todavía no tienes una vuelta.'],
  ['best_lap', {}, 'Your best lap is 1:30.500.', 'Tu mejor vuelta es 1:30.500.'],
  ['best_lap', { 'me.best_lap_s': undefined }, 'You do not have a valid lap yet.', 'Todavía no tienes una vuelta válida.'],
  // The GT4's 1:28.000 is not my class.
  ['fastest_lap', {}, 'The fastest lap in class is 1:29.950, by Bo Lee.', 'La vuelta rápida de la clase es 1:29.950, de Bo Lee.'],
  ['fastest_lap', { 'ahead.name': undefined }, 'The fastest lap in class is 1:29.950.', 'La vuelta rápida de la clase es 1:29.950.'],
  ['fastest_lap', { 'me.best_lap_s': undefined, 'ahead.best_lap_s': undefined }, 'There is no fastest lap yet.', 'Todavía no hay vuelta rápida.'],
  ['delta', {}, 'Delta to your best: \u22120.23.', 'Delta con tu mejor: \u22120.23.'],
  ['delta', { lap_delta: { best_s: 0.5, best_ok: true } }, 'Delta to your best: +0.50.', 'Delta con tu mejor: +0.50.'],
  ['delta', { lap_delta: undefined, lap_delta_best_s: 0.123 }, 'Delta to your best: +0.12.', 'Delta con tu mejor: +0.12.'],
  ['delta', { lap_delta: { best: { s: 0.4, ok: false } } }, 'iRacing does not give a valid delta yet.', 'iRacing todavía no da un delta válido.'],
  ['delta', { lap_delta: { best_s: 0.4, best_ok: false } }, 'iRacing does not give a valid delta yet.', 'iRacing todavía no da un delta válido.'],
  ['delta', { lap_delta: undefined }, 'iRacing does not give a valid delta yet.', 'iRacing todavía no da un delta válido.'],
  ['sectors', {}, 'S1 30.1, S2 29.5, S3 31.0.', 'S1 30.1, S2 29.5, S3 31.0.'],
  ['sectors', { sectors: [0.5] }, 'iRacing gives no sectors on this track.', 'iRacing no da sectores en esta pista.'],
  ['sectors', { player_idx: 3 }, 'I do not have your sectors yet.', 'Todavía no tengo tus sectores.'],
  ['where_faster', {}, 'You gain 0.4 in sector 1.', 'Ganas 0.4 en el sector 1.'],
  ['where_slower', {}, 'You lose 0.5 in sector 2.', 'Pierdes 0.5 en el sector 2.'],
  ['where_faster', { 'ahead.idx': 9 }, 'Not enough laps yet to compare sectors.', 'Todavía faltan vueltas para comparar sectores.'],
  ['where_slower', { 'me.position': undefined }, 'There is no car to compare with.', 'No hay con quién comparar.'],
  ['tyres', {}, 'You are on Soft.', 'Vas con Soft.'],
  ['tyres', { 'me.tyre_compound': 2 }, 'You are on Wet.', 'Vas con Wet.'],
  ['tyres', { 'me.tyre_compound': undefined }, 'This series does not publish the compound.', 'Esta serie no publica el compuesto.'],
  ['tyre_wear', {}, 'Tread left, percent: left front 91, right front 88, left rear 95, right rear 93.',
    'Banda que queda, por ciento: delantera izquierda 91, delantera derecha 88, trasera izquierda 95, trasera derecha 93.'],
  ['tyre_wear', { 'car.wear_pct': { RR: [50] } }, 'Tread left, percent: right rear 50.', 'Banda que queda, por ciento: trasera derecha 50.'],
  ['tyre_wear', { 'car.wear_pct': undefined }, ...NA],
  ['tyre_temps', {}, 'Temperatures: left front 85, right front 86, left rear 80, right rear 80.',
    'Temperaturas: delantera izquierda 85, delantera derecha 86, trasera izquierda 80, trasera derecha 80.'],
  ['tyre_temps', IMP, 'Temperatures: left front 186, right front 187, left rear 175, right rear 176.',
    'Temperaturas: delantera izquierda 186, delantera derecha 187, trasera izquierda 175, trasera derecha 176.'],
  ['tyre_temps', { 'car.tyre_temp_c': undefined }, ...NA],
  ['tyre_press', {}, 'Cold pressures, kPa: left front 172, right front 172, left rear 165, right rear 166. iRacing does not give hot pressures.',
    'Presiones en frío, kPa: delantera izquierda 172, delantera derecha 172, trasera izquierda 165, trasera derecha 166. iRacing no da las presiones en caliente.'],
  ['tyre_press', IMP, 'Cold pressures, psi: left front 25.0, right front 24.9, left rear 23.9, right rear 24.0. iRacing does not give hot pressures.',
    'Presiones en frío, psi: delantera izquierda 25.0, delantera derecha 24.9, trasera izquierda 23.9, trasera derecha 24.0. iRacing no da las presiones en caliente.'],
  ['tyre_press', { 'car.cold_kpa': undefined }, ...NA],
  ['tyre_sets', {}, 'You have 4 sets left.', 'Te quedan 4 juegos.'],
  ['tyre_sets', { 'car.tyre_sets_available': 255 }, 'There is no tyre set limit in this session.', 'No hay límite de juegos en esta sesión.'],
  ['tyre_sets', { 'car.tyre_sets_available': undefined }, 'There is no tyre set limit in this session.', 'No hay límite de juegos en esta sesión.'],
  ['oil', {}, 'Oil at 95 degrees.', 'Aceite a 95 grados.'],
  ['oil', IMP, 'Oil at 204 degrees Fahrenheit.', 'Aceite a 204 grados Fahrenheit.'],
  ['oil', { 'car.oil_temp_c': undefined }, ...NA],
  ['water', {}, 'Water at 88 degrees.', 'Agua a 88 grados.'],
  ['water', { 'car.water_temp_c': undefined }, ...NA],
  ['engine', {}, 'The engine looks OK. oil 95 degrees, water 88 degrees, 13.8 volts.',
    'El motor se ve bien. aceite 95 grados, agua 88 grados, 13.8 voltios.'],
  ['engine', { 'car.engine_warnings': 0x11, 'car.oil_temp_c': undefined, 'car.voltage': undefined, ...IMP },
    'There is an engine warning. water 190 degrees Fahrenheit.', 'Hay un aviso del motor. agua 190 grados Fahrenheit.'],
  ['engine', { 'car.oil_temp_c': undefined, 'car.water_temp_c': undefined, 'car.voltage': undefined }, 'The engine looks OK.', 'El motor se ve bien.'],
  ['engine', { 'car.engine_warnings': undefined, 'car.oil_temp_c': undefined, 'car.water_temp_c': undefined, 'car.voltage': undefined }, ...NA],
  ['damage', {}, 'Telemetry shows no tow, repair or engine warning. iRacing does not publish damage percentages.',
    'La telemetría no muestra grúa, reparación ni aviso del motor. iRacing no publica porcentajes de daño.'],
  ['damage', { 'car.engine_warnings': 1, 'car.tow_time_s': 30, 'car.repair_left_s': 12.4, 'car.opt_repair_left_s': 40, 'car.my_flags': 0x100000 },
    'There is: engine warning, tow, 12 seconds of required repair, 40 seconds of optional repair, repair flag.',
    'Hay: aviso del motor, grúa, 12 segundos de reparación obligatoria, 40 segundos de reparación opcional, bandera de reparación.'],
  ['fast_repairs', {}, 'You have 1 fast repairs left.', 'Te quedan 1 reparaciones rápidas.'],
  ['fast_repairs', { 'car.fast_repair_available': 255 }, 'Fast repairs are unlimited.', 'Las reparaciones rápidas son ilimitadas.'],
  ['fast_repairs', { 'car.fast_repair_available': undefined }, ...NA],
  ['incidents', {}, 'You have 4 incidents, 6 for the team.', 'Tienes 4 incidentes, 6 del equipo.'],
  ['incidents', { 'car.team_incidents': 4 }, 'You have 4 incidents.', 'Tienes 4 incidentes.'],
  ['incidents', { 'car.team_incidents': undefined }, 'You have 4 incidents.', 'Tienes 4 incidentes.'],
  ['incidents', { 'me.incident_count': undefined }, ...NOT_YET],
  ['incident_limit', {}, 'The limit is 17 incidents.', 'El límite es de 17 incidentes.'],
  ['incident_limit', { 'car.incident_limit': '25' }, 'The limit is 25 incidents.', 'El límite es de 25 incidentes.'],
  ...['unlimited', '', 0, undefined].map((v) => ['incident_limit', { 'car.incident_limit': v }, 'This session has no incident limit.',
    'Esta sesión no tiene límite de incidentes.']),
  ['penalty', {}, 'You have no penalty.', 'No tienes penalización.'],
  ['penalty', { 'car.my_flags': 0x20000 | 0x10000 }, 'You are disqualified.', 'Estás descalificado.'],
  ['penalty', { 'session.flags': 0x10000 | 0x100000 }, 'You have a black flag: a penalty to serve.', 'Tienes bandera negra: una penalización que cumplir.'],
  ['penalty', { 'me.flags': 0x100000 | 0x80000 }, 'You have a repair flag.', 'Tienes bandera de reparación.'],
  ['penalty', { 'car.my_flags': 0x80000, 'car.weight_penalty_kg': 25 }, 'You have a warning: furled black flag.', 'Tienes un aviso: bandera negra enrollada.'],
  ['penalty', { 'car.weight_penalty_kg': 25.4 }, 'You have 25 kilos of weight penalty.', 'Tienes 25 kilos de penalización de peso.'],
  ['flag', {}, 'Green flag.', 'Bandera verde.'],
  ['flag', { 'session.flags': 0x1 }, 'Checkered flag.', 'Bandera a cuadros.'],
  ['flag', { 'session.flags': undefined }, 'Green flag.', 'Bandera verde.'],
  ['pit_for_flag', {}, 'No, no flag makes you pit.', 'No, ninguna bandera te obliga a entrar.'],
  ['pit_for_flag', { 'car.my_flags': 0x100000 }, 'Yes: repair flag, you have to pit.', 'Sí: bandera de reparación, tienes que entrar.'],
  ['pit_for_flag', { 'me.flags': 0x10000 }, 'Yes: black flag.', 'Sí: bandera negra.'],
  ['pit_window', {}, 'No stop needed: you can make it to the end.', 'No hace falta parar: llegas al final.'],
  ['pit_window', { 'fuel.level_l': 5 }, 'You must stop within 1 laps. The window is open: a full tank gets you to the end.',
    'Tienes que parar dentro de 1 vueltas. La ventana está abierta: con el tanque lleno llegas al final.'],
  ['pit_window', { 'fuel.level_l': 5, 'fuel.tank_l': 6 }, 'You must stop within 1 laps. The window opens in 1 laps.',
    'Tienes que parar dentro de 1 vueltas. La ventana se abre en 1 vueltas.'],
  ['pit_window', { 'fuel.level_l': 5, 'fuel.tank_l': undefined }, 'You must stop within 1 laps.', 'Tienes que parar dentro de 1 vueltas.'],
  ['pit_window', { 'car.pits_open': false, 'car.repair_left_s': 10 }, 'The pits are closed. You have to pit for repairs. No stop needed: you can make it to the end.',
    'Los pits están cerrados. Tienes que entrar a reparar. No hace falta parar: llegas al final.'],
  ['pit_window', { 'fuel.level_l': undefined }, ...NOT_YET],
  ['pit_window', { 'session.laps_total': undefined, 'session.time_remaining_s': undefined }, ...NOT_YET],
  ['pits_open', {}, 'Yes, the pits are open.', 'Sí, los pits están abiertos.'],
  ['pits_open', { 'car.pits_open': false }, 'No, the pits are closed.', 'No, los pits están cerrados.'],
  ['pits_open', { 'car.pits_open': undefined, 'session.pits_open': false }, 'No, the pits are closed.', 'No, los pits están cerrados.'],
  ['pits_open', { 'car.pits_open': undefined }, ...NA],
  ['pit_set', {}, 'For the stop: fuel 20.0 liters, tyres left front and right front, fast repair.',
    'Para la parada: combustible 20.0 litros, neumáticos delantera izquierda y delantera derecha, reparación rápida.'],
  ['pit_set', { 'car.pitsv': { PitSvFlags: 15 | 32, PitSvFuel: 20 }, ...IMP }, 'For the stop: no fuel, four tyres, tear-off.',
    'Para la parada: sin combustible, cuatro neumáticos, tear-off.'],
  ['pit_set', { 'car.pitsv': { PitSvFlags: 16, PitSvFuel: 20 }, ...IMP }, 'For the stop: fuel 5.3 gallons, no tyres.',
    'Para la parada: combustible 5.3 galones, sin neumáticos.'],
  ['pit_set', { 'car.pitsv': undefined }, ...NA],
  ['repair_left', {}, 'There is no repair in progress.', 'No hay ninguna reparación en curso.'],
  ['repair_left', { 'car.repair_left_s': 12.4, 'car.opt_repair_left_s': 40 }, 'Repair: 12 seconds required, 40 optional.',
    'Reparación: 12 segundos obligatorios, 40 opcionales.'],
  ['weather', {}, 'Track at 30 degrees, air at 22, track is dry.', 'Pista a 30 grados, aire a 22, pista seca.'],
  ['weather', { 'session.track_wetness': 3, ...IMP }, 'Track at 87 degrees Fahrenheit, air at 71, track is wet.',
    'Pista a 87 grados Fahrenheit, aire a 71, pista mojada.'],
  ['weather', { 'session.track_temp_c': undefined }, 'Air at 22, track is dry.', 'Aire a 22, pista seca.'],
  ['weather', { 'session.track_temp_c': undefined, 'session.air_temp_c': undefined, 'session.track_wetness': undefined }, ...NOT_YET],
  ['track_temp', {}, 'Track at 30 degrees.', 'Pista a 30 grados.'],
  ['track_temp', { 'session.track_temp_c': undefined }, ...NA],
  ['air_temp', IMP, 'Air at 71 degrees Fahrenheit.', 'Aire a 71 grados Fahrenheit.'],
  ['air_temp', { 'session.air_temp_c': undefined }, ...NA],
  ['sof', {}, 'SOF 2000.', 'SOF 2000.'],
  ['sof', { 'me.irating': undefined, 'ahead.irating': 0, 'behind.irating': undefined }, 'No iRatings are published.', 'No se publican iRatings.'],
  [{ topic: 'who', who: 'ahead' }, {}, 'The car ahead is Bo Lee.', 'El de adelante es Bo Lee.'],
  [{ topic: 'who', who: 'behind' }, {}, 'The car behind is Cy Fox.', 'El de atrás es Cy Fox.'],
  [{ topic: 'who', who: 'leader' }, {}, 'The leader is Dee Park.', 'El líder es Dee Park.'],
  // The leader may be me; nobody is ahead of the leader.
  [{ topic: 'who', who: 'leader' }, { 'me.position': 1, 'leader.position': 3 }, 'The leader is Ana Ruiz.', 'El líder es Ana Ruiz.'],
  [{ topic: 'who', who: 'ahead' }, { 'me.position': 1, 'leader.position': 3 }, 'There is nobody ahead.', 'No hay nadie adelante.'],
  [{ topic: 'who', who: 'behind' }, { 'behind.position': 9 }, 'There is nobody behind.', 'No hay nadie atrás.'],
  [{ topic: 'who', who: 'ahead' }, { 'ahead.name': undefined }, ...NA],
  [{ topic: 'who', who: 'behind' }, { 'me.position': undefined }, ...NA],
  [{ topic: 'other_last', who: 'p' }, {}, ...NA],
  [{ topic: 'other_last', who: 'ahead' }, {}, 'The car ahead: 59.500.', 'El de adelante: 59.500.'],
  [{ topic: 'other_last', who: 'p', n: 4 }, {}, 'That time is not available.', 'Ese tiempo no está disponible.'],
  [{ topic: 'other_last', who: 'p', n: 9 }, {}, 'There is nobody in P9.', 'No hay nadie en P9.'],
  [{ topic: 'other_best', who: 'ahead' }, {}, 'The car ahead: 1:29.950.', 'El de adelante: 1:29.950.'],
  [{ topic: 'other_best', who: 'leader' }, {}, 'That time is not available.', 'Ese tiempo no está disponible.'],
  [{ topic: 'other_irating', who: 'p', n: 4 }, {}, 'P4: 1001 iRating.', 'P4: 1001 iRating.'],
  [{ topic: 'other_irating', who: 'leader' }, {}, ...NA],
  [{ topic: 'other_license', who: 'ahead' }, {}, 'The car ahead: license B 2.1.', 'El de adelante: licencia B 2.1.'],
  [{ topic: 'other_license', who: 'behind' }, {}, ...NA],
  [{ topic: 'other_class', who: 'ahead' }, {}, 'Yes, same class as you.', 'Sí, misma clase que tú.'],
  [{ topic: 'other_class', who: 'behind' }, {}, 'The car behind is in class GT4.', 'El de atrás es de la clase GT4.'],
  [{ topic: 'other_class', who: 'behind' }, { 'behind.class_name': undefined }, 'Not your class.', 'No es de tu clase.'],
  [{ topic: 'other_tyres', who: 'ahead' }, {}, 'The car ahead is on Medium.', 'El de adelante va con Medium.'],
  [{ topic: 'other_tyres', who: 'behind' }, {}, 'The compound is not published.', 'El compuesto no se publica.'],
];

test('every set question answered from the race, and each value it reads taken away', () => {
  for (const [match, changes, en, es] of ROWS) {
    const name = `${JSON.stringify(match)} ${JSON.stringify(changes)}`;
    assert.equal(ask(match, changes, 'en'), en, name);
    assert.equal(ask(match, changes, 'es'), es, name);
  }
  // Every question has its rows, and the answers module answers exactly these.
  const covered = new Set(ROWS.map(([m]) => (typeof m === 'string' ? m : m.topic)));
  assert.deepEqual(QUESTIONS.filter((q) => !covered.has(q)), []);
  assert.deepEqual(A.TOPICS.slice().sort(), QUESTIONS.slice().sort());
  assert.equal(QUESTIONS.length, 53);
});

test('with no car of mine only the radio, the clock and the brakes are answered', () => {
  const noCar = [{ player_idx: 7 }, { cars: [] }, null];
  for (const q of QUESTIONS) {
    for (const changes of noCar) {
      for (const [lang, want] of [['en', 'There is no data from iRacing yet.'], ['es', 'Todavía no hay datos de iRacing.']]) {
        const f = changes === null ? null : X.frame();
        if (f) X.patch(f, {}, changes);
        const got = A.answer({ topic: q, who: 'ahead', n: 3 }, f, lang, { car: X.car(), now: NOW });
        if (['radio', 'clock', 'brakes'].includes(q)) assert.notEqual(got, want, q);
        else assert.equal(got, want, `${q} ${JSON.stringify(changes)} ${lang}`);
      }
    }
  }
  // Not a question: the not-available line, never an empty text.
  for (const m of [{ topic: 'cmd_fuel', n: 3 }, { topic: 'nope' }, null]) assert.equal(A.answer(m, X.frame(), 'en', {}), NA[0]);
});

function plan(match, changes, lang = 'en') {
  const f = X.frame();
  const c = X.car();
  X.patch(f, c, changes);
  return A.pitPlan(match, f, lang, { car: c });
}

test('a plan for every pit command', () => {
  const FAIL = ': it did not apply. The session or the car does not allow it now.';
  // [match, changes, cmds, parsed, what (English), what (Spanish)]
  const cases = [
    [{ topic: 'cmd_clear' }, {}, [[0, 0]], 'Clear', 'Clear all pit options', 'Quitar todo de la parada'],
    [{ topic: 'cmd_ws' }, {}, [[1, 0]], 'WS', 'Tear-off at the stop', 'Tear-off en la parada'],
    [{ topic: 'cmd_ws_off' }, {}, [[9, 0]], 'ClearWS', 'Clear the tear-off', 'Quitar el tear-off'],
    [{ topic: 'cmd_fuel', n: 23, unit: 'l' }, {}, [[2, 23]], 'Fuel 23 L', 'Fuel 23 liters', 'Combustible a 23 litros'],
    // Ten gallons: 37.85 litres, planned as 38 and read back as said.
    [{ topic: 'cmd_fuel', n: 10, unit: 'gal' }, {}, [[2, 38]], 'Fuel 38 L', 'Fuel 10 gallons', 'Combustible a 10 galones'],
    [{ topic: 'cmd_fuel', n: 23, unit: 'l' }, IMP, [[2, 23]], 'Fuel 23 L', 'Fuel 6.1 gallons', 'Combustible a 6.1 galones'],
    [{ topic: 'cmd_fuel', n: 999, unit: 'l' }, {}, [[2, 999]], 'Fuel 999 L', 'Fuel 999 liters', 'Combustible a 999 litros'],
    [{ topic: 'cmd_fuel_keep' }, {}, [[2, 0]], 'Fuel 0 (keep amount)', 'Add fuel, same amount', 'Poner combustible, misma cantidad'],
    [{ topic: 'cmd_fuel_off' }, {}, [[11, 0]], 'ClearFuel', 'Clear fuel', 'Quitar el combustible'],
    [{ topic: 'cmd_tyre', c: 'LF' }, {}, [[3, 0]], 'LF 0', 'Change the left front', 'Cambio de la delantera izquierda'],
    [{ topic: 'cmd_tyre', c: 'RR' }, {}, [[6, 0]], 'RR 0', 'Change the right rear', 'Cambio de la trasera derecha'],
    [{ topic: 'cmd_tyre_psi', n: 14, c: 'LF' }, {}, [[3, 97]], 'LF 97 kPa', 'Change the left front to 14 psi',
      'Cambio de la delantera izquierda a 14 psi'],
    [{ topic: 'cmd_tyre_kpa', n: 400, c: 'RF' }, {}, [[4, 400]], 'RF 400 kPa', 'Change the right front to 400 kilopascals',
      'Cambio de la delantera derecha a 400 kilopascales'],
    [{ topic: 'cmd_tyre_kpa', n: 80, c: 'LR' }, {}, [[5, 80]], 'LR 80 kPa', 'Change the left rear to 80 kilopascals',
      'Cambio de la trasera izquierda a 80 kilopascales'],
    [{ topic: 'cmd_tyres', c: 'LF,RF,LR,RR' }, {}, [[3, 0], [4, 0], [5, 0], [6, 0]], 'LF 0 + RF 0 + LR 0 + RR 0',
      'Change all four tyres', 'Cambio de las cuatro ruedas'],
    [{ topic: 'cmd_tyres', c: 'LF,LR' }, {}, [[3, 0], [5, 0]], 'LF 0 + LR 0', 'Change the left side', 'Cambio de el lado izquierdo'],
    [{ topic: 'cmd_tyres', c: 'RF,RR' }, {}, [[4, 0], [6, 0]], 'RF 0 + RR 0', 'Change the right side', 'Cambio de el lado derecho'],
    [{ topic: 'cmd_tyres', c: 'LF,RF' }, {}, [[3, 0], [4, 0]], 'LF 0 + RF 0', 'Change the fronts', 'Cambio de las delanteras'],
    [{ topic: 'cmd_tyres', c: 'LR,RR' }, {}, [[5, 0], [6, 0]], 'LR 0 + RR 0', 'Change the rears', 'Cambio de las traseras'],
    [{ topic: 'cmd_tyres_off' }, {}, [[7, 0]], 'ClearTires', 'No tyre change', 'No cambiar neumáticos'],
    [{ topic: 'cmd_fr' }, {}, [[8, 0]], 'FR', 'Fast repair on', 'Poner reparación rápida'],
    [{ topic: 'cmd_fr_off' }, {}, [[10, 0]], 'ClearFR', 'Fast repair off', 'Quitar reparación rápida'],
    [{ topic: 'cmd_compound', compound: 'wet' }, {}, [[12, 2]], 'TC 2 (Wet)', 'Compound Wet', 'Compuesto Wet'],
    [{ topic: 'cmd_compound', compound: 'soft' }, {}, [[12, 1]], 'TC 1 (Soft)', 'Compound Soft', 'Compuesto Soft'],
    [{ topic: 'cmd_compound', compound: 'hard' }, {}, [[12, 0]], 'TC 0 (Hard)', 'Compound Hard', 'Compuesto Hard'],
    // Another session's list: the dry tyre is the one that is neither wet nor rain.
    [{ topic: 'cmd_compound', compound: 'dry' }, { 'car.compounds': [{ index: 0, name: 'Rain Tyre' }, { index: 1, name: 'Primary' }] },
      [[12, 1]], 'TC 1 (Primary)', 'Compound Primary', 'Compuesto Primary'],
    [{ topic: 'cmd_compound', compound: 'wet' }, { 'car.compounds': [{ index: 3, name: 'Slick' }, { index: 4, name: 'Lluvia' }] },
      [[12, 4]], 'TC 4 (Lluvia)', 'Compound Lluvia', 'Compuesto Lluvia'],
    [{ topic: 'cmd_compound', compound: 'dry' }, { 'car.compounds': [{ index: 3, name: 'Slick' }, { index: 4, name: 'Lluvia' }] },
      [[12, 3]], 'TC 3 (Slick)', 'Compound Slick', 'Compuesto Slick'],
  ];
  for (const [match, changes, cmds, parsed, en, es] of cases) {
    const name = JSON.stringify(match);
    assert.deepEqual(plan(match, changes, 'en'), { ok: true, cmds, parsed, ask: en + ', confirm?', done: en + ': set.', fail: en + FAIL }, name);
    const p = plan(match, changes, 'es');
    assert.deepEqual([p.ask, p.done, p.fail], [es + ', ¿confirmas?', es + ': puesto.',
      es + ': no se aplicó. La sesión o el auto no lo permiten ahora.'], name);
  }
  const covered = new Set(cases.map(([m]) => m.topic));
  assert.equal(covered.size, 14);

  // Refused: [match, changes, English, Spanish].
  const OUT = ['You need to be in the car to change the pit stop.', 'Tienes que estar en el coche para cambiar la parada.'];
  const refused = [
    ...[...covered].map((topic) => [{ topic, n: 20, unit: 'l', c: 'LF', compound: 'soft' }, { 'car.on_track': false }, ...OUT]),
    [{ topic: 'cmd_fr' }, { 'car.replay': true }, ...OUT],
    [{ topic: 'cmd_fr' }, { 'car.on_track': undefined }, ...OUT],
    [{ topic: 'cmd_fuel', n: 0, unit: 'l' }, {}, 'That amount is not valid.', 'Esa cantidad no es válida.'],
    [{ topic: 'cmd_fuel', n: 1000, unit: 'l' }, {}, 'That amount is not valid.', 'Esa cantidad no es válida.'],
    [{ topic: 'cmd_fuel', n: 265, unit: 'gal' }, {}, 'That amount is not valid.', 'Esa cantidad no es válida.'],
    [{ topic: 'cmd_tyre_kpa', n: 401, c: 'LF' }, {}, 'That pressure is not valid.', 'Esa presión no es válida.'],
    [{ topic: 'cmd_tyre_kpa', n: 79, c: 'LF' }, {}, 'That pressure is not valid.', 'Esa presión no es válida.'],
    [{ topic: 'cmd_tyre_psi', n: 60, c: 'LF' }, {}, 'That pressure is not valid.', 'Esa presión no es válida.'],
    [{ topic: 'cmd_compound', compound: 'soft' }, { 'car.compounds': [{ index: 0, name: 'Soft' }] },
      'This session has no compound choice.', 'Esta sesión no tiene elección de compuesto.'],
    [{ topic: 'cmd_compound', compound: 'soft' }, { 'car.compounds': undefined },
      'This session has no compound choice.', 'Esta sesión no tiene elección de compuesto.'],
    [{ topic: 'cmd_compound', compound: 'medium' }, {}, 'I cannot find that compound in this session.', 'No encuentro ese compuesto en esta sesión.'],
    // Two dry tyres: not one hit, so no guess.
    [{ topic: 'cmd_compound', compound: 'dry' }, { 'car.compounds': [{ index: 0, name: 'Dry A' }, { index: 1, name: 'Dry B' }] },
      'I cannot find that compound in this session.', 'No encuentro ese compuesto en esta sesión.'],
  ];
  for (const [match, changes, en, es] of refused) {
    assert.deepEqual(plan(match, changes, 'en'), { ok: false, say: en }, `${JSON.stringify(match)} ${JSON.stringify(changes)}`);
    assert.deepEqual(plan(match, changes, 'es'), { ok: false, say: es }, `${JSON.stringify(match)} ${JSON.stringify(changes)}`);
  }
});

test('the sector tracker', () => {
  const car = (idx, pct, over) => Object.assign({ idx, lap_dist_pct: pct }, over);
  const at = (t, cars, sectors = [0, { start_pct: 0.5 }]) => ({ t, sectors, cars });
  const cases = [
    ['a full sector is timed from its entry to the next one',
      [at(0, [car(1, 0.1)]), at(10, [car(1, 0.6)]), at(40, [car(1, 0.9)]), at(70, [car(1, 0.05)]), at(99, [car(1, 0.55)])],
      { 1: [29, 60] }],
    ['under 1 s or over 600 s is not a sector time',
      [at(0, [car(1, 0.4)]), at(10, [car(1, 0.6)]), at(10.5, [car(1, 0.1)]), at(700, [car(1, 0.7)])], {}],
    ['a car on pit road is forgotten, and so is its sector entry',
      [at(0, [car(1, 0.4)]), at(10, [car(1, 0.6)]), at(20, [car(1, 0.8, { on_pit_road: true })]), at(40, [car(1, 0.1)])], {}],
    ['a jump over a sector is not timed',
      [at(0, [car(1, 0.1)]), at(10, [car(1, 0.4)]), at(20, [car(1, 0.5)]), at(30, [car(1, 0.8)]), at(40, [car(1, 0.2)])],
      { 1: [null, 20] }],
    ['fewer than two sectors: nothing',
      [at(0, [car(1, 0.1)], [0]), at(10, [car(1, 0.6)], [0]), at(40, [car(1, 0.1)], [0])], {}],
    ['the clock going back starts over',
      [at(0, [car(1, 0.4)]), at(10, [car(1, 0.6)]), at(40, [car(1, 0.1)]), at(5, [car(1, 0.6)])], {}],
  ];
  for (const [name, frames, want] of cases) {
    const tr = A.sectorTracker();
    for (const f of frames) tr.update(f);
    assert.deepEqual(JSON.parse(JSON.stringify(tr.last)), want, name);
  }
  // Three sectors, wrapping at the line, and the answer reads what the tracker kept.
  const tr = A.sectorTracker();
  const f = X.frame();
  const lap = [[0, 0.9], [5, 0.1], [35, 0.4], [65, 0.7], [95, 0.1]];
  for (const [t, pct] of lap) tr.update(Object.assign({}, f, { t, cars: [Object.assign({}, f.cars[0], { lap_dist_pct: pct })] }));
  assert.equal(A.answer({ topic: 'sectors' }, f, 'en', { car: X.car(), sectors: tr }), 'S1 30.0, S2 30.0, S3 30.0.');
});

test('the car ahead, behind, the leader and P n in race order', () => {
  const f = X.frame();
  f.cars[0].live_position = 2;
  f.cars[1].live_position = 3;
  const name = (c) => (c ? c.name : null);
  const cases = [['ahead', undefined, 'Dee Park'], ['behind', undefined, 'Bo Lee'], ['leader', undefined, 'Dee Park'],
    ['p', 4, 'Cy Fox'], ['p', 0, null], ['p', 9, null]];
  for (const [who, n, want] of cases) assert.equal(name(A.other(f, who, n)), want, `${who} ${n}`);
  assert.deepEqual(A.fuelNeed(X.frame()).laps_left, 3);
  assert.equal(A.fuelNeed(Object.assign(X.frame(), { fuel: {} })), null);
});
