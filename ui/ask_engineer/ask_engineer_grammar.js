// What the Engineer understands: the spoken questions and pit commands in Spanish and
// English, the forms handed to the offline recognizer for one listen, the matching of a
// heard text to a topic (exact, then a scored word match, then a keyword fallback), the
// confirm words and spoken numbers. Pure: loads outside a page.
(function (root) {
  'use strict';

  var SECTIONS = [
    { id: 'fuel', es: 'Combustible', en: 'Fuel' },
    { id: 'session', es: 'Tiempo y vueltas', en: 'Session time and laps' },
    { id: 'pace', es: 'Huecos, posición y ritmos', en: 'Gaps, position and pace' },
    { id: 'tyres', es: 'Neumáticos', en: 'Tyres' },
    { id: 'car', es: 'Motor y estado del auto', en: 'Engine and car health' },
    { id: 'rules', es: 'Incidentes, penalizaciones y banderas', en: 'Incidents, penalties and flags' },
    { id: 'pits', es: 'Pits (consulta)', en: 'Pits (status)' },
    { id: 'weather', es: 'Clima y pista', en: 'Weather and track' },
    { id: 'others', es: 'Otros autos', en: 'Other cars' },
    { id: 'misc', es: 'Otras', en: 'Other' },
    { id: 'cmd', es: 'Comandos de pits', en: 'Pit commands' }
  ];

  // Per topic: id, section, Spanish and English label, number range or null, then the base
  // phrasings and the added ones (regional Spanish and short forms), each {es, en}. A
  // phrase's slot values follow it after "|" (who=ahead); "[n]" is the number slot.
  var DATA = [
    ['fuel', 'fuel', 'Combustible que queda', 'Fuel remaining', null,
      { en: ['How much fuel?', 'How much fuel do I have?', 'How much fuel is left?', 'How much fuel have I got?',
        'What’s my fuel level?', 'Fuel check.', 'How much fuel is in the tank?'],
      es: ['¿Cuánto combustible?', '¿Cuánto combustible tengo?', '¿Cuánto combustible queda?',
        '¿Cuánto combustible me queda?', '¿Cuánta gasolina tengo?', '¿Cuánta gasolina queda?',
        '¿Cómo voy de combustible?', '¿Cuánto hay en el tanque?'] },
      { en: ['Fuel?', 'Fuel level?', 'Fuel left?', 'How’s my fuel?'],
        es: ['¿Cuánta nafta tengo?', '¿Cuánta nafta queda?', '¿Cuánta nafta me queda?', '¿Cómo voy de nafta?',
          '¿Cómo voy de gasolina?', '¿Cuánto combustible llevo?', '¿Cuánta gasolina me queda?', '¿Cuánta bencina queda?'] }],
    ['fuel_laps', 'fuel', 'Vueltas de combustible', 'Laps of fuel', null,
      { en: ['Laps on fuel?', 'How many laps of fuel?', 'How many laps of fuel do I have?',
        'How many laps will my fuel last?', 'How many laps can I do on this fuel?'],
      es: ['¿Vueltas de combustible?', '¿Cuántas vueltas de combustible?', '¿Cuántas vueltas de combustible tengo?',
        '¿Cuántas vueltas me dura el combustible?', '¿Para cuántas vueltas tengo combustible?',
        '¿Cuántas vueltas me da el combustible?'] },
      { en: ['Fuel laps?', 'Laps of fuel left?'],
        es: ['¿Cuántas vueltas de nafta?', '¿Para cuántas vueltas me alcanza la nafta?',
          '¿Cuántas vueltas de gasolina me quedan?'] }],
    ['fuel_enough', 'fuel', '¿Me alcanza?', 'Enough fuel', null,
      { en: ['Do I have enough fuel?', 'Will my fuel last to the end?'],
        es: ['¿Me alcanza?', '¿Me alcanza el combustible?'] },
      { en: ['Enough fuel?', 'Will I make it on fuel?', 'Can I make it to the end?'],
        es: ['¿Llego con el combustible?', '¿Me alcanza la nafta?', '¿Me alcanza la gasolina?', '¿Llego al final?',
          '¿Tengo combustible suficiente?'] }],
    ['fuel_use', 'fuel', 'Consumo', 'Fuel use', null,
      { en: ['What’s my fuel usage?', 'How much fuel am I using per lap?'],
        es: ['¿Cuál es mi consumo?', '¿Cuánto combustible gasto por vuelta?'] },
      { en: ['Fuel usage?', 'What’s my fuel burn?'],
        es: ['¿Cuánto consumo?', '¿Cuánto estoy gastando?', '¿Cuánta nafta gasto por vuelta?', '¿Qué consumo llevo?'] }],
    ['fuel_to_end', 'fuel', 'Combustible para terminar', 'Fuel to the end', null,
      { en: ['How much fuel to the end?', 'How much fuel do I need to finish?'],
        es: ['¿Cuánto combustible para terminar?', '¿Cuánto combustible necesito para terminar?'] },
      { en: ['Fuel to the end?', 'Fuel to finish?'],
        es: ['¿Cuánta nafta necesito para terminar?', '¿Cuánto combustible me falta para el final?'] }],
    ['fuel_for_laps', 'fuel', 'Combustible para N vueltas', 'Fuel for N laps', [1, 99],
      { en: ['How much fuel for [n] laps?'], es: ['¿Cuánto combustible para [n] vueltas?'] }, null],
    ['fuel_for_minutes', 'fuel', 'Combustible para N minutos', 'Fuel for N minutes', [1, 180],
      { en: ['How much fuel for [n] minutes?'], es: ['¿Cuánto combustible para [n] minutos?'] }, null],

    ['time_left', 'session', 'Tiempo que queda', 'Time left', null,
      { en: ['How long’s left?', 'How much time is left?'], es: ['¿Cuánto tiempo queda?', '¿Cuánto tiempo falta?'] },
      { en: ['Time left?', 'How much time remaining?'],
        es: ['¿Cuánto falta?', '¿Cuánto tiempo nos queda?', '¿Cuánto tiempo resta?', '¿Qué tiempo queda?'] }],
    ['laps_left', 'session', 'Vueltas que restan', 'Laps left', null,
      { en: ['How many laps left?', 'How many laps to go?', 'How many laps remain?', 'How many laps are left in the race?'],
        es: ['¿Cuántas vueltas quedan?', '¿Cuántas vueltas faltan?', '¿Cuántas vueltas restan?',
          '¿Cuántas vueltas me quedan?', '¿Cuántas vueltas faltan para el final?'] },
      { en: ['Laps left?', 'Laps to go?'], es: ['¿Vueltas restantes?', '¿Cuántas vueltas nos faltan?'] }],
    ['how', 'session', 'Estado de la carrera', 'Race status', null,
      { en: ['How am I doing?', 'How’s the race going?', 'Give me a race update.'],
        es: ['¿Cómo voy?', '¿Cómo va la carrera?', 'Dame un resumen de la carrera.'] },
      { en: ['Race update.', 'Status report.'], es: ['¿Cómo vamos?', '¿Qué tal voy?'] }],

    ['gap_ahead', 'pace', 'Hueco adelante', 'Gap ahead', null,
      { en: ['What’s the gap ahead?', 'What’s the gap to the car ahead?', 'How far ahead is the next car?',
        'How far is the car ahead?', 'What’s the gap in front?', 'How far to the car in front?',
        'Am I catching the car ahead?'],
      es: ['¿Cuál es el hueco adelante?', '¿Qué hueco tengo adelante?', '¿A cuánto está el de adelante?',
        '¿A cuánto tengo al de adelante?', '¿Cuánta diferencia hay con el de adelante?',
        '¿Qué distancia hay al auto de adelante?', '¿Estoy alcanzando al de adelante?'] },
      { en: ['Gap ahead?', 'Gap in front?', 'Gap to the car ahead?'],
        es: ['¿Hueco adelante?', '¿A cuánto está el de delante?', '¿Qué hueco tengo delante?',
          '¿A cuánto está el carro de adelante?', '¿A cuánto va el de enfrente?'] }],
    ['gap_behind', 'pace', 'Hueco atrás', 'Gap behind', null,
      { en: ['What’s the gap behind?', 'How far back is the car behind?'],
        es: ['¿Cuál es el hueco atrás?', '¿A cuánto está el de atrás?'] },
      { en: ['Gap behind?', 'Gap to the car behind?', 'How far is the car behind?', 'Is the car behind catching me?',
        'What’s the gap to the car behind?'],
      es: ['¿Hueco atrás?', '¿A cuánto tengo al de atrás?', '¿A cuánto está el de detrás?', '¿Qué hueco tengo atrás?',
        '¿Cuánta diferencia hay con el de atrás?', '¿Me está alcanzando el de atrás?',
        '¿A cuánto viene el carro de atrás?'] }],
    // The third phrase of each language asks for the place in class.
    ['position', 'pace', 'Posición', 'Position', null,
      { en: ['What’s my position?', 'What position am I?', 'What’s my position in class?', 'Where am I running?',
        'What place am I in?', 'Where am I in the race?', 'What position am I in?', 'Where do I stand?'],
      es: ['¿En qué posición voy?', '¿Qué posición tengo?', '¿En qué posición voy en mi clase?',
        '¿Cuál es mi posición?', '¿En qué puesto voy?', '¿En qué lugar voy?', '¿En qué lugar estoy?',
        '¿Qué puesto tengo?'] },
      { en: ['Position?', 'P what?'], es: ['¿Posición?', '¿En qué puesto estoy?', '¿En qué lugar vengo?'] }],
    ['last_lap', 'pace', 'Última vuelta', 'Last lap', null,
      { en: ['What was my last lap?', 'What was my last lap time?', 'Last lap time?', 'How fast was my last lap?',
        'What did I do on my last lap?'],
      es: ['¿Cuál fue mi última vuelta?', '¿Qué tiempo hice en la última vuelta?', '¿Cuánto hice la última vuelta?',
        '¿Tiempo de la última vuelta?', '¿Qué tiempo marqué en la última vuelta?', '¿Cómo fue mi última vuelta?'] },
      { en: ['Last lap?', 'Lap time?'], es: ['¿Última vuelta?', '¿Cuánto marqué la última?'] }],
    ['best_lap', 'pace', 'Mejor vuelta', 'Best lap', null,
      { en: ['What’s my best lap?', 'What’s my best lap time?'],
        es: ['¿Cuál es mi mejor vuelta?', '¿Cuál es mi mejor tiempo?'] },
      { en: ['Best lap?', 'Personal best?'], es: ['¿Mejor vuelta?', '¿Mi mejor vuelta?'] }],
    ['fastest_lap', 'pace', 'Vuelta rápida (clase)', 'Fastest lap (class)', null,
      { en: ['What’s the fastest lap?', 'What’s the fastest lap in my class?'],
        es: ['¿Cuál es la vuelta rápida?', '¿Cuál es la vuelta más rápida de mi clase?'] }, null],
    ['delta', 'pace', 'Ritmo / delta', 'Pace / delta to best', null,
      { en: ['How’s my pace?', 'What’s my delta?', 'Am I faster than my best?'],
        es: ['¿Cómo va mi ritmo?', '¿Cuál es mi delta?', '¿Voy más rápido que mi mejor vuelta?'] },
      { en: ['Delta?', 'Pace?'], es: ['¿Qué tal mi ritmo?', '¿Cómo voy de ritmo?'] }],
    ['sectors', 'pace', 'Sectores', 'Sector times', null,
      { en: ['What are my sector times?', 'How were my sectors?'],
        es: ['¿Cuáles son mis tiempos por sector?', '¿Cómo fueron mis sectores?'] }, null],
    ['where_faster', 'pace', 'Dónde soy más rápido', 'Where am I faster', null,
      { en: ['Where am I faster?', 'Where am I gaining time?'],
        es: ['¿Dónde soy más rápido?', '¿Dónde estoy ganando tiempo?'] }, null],
    ['where_slower', 'pace', 'Dónde soy más lento', 'Where am I slower', null,
      { en: ['Where am I slower?', 'Where am I losing time?'],
        es: ['¿Dónde soy más lento?', '¿Dónde estoy perdiendo tiempo?'] }, null],

    ['tyres', 'tyres', 'Compuesto', 'Compound in use', null,
      { en: ['What tyres am I on?', 'What compound am I on?'], es: ['¿Qué neumáticos tengo puestos?', '¿Qué compuesto llevo?'] },
      { en: ['Which compound?'], es: ['¿Qué llantas tengo?', '¿Qué gomas llevo?'] }],
    ['tyre_wear', 'tyres', 'Desgaste', 'Tyre wear', null,
      { en: ['How’s my tyre wear?', 'How worn are my tyres?'],
        es: ['¿Cómo va el desgaste?', '¿Cómo están de desgaste los neumáticos?'] },
      { en: ['Tyre wear?'],
        es: ['¿Desgaste de neumáticos?', '¿Cómo están las llantas de desgaste?', '¿Cuánto desgaste tienen las gomas?',
          '¿Cómo va el desgaste de las cubiertas?'] }],
    ['tyre_temps', 'tyres', 'Temperaturas', 'Tyre temperatures', null,
      { en: ['How are my tyres?', 'What are my tyre temps?', 'What are my tyre temperatures?'],
        es: ['¿Cómo están los neumáticos?', '¿Qué temperatura tienen los neumáticos?'] },
      { en: ['Tyre temps?'], es: ['¿Cómo están las llantas?', '¿Cómo están las gomas?', '¿Temperatura de neumáticos?'] }],
    ['tyre_press', 'tyres', 'Presiones en frío', 'Cold pressures', null,
      { en: ['What are my tyre pressures?', 'What are my cold pressures?'], es: ['¿Qué presiones tengo en los neumáticos?'] },
      { en: ['Tyre pressures?'],
        es: ['¿Presiones en frío?', '¿Cuánta presión tienen las llantas?', '¿Qué presión tienen las gomas?'] }],
    ['tyre_sets', 'tyres', 'Juegos que quedan', 'Tyre sets left', null,
      { en: ['How many tyre sets do I have left?'], es: ['¿Cuántos juegos de neumáticos me quedan?'] }, null],

    ['oil', 'car', 'Aceite', 'Oil temp', null,
      { en: ['What’s my oil temp?', 'How’s my oil temperature?'],
        es: ['¿Qué temperatura tiene el aceite?', '¿Cómo está el aceite?'] }, null],
    ['water', 'car', 'Agua', 'Water temp', null,
      { en: ['What’s my water temp?', 'How’s my water temperature?'],
        es: ['¿Qué temperatura tiene el agua?', '¿Cómo está el agua?'] }, null],
    ['engine', 'car', 'Motor', 'Engine', null,
      { en: ['How’s my engine?', 'Is the engine okay?'], es: ['¿Cómo está el motor?', '¿El motor está bien?'] }, null],
    ['damage', 'car', 'Daños', 'Damage', null,
      { en: ['How’s my car?', 'Do I have any damage?', 'How bad is the damage?'],
        es: ['¿Cómo está el auto?', '¿Tengo daños?', '¿Cuánto daño tengo?'] },
      { en: ['Damage report.'],
        es: ['¿Cómo está el carro?', '¿Cómo está el coche?', '¿Está dañado el auto?', '¿Qué daños tengo?'] }],
    ['fast_repairs', 'car', 'Reparaciones rápidas', 'Fast repairs left', null,
      { en: ['How many fast repairs do I have left?'], es: ['¿Cuántas reparaciones rápidas me quedan?'] }, null],
    ['brakes', 'car', 'Frenos', 'Brakes', null,
      { en: ['How are my brakes?', 'What are my brake temps?'],
        es: ['¿Cómo están los frenos?', '¿Qué temperatura tienen los frenos?'] }, null],

    ['incidents', 'rules', 'Incidentes', 'Incident count', null,
      { en: ['How many incidents do I have?', 'What’s my incident count?'],
        es: ['¿Cuántos incidentes tengo?', '¿Cuántos incidentes llevo?'] },
      { en: ['Incidents?', 'How many incident points?'], es: ['¿Incidentes?', '¿Cuántos puntos de incidente tengo?'] }],
    ['incident_limit', 'rules', 'Límite de incidentes', 'Incident limit', null,
      { en: ['What’s the incident limit?', 'How many incidents before I get disqualified?'],
        es: ['¿Cuál es el límite de incidentes?', '¿Cuántos incidentes puedo tener?'] }, null],
    ['penalty', 'rules', 'Penalización', 'Penalty', null,
      { en: ['Do I have a penalty?', 'Did I get a penalty?', 'Do I have to serve a penalty?'],
        es: ['¿Tengo una penalización?', '¿Me penalizaron?', '¿Tengo que cumplir una penalización?'] }, null],
    ['flag', 'rules', 'Bandera', 'Current flag', null,
      { en: ['What’s the flag?', 'Why is there a flag?', 'What flag is out?'],
        es: ['¿Qué bandera hay?', '¿Por qué hay bandera?', '¿Qué bandera está fuera?'] },
      { en: ['Flag?', 'What flag is that?'],
        es: ['¿Bandera?', '¿Qué bandera es esa?', '¿Hay bandera amarilla?', '¿Qué bandera me mostraron?'] }],
    ['pit_for_flag', 'rules', 'Entrar por bandera', 'Pit for a flag', null,
      { en: ['Do I have to pit for a flag?'], es: ['¿Tengo que entrar a pits por una bandera?'] }, null],

    ['pit_window', 'pits', 'Ventana de pits', 'Pit window', null,
      { en: ['When is the pit window?', 'When should I pit?', 'When do I have to pit?', 'Is the pit window open?'],
        es: ['¿Cuándo es la ventana de pits?', '¿Cuándo debo entrar a pits?', '¿Cuándo tengo que parar?',
          '¿Está abierta la ventana de pits?'] },
      { en: ['Pit window?', 'When do I box?'], es: ['¿Cuándo paro?', '¿Cuándo entro a boxes?', '¿Ventana de paradas?'] }],
    ['pits_open', 'pits', 'Pits abiertos', 'Are the pits open', null,
      { en: ['Are the pits open?'], es: ['¿Están abiertos los pits?'] }, null],
    ['pit_set', 'pits', 'Qué hay puesto para la parada', 'What\'s set for the next stop', null,
      { en: ['What’s set for the next stop?', 'What will the stop do?', 'What’s in the pit menu?'],
        es: ['¿Qué hay puesto para la parada?', '¿Qué se hará en la parada?', '¿Qué tengo en el menú de pits?'] }, null],
    ['repair_left', 'pits', 'Tiempo de reparación', 'Repair time left', null,
      { en: ['How much repair time is left?'], es: ['¿Cuánto tiempo de reparación queda?'] }, null],

    ['weather', 'weather', 'Clima', 'Weather', null,
      { en: ['What’s the weather?', 'Is it going to rain?', 'What’s the forecast?'],
        es: ['¿Cómo está el clima?', '¿Va a llover?', '¿Cuál es el pronóstico?'] },
      { en: ['Weather?', 'Is it raining?'], es: ['¿Cómo está el tiempo?', '¿Está lloviendo?'] }],
    ['track_temp', 'weather', 'Temperatura de pista', 'Track temperature', null,
      { en: ['What’s the track temperature?'], es: ['¿Qué temperatura tiene la pista?'] },
      { en: ['Track temp?', 'How hot is the track?'], es: ['¿Temperatura de pista?', '¿Qué tan caliente está la pista?'] }],
    ['air_temp', 'weather', 'Temperatura ambiente', 'Air temperature', null,
      { en: ['What’s the air temperature?'], es: ['¿Qué temperatura ambiente hay?'] }, null],

    ['who', 'others', 'Quién va adelante / atrás', 'Who\'s ahead / behind', null,
      { en: ['Who’s ahead?|who=ahead', 'Who’s behind?|who=behind', 'Who’s leading?|who=leader'],
        es: ['¿Quién va adelante?|who=ahead', '¿Quién va atrás?|who=behind', '¿Quién va primero?|who=leader'] },
      { en: ['Who’s in front?|who=ahead', 'Who’s the leader?|who=leader'],
        es: ['¿Quién va delante?|who=ahead', '¿Quién viene atrás?|who=behind'] }],
    ['other_last', 'others', 'Última vuelta de otro auto', 'That car\'s last lap', [1, 63],
      { en: ['What’s the car ahead’s last lap?|who=ahead', 'What’s the car behind’s last lap?|who=behind',
        'What’s the leader’s last lap?|who=leader', 'What’s the last lap of P [n]?|who=p'],
      es: ['¿Cuál fue la última vuelta del de adelante?|who=ahead', '¿Cuál fue la última vuelta del de atrás?|who=behind',
        '¿Cuál fue la última vuelta del líder?|who=leader', '¿Cuál fue la última vuelta del P [n]?|who=p'] }, null],
    ['other_best', 'others', 'Mejor vuelta de otro auto', 'That car\'s best lap', [1, 63],
      { en: ['What’s the car ahead’s best lap?|who=ahead', 'What’s the car behind’s best lap?|who=behind',
        'What’s the leader’s best lap?|who=leader', 'What’s the best lap of P [n]?|who=p'],
      es: ['¿Cuál es la mejor vuelta del de adelante?|who=ahead', '¿Cuál es la mejor vuelta del de atrás?|who=behind',
        '¿Cuál es la mejor vuelta del líder?|who=leader', '¿Cuál es la mejor vuelta del P [n]?|who=p'] }, null],
    ['other_irating', 'others', 'iRating de otro auto', 'That car\'s iRating', [1, 63],
      { en: ['What’s the car ahead’s iRating?|who=ahead', 'What’s the car behind’s iRating?|who=behind',
        'What’s the iRating of P [n]?|who=p'],
      es: ['¿Cuál es el iRating del de adelante?|who=ahead', '¿Cuál es el iRating del de atrás?|who=behind',
        '¿Cuál es el iRating del P [n]?|who=p'] }, null],
    ['other_license', 'others', 'Licencia de otro auto', 'That car\'s license', [1, 63],
      { en: ['What’s the car ahead’s license?|who=ahead', 'What’s the car behind’s license?|who=behind',
        'What’s the license of P [n]?|who=p'],
      es: ['¿Qué licencia tiene el de adelante?|who=ahead', '¿Qué licencia tiene el de atrás?|who=behind',
        '¿Qué licencia tiene el P [n]?|who=p'] }, null],
    ['other_class', 'others', 'Clase de otro auto', 'That car\'s class', null,
      { en: ['Is the car ahead in my class?|who=ahead', 'Is the car behind in my class?|who=behind'],
        es: ['¿El de adelante es de mi clase?|who=ahead', '¿El de atrás es de mi clase?|who=behind'] }, null],
    ['other_tyres', 'others', 'Neumáticos de otro auto', 'That car\'s tyres', [1, 63],
      { en: ['What tyres is the car ahead on?|who=ahead', 'What tyres is the car behind on?|who=behind',
        'What tyres is P [n] on?|who=p'],
      es: ['¿Qué neumáticos lleva el de adelante?|who=ahead', '¿Qué neumáticos lleva el de atrás?|who=behind',
        '¿Qué neumáticos lleva el P [n]?|who=p'] }, null],
    ['sof', 'others', 'SOF', 'Strength of field', null,
      { en: ['What’s the SOF?', 'What’s the strength of field?'], es: ['¿Cuál es el SOF?', '¿Qué nivel tiene la carrera?'] },
      null],

    ['radio', 'misc', 'Prueba de radio', 'Radio check', null,
      { en: ['Can you hear me?', 'Radio check.'], es: ['¿Me escuchas?', 'Prueba de radio.'] },
      { en: ['Do you copy?'], es: ['¿Me copias?', '¿Me oyes?'] }],
    ['clock', 'misc', 'Hora', 'Time of day', null,
      { en: ['What time is it?', 'What’s the time?'], es: ['¿Qué hora es?'] }, null],

    ['cmd_clear', 'cmd', 'Quitar todo', 'Clear all', null,
      { en: ['Clear all pit options.', 'Clear the pit menu.'],
        es: ['Quita todas las opciones de pits.', 'Limpia el menú de pits.'] }, null],
    ['cmd_ws', 'cmd', 'Tear-off', 'Tear-off on', null,
      { en: ['Put the tear-off on.', 'Clean the windscreen.'], es: ['Pon el tear-off.', 'Limpia el parabrisas.'] }, null],
    ['cmd_ws_off', 'cmd', 'Quitar tear-off', 'Tear-off off', null,
      { en: ['Clear the tear-off.', 'Don’t clean the windscreen.'], es: ['Quita el tear-off.', 'No limpies el parabrisas.'] },
      null],
    ['cmd_fuel', 'cmd', 'Combustible a N', 'Set fuel add', [0, 999],
      { en: ['Fuel [n] litres.|unit=l', 'Fuel [n] gallons.|unit=gal', 'Add [n] litres.|unit=l'],
        es: ['Combustible [n] litros.|unit=l', 'Combustible [n] galones.|unit=gal', 'Pon [n] litros.|unit=l'] },
      { en: ['Add [n] gallons.|unit=gal', 'Put in [n] litres.|unit=l', '[n] litres of fuel.|unit=l'],
        es: ['Echa [n] litros.|unit=l', 'Carga [n] litros.|unit=l', 'Ponle [n] litros.|unit=l', 'Pon [n] galones.|unit=gal'] }],
    ['cmd_fuel_keep', 'cmd', 'Poner combustible (misma cantidad)', 'Tick fuel, keep amount', null,
      { en: ['Add fuel.', 'Tick fuel.'], es: ['Pon combustible.', 'Carga combustible.'] },
      { en: ['Fuel on.', 'Refuel.'], es: ['Echa combustible.', 'Ponle nafta.'] }],
    ['cmd_fuel_off', 'cmd', 'Quitar combustible', 'Clear fuel', null,
      { en: ['Clear fuel.', 'No fuel.'], es: ['Quita el combustible.', 'Sin combustible.'] }, null],
    ['cmd_tyre', 'cmd', 'Cambiar una rueda', 'Change one corner', null,
      { en: ['Change the left front.|c=LF', 'Change the left rear.|c=LR', 'Change the right front.|c=RF',
        'Change the right rear.|c=RR'],
      es: ['Cambia la delantera izquierda.|c=LF', 'Cambia la trasera izquierda.|c=LR',
        'Cambia la delantera derecha.|c=RF', 'Cambia la trasera derecha.|c=RR'] }, null],
    ['cmd_tyre_psi', 'cmd', 'Cambiar una rueda a N psi', 'Change one corner to N psi', [12, 50],
      { en: ['Change the left front to [n] psi.|c=LF', 'Change the left rear to [n] psi.|c=LR',
        'Change the right front to [n] psi.|c=RF', 'Change the right rear to [n] psi.|c=RR'],
      es: ['Cambia la delantera izquierda a [n] psi.|c=LF', 'Cambia la trasera izquierda a [n] psi.|c=LR',
        'Cambia la delantera derecha a [n] psi.|c=RF', 'Cambia la trasera derecha a [n] psi.|c=RR'] }, null],
    ['cmd_tyre_kpa', 'cmd', 'Cambiar una rueda a N kPa', 'Change one corner to N kPa', [90, 340],
      { en: ['Change the left front to [n] kilopascals.|c=LF', 'Change the left rear to [n] kilopascals.|c=LR',
        'Change the right front to [n] kilopascals.|c=RF', 'Change the right rear to [n] kilopascals.|c=RR'],
      es: ['Cambia la delantera izquierda a [n] kilopascales.|c=LF', 'Cambia la trasera izquierda a [n] kilopascales.|c=LR',
        'Cambia la delantera derecha a [n] kilopascales.|c=RF', 'Cambia la trasera derecha a [n] kilopascales.|c=RR'] },
      null],
    ['cmd_tyres', 'cmd', 'Cambiar un lado / eje / todas', 'Change a side / axle / all', null,
      { en: ['Change the left side.|c=LF,LR', 'Change the fronts.|c=LF,RF', 'Change all tyres.|c=LF,RF,LR,RR',
        'Change the rears.|c=LR,RR', 'Change the right side.|c=RF,RR'],
      es: ['Cambia el lado izquierdo.|c=LF,LR', 'Cambia las delanteras.|c=LF,RF', 'Cambia todas las ruedas.|c=LF,RF,LR,RR',
        'Cambia las traseras.|c=LR,RR', 'Cambia el lado derecho.|c=RF,RR'] },
      { en: ['Change tyres.|c=LF,RF,LR,RR'],
        es: ['Cambia todas las llantas.|c=LF,RF,LR,RR', 'Cambia todas las gomas.|c=LF,RF,LR,RR'] }],
    ['cmd_tyres_off', 'cmd', 'No cambiar neumáticos', 'Clear tyres', null,
      { en: ['Clear tyres.', 'Don’t change tyres.'], es: ['No cambies neumáticos.', 'Quita el cambio de neumáticos.'] },
      { en: ['No tyres.'], es: ['No cambies las llantas.'] }],
    ['cmd_fr', 'cmd', 'Reparación rápida', 'Fast repair on', null,
      { en: ['Turn on fast repair.', 'Fast repair on.', 'Use a fast repair.'],
        es: ['Activa la reparación rápida.', 'Pon la reparación rápida.', 'Usa una reparación rápida.'] }, null],
    ['cmd_fr_off', 'cmd', 'Quitar reparación rápida', 'Fast repair off', null,
      { en: ['Turn off fast repair.', 'Fast repair off.', 'No fast repair.'],
        es: ['Apaga la reparación rápida.', 'Quita la reparación rápida.', 'Sin reparación rápida.'] }, null],
    ['cmd_compound', 'cmd', 'Compuesto', 'Tyre compound', null,
      { en: ['Change to wets.|compound=wet', 'Change to slicks.|compound=dry', 'Change to softs.|compound=soft',
        'Change to mediums.|compound=medium', 'Change to hards.|compound=hard'],
      es: ['Cambia a lluvia.|compound=wet', 'Cambia a secos.|compound=dry', 'Cambia a blandos.|compound=soft',
        'Cambia a medios.|compound=medium', 'Cambia a duros.|compound=hard'] }, null]
  ];

  var CONFIRM = {
    yes: { es: ['sí', 'confirma', 'confirmo'], en: ['yes', 'confirm'] },
    no: { es: ['no', 'cancela', 'cancelar'], en: ['no', 'cancel'] }
  };
  // Confirm suffix of a pit command said in one breath, per language.
  var CONFIRM_TAIL = { es: ' confirma', en: ' confirm' };
  var FILLERS = words('por favor oye ingeniero el la los las de del a al me mi mis un una que y en ya pues bueno dime ' +
    'please hey engineer the a an my me to of can you tell okay ok so now and i is what whats on for do');
  var WORD_FORMS = { liters: 'litres', liter: 'litre', tires: 'tyres', tire: 'tyre' };
  var CONFIRM_WORDS = words('confirm confirmed confirma confirmo confirmado yes si');

  // Loose match: lowest best score, least lead over any other topic, and the factor for a
  // question without a slot when the text holds a number.
  var SCORE = { min: 0.66, margin: 0.08, number: 0.9 };

  function words(s) {
    var set = Object.create(null);
    s.split(' ').forEach(function (w) { if (w) set[w] = true; });
    return set;
  }

  // ---- numbers ----

  var UNIT_WORDS = words('litros galones vueltas minutos psi kilopascales litres litre gallons gallon laps lap minutes kilopascals');
  // Said as numbers only before a unit word: otherwise an article or the English "once".
  var ONLY_BEFORE_UNIT = words('uno un una once');

  var EN_SMALL = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten', 'eleven',
    'twelve', 'thirteen', 'fourteen', 'fifteen', 'sixteen', 'seventeen', 'eighteen', 'nineteen'];
  var EN_TENS = ['', '', 'twenty', 'thirty', 'forty', 'fifty', 'sixty', 'seventy', 'eighty', 'ninety'];
  var ES_SMALL = ['cero', 'uno', 'dos', 'tres', 'cuatro', 'cinco', 'seis', 'siete', 'ocho', 'nueve', 'diez', 'once',
    'doce', 'trece', 'catorce', 'quince', 'dieciséis', 'diecisiete', 'dieciocho', 'diecinueve', 'veinte'];
  var ES_TWENTIES = ['', 'veintiuno', 'veintidós', 'veintitrés', 'veinticuatro', 'veinticinco', 'veintiséis',
    'veintisiete', 'veintiocho', 'veintinueve'];
  var ES_TENS = ['', '', '', 'treinta', 'cuarenta', 'cincuenta', 'sesenta', 'setenta', 'ochenta', 'noventa'];
  var ES_HUNDREDS = ['', 'ciento', 'doscientos', 'trescientos', 'cuatrocientos', 'quinientos', 'seiscientos',
    'setecientos', 'ochocientos', 'novecientos'];

  // Every way 1..99 is said in English: "twenty three" and "twenty-three".
  function enBelow100(n) {
    if (n < 20) return [EN_SMALL[n]];
    var t = EN_TENS[Math.floor(n / 10)];
    var u = n % 10;
    return u ? [t + ' ' + EN_SMALL[u], t + '-' + EN_SMALL[u]] : [t];
  }

  function enForms(n) {
    if (n < 100) return enBelow100(n);
    var h = Math.floor(n / 100);
    var rest = n % 100;
    var heads = [EN_SMALL[h] + ' hundred'].concat(h === 1 ? ['a hundred'] : []);
    if (!rest) return heads;
    var out = [];
    heads.forEach(function (head) {
      enBelow100(rest).forEach(function (r) { out.push(head + ' ' + r, head + ' and ' + r); });
    });
    return out;
  }

  // One in Spanish agrees with what it counts: uno, un, una (veintiuno, veintiún, veintiuna).
  function esOne(word) { return [word, word.replace(/uno$/, 'ún'), word.replace(/uno$/, 'una')]; }

  function esBelow100(n) {
    if (n === 1) return ['uno', 'un', 'una'];
    if (n <= 20) return [ES_SMALL[n]];
    if (n < 30) return n === 21 ? esOne(ES_TWENTIES[1]) : [ES_TWENTIES[n - 20]];
    var t = ES_TENS[Math.floor(n / 10)];
    var u = n % 10;
    if (!u) return [t];
    return esBelow100(u).map(function (w) { return t + ' y ' + w; });
  }

  function esForms(n) {
    if (n < 100) return esBelow100(n);
    if (n === 100) return ['cien'];
    var h = Math.floor(n / 100);
    var rest = n % 100;
    var heads = [ES_HUNDREDS[h]];
    if (h > 1) heads.push(ES_HUNDREDS[h].replace(/os$/, 'as'));
    if (!rest) return heads;
    var out = [];
    heads.forEach(function (head) { esBelow100(rest).forEach(function (r) { out.push(head + ' ' + r); }); });
    return out;
  }

  var FORMS_OF = { en: enForms, es: esForms };
  var formsCache = {};

  function numWords(lang, lo, hi) {
    if (!FORMS_OF[lang]) return [];
    if (!formsCache[lang]) {
      formsCache[lang] = [];
      for (var n = 0; n <= 999; n++) formsCache[lang].push({ n: n, forms: FORMS_OF[lang](n) });
    }
    var from = Math.max(0, lo === undefined ? 0 : lo);
    var to = Math.min(999, hi === undefined ? 999 : hi);
    var out = [];
    formsCache[lang].forEach(function (f) {
      if (f.n < from || f.n > to) return;
      f.forms.forEach(function (text) { out.push({ text: text, n: f.n }); });
    });
    return out;
  }

  // The words' values for reading, accents dropped as `norm` drops them.
  var PLAIN = { 'á': 'a', 'é': 'e', 'í': 'i', 'ó': 'o', 'ú': 'u' };
  function plain(w) { return w === undefined ? '' : w.replace(/[áéíóú]/g, function (c) { return PLAIN[c]; }); }
  function valuesOf(list, from) {
    var out = Object.create(null);
    list.forEach(function (w, i) { if (w) out[plain(w)] = from + i; });
    return out;
  }
  var EN_SMALL_OF = valuesOf(EN_SMALL, 0);
  var EN_TENS_OF = valuesOf(EN_TENS, 0);
  var ES_SMALL_OF = valuesOf(ES_SMALL, 0);
  ES_TWENTIES.forEach(function (w, i) { if (w) ES_SMALL_OF[plain(w)] = 20 + i; });
  ES_SMALL_OF.un = ES_SMALL_OF.una = 1;
  ES_SMALL_OF.veintiun = ES_SMALL_OF.veintiuna = 21;
  var ES_TENS_OF = valuesOf(ES_TENS, 0);
  var ES_HUNDREDS_OF = valuesOf(ES_HUNDREDS, 0);
  ES_HUNDREDS.slice(2).forEach(function (w, i) { ES_HUNDREDS_OF[w.replace(/os$/, 'as')] = i + 2; });

  // The number said from word i on, read by the rules the forms above are made by:
  // [value, index after it] or null.
  function enBelow100At(ws, i) {
    var w = plain(ws[i]);
    if (w in EN_SMALL_OF) return [EN_SMALL_OF[w], i + 1];
    if (!(w in EN_TENS_OF)) return null;
    var u = EN_SMALL_OF[plain(ws[i + 1])];
    return u >= 1 && u <= 9 ? [EN_TENS_OF[w] * 10 + u, i + 2] : [EN_TENS_OF[w] * 10, i + 1];
  }

  function enAt(ws, i) {
    var w = plain(ws[i]);
    var h = w === 'a' ? 1 : EN_SMALL_OF[w];
    if (!(h >= 1 && h <= 9) || ws[i + 1] !== 'hundred') return enBelow100At(ws, i);
    var j = i + 2;
    var rest = ws[j] === 'and' ? enBelow100At(ws, j + 1) : enBelow100At(ws, j);
    return rest && rest[0] >= 1 ? [h * 100 + rest[0], rest[1]] : [h * 100, j];
  }

  function esBelow100At(ws, i) {
    var w = plain(ws[i]);
    if (w in ES_SMALL_OF) return [ES_SMALL_OF[w], i + 1];
    if (!(w in ES_TENS_OF)) return null;
    var u = ES_SMALL_OF[plain(ws[i + 2])];
    return ws[i + 1] === 'y' && u >= 1 && u <= 9 ? [ES_TENS_OF[w] * 10 + u, i + 3] : [ES_TENS_OF[w] * 10, i + 1];
  }

  function esAt(ws, i) {
    var w = plain(ws[i]);
    if (w === 'cien') return [100, i + 1];
    if (!(w in ES_HUNDREDS_OF)) return esBelow100At(ws, i);
    var rest = esBelow100At(ws, i + 1);
    if (rest && rest[0] >= 1) return [ES_HUNDREDS_OF[w] * 100 + rest[0], rest[1]];
    return w === 'ciento' ? null : [ES_HUNDREDS_OF[w] * 100, i + 1];
  }

  // Left to right, the longest run of words that names a number becomes its digits.
  function numberize(text) {
    var ws = String(text).split(/\s+/).filter(Boolean);
    var out = [];
    for (var i = 0; i < ws.length;) {
      var en = enAt(ws, i);
      var es = esAt(ws, i);
      var got = !es || (en && en[1] >= es[1]) ? en : es;
      if (got && got[1] === i + 1 && ONLY_BEFORE_UNIT[plain(ws[i])] && !UNIT_WORDS[ws[i + 1]]) got = null;
      out.push(got ? String(got[0]) : ws[i]);
      i = got ? got[1] : i + 1;
    }
    return out.join(' ');
  }

  // ---- text ----

  // Everything of `norm` but the numbers.
  function clean(text) {
    var s = String(text === undefined || text === null ? '' : text).toLowerCase()
      .normalize('NFD').replace(/n\u0303/g, 'ñ').replace(/[\u0300-\u036f]/g, '')
      .replace(/['’]s(?![a-z0-9ñ])/g, 's').replace(/['’]t(?![a-z0-9ñ])/g, 't')
      .replace(/[^a-z0-9ñ[\] ]+/g, ' ');
    var ws = s.split(' ').filter(Boolean);
    var out = [];
    for (var i = 0; i < ws.length; i++) {
      if (ws[i] === 'what' && ws[i + 1] === 'is') { out.push('whats'); i++; continue; }
      out.push(WORD_FORMS[ws[i]] || ws[i]);
    }
    return out.join(' ');
  }

  function norm(text) { return numberize(clean(text)); }

  function spoken(phrase, range) {
    var s = String(phrase).replace(/[¿?¡!.]/g, '').replace(/’/g, '\'').trim();
    return range ? s.replace('[n]', '{n:' + range[0] + '-' + range[1] + '}') : s;
  }

  // ---- the grammar ----

  function parsePhrase(raw) {
    var parts = raw.split('|');
    var slots = {};
    parts.slice(1).forEach(function (kv) { var i = kv.indexOf('='); slots[kv.slice(0, i)] = kv.slice(i + 1); });
    return { text: parts[0], slots: slots };
  }

  function parseLists(lists) {
    return { es: ((lists && lists.es) || []).map(parsePhrase), en: ((lists && lists.en) || []).map(parsePhrase) };
  }

  var TOPICS = [];
  var ADD = {};
  var BY_ID = {};
  DATA.forEach(function (d) {
    var t = { id: d[0], section: d[1], es: d[2], en: d[3], command: d[1] === 'cmd', range: d[4], phrases: parseLists(d[5]) };
    TOPICS.push(t);
    BY_ID[t.id] = t;
    if (d[6]) ADD[t.id] = parseLists(d[6]);
  });

  // A topic's phrasings in one language, base first.
  function allOf(t, lang) { return t.phrases[lang].concat(ADD[t.id] ? ADD[t.id][lang] : []); }

  // Each phrase once, prepared for matching: its normal form split at the slot, its words
  // for scoring, and the key that tells it from other topics and other slot values.
  var ENTRIES = [];
  var EXACT = new Map();
  var SLOTTED = [];
  TOPICS.forEach(function (t) {
    ['es', 'en'].forEach(function (lang) {
      allOf(t, lang).forEach(function (p) {
        var k = clean(p.text);
        var whole = numberize(k);
        var at = k.indexOf('[n]');
        var e = {
          topic: t, lang: lang, text: p.text, slots: p.slots,
          key: t.id + JSON.stringify(p.slots),
          slotted: at >= 0,
          pre: at >= 0 ? numberize(k.slice(0, at)) : '',
          post: at >= 0 ? numberize(k.slice(at + 3)) : '',
          words: whole.split(' ').filter(function (w) { return w && w !== '[n]' && !FILLERS[w]; })
        };
        ENTRIES.push(e);
        if (e.slotted) SLOTTED.push(e);
        else if (!EXACT.has(whole)) EXACT.set(whole, e);
      });
    });
  });

  function result(e, n, extra) {
    var m = { topic: e.topic.id, lang: e.lang, phrase: e.text, command: e.topic.command };
    if (e.slotted) { m.phrase = e.text.replace('[n]', String(n)); m.n = n; }
    Object.keys(e.slots).forEach(function (k) { m[k] = e.slots[k]; });
    if (extra) Object.keys(extra).forEach(function (k) { m[k] = extra[k]; });
    return m;
  }

  function inRange(e, n) { return n >= e.topic.range[0] && n <= e.topic.range[1]; }

  // The number said in a slot's place: the text with the slot's words around 1 to 3 digits.
  function slotNumber(e, k) {
    var pre = e.pre ? e.pre + ' ' : '';
    var post = e.post ? ' ' + e.post : '';
    if (k.length <= pre.length + post.length || k.slice(0, pre.length) !== pre || k.slice(k.length - post.length) !== post) {
      return null;
    }
    var mid = k.slice(pre.length, k.length - post.length);
    if (!/^[0-9]{1,3}$/.test(mid)) return null;
    var n = Number(mid);
    return inRange(e, n) ? n : null;
  }

  function matchNorm(k) {
    if (!k) return null;
    var e = EXACT.get(k);
    if (e) return result(e);
    for (var i = 0; i < SLOTTED.length; i++) {
      var n = slotNumber(SLOTTED[i], k);
      if (n !== null) return result(SLOTTED[i], n);
    }
    return null;
  }

  function match(text) { return matchNorm(norm(text)); }

  function isNumber(w) { return /^[0-9]+$/.test(w); }

  // Dice coefficient of two word lists; a word longer than 3 letters also counts as shared
  // with one it begins or that begins it. Each phrase word is used once.
  function dice(ws, ps) {
    if (!ws.length || !ps.length) return 0;
    var used = ps.map(function () { return false; });
    var rest = [];
    var shared = 0;
    ws.forEach(function (w) {
      var i = ps.findIndex(function (p, j) { return !used[j] && p === w; });
      if (i >= 0) { used[i] = true; shared++; } else rest.push(w);
    });
    rest.forEach(function (w) {
      if (w.length <= 3) return;
      var i = ps.findIndex(function (p, j) {
        return !used[j] && p.length > 3 && (p.indexOf(w) === 0 || w.indexOf(p) === 0);
      });
      if (i >= 0) { used[i] = true; shared++; }
    });
    return 2 * shared / (ws.length + ps.length);
  }

  var FUEL_UNITS = { litres: 'l', litros: 'l', litre: 'l', litro: 'l', gallons: 'gal', galones: 'gal' };
  var FUEL_VERBS = words('fuel add combustible pon echa carga put');
  var FUEL_SPANISH = words('combustible pon echa carga litros galones');

  // "Fuel 23 litres" said any way round: cmd_fuel with its unit and amount.
  function fuelAmount(ws) {
    var unit = null;
    var nums = [];
    var verb = false;
    var es = false;
    ws.forEach(function (w) {
      if (FUEL_UNITS[w] && !unit) unit = FUEL_UNITS[w];
      if (isNumber(w)) nums.push(Number(w));
      if (FUEL_VERBS[w]) verb = true;
      if (FUEL_SPANISH[w]) es = true;
    });
    if (!unit || nums.length !== 1 || nums[0] > 999 || !verb) return null;
    var lang = es ? 'es' : 'en';
    var e = SLOTTED.find(function (x) { return x.topic.id === 'cmd_fuel' && x.lang === lang && x.slots.unit === unit; });
    return result(e, nums[0]);
  }

  function loose(text) {
    var k = norm(text);
    if (!k) return null;
    var confirmed = false;
    var ws = k.split(' ').filter(function (w) {
      if (!CONFIRM_WORDS[w]) return true;
      confirmed = true;
      return false;
    });
    if (!ws.length) return null;
    var exact = matchNorm(ws.join(' '));
    if (exact) return { match: exact, confirmed: confirmed && exact.command };
    var fuel = fuelAmount(ws);
    if (fuel) return { match: fuel, confirmed: confirmed };

    var nums = ws.filter(isNumber).map(Number);
    var said = ws.filter(function (w) { return !isNumber(w) && !FILLERS[w]; });
    var best = null;
    var bestByKey = Object.create(null);
    ENTRIES.forEach(function (e) {
      var n = null;
      var s;
      if (e.slotted) {
        n = nums.find(function (x) { return inRange(e, x); });
        s = n === undefined ? 0 : dice(said, e.words);
      } else {
        s = dice(said, e.words) * (nums.length ? SCORE.number : 1);
      }
      if (!(s > (bestByKey[e.key] || 0))) return;
      bestByKey[e.key] = s;
      if (!best || s > best.s) best = { e: e, s: s, n: n };
    });
    if (!best || best.s < SCORE.min - 1e-9) return null;
    var rival = 0;
    Object.keys(bestByKey).forEach(function (key) { if (key !== best.e.key) rival = Math.max(rival, bestByKey[key]); });
    if (best.s - rival < SCORE.margin - 1e-9) return null;
    // A scored match is never a confirmed one: a near phrase with "yes" is still read back.
    return { match: result(best.e, best.n, { loose: Math.round(best.s * 100) / 100 }), confirmed: false };
  }

  // ---- keyword fallback ----

  var KW = {
    pit: words('add clear change set put turn request clean keep pon quita cambia limpia activa apaga enciende deja ' +
      'litres litre litros litro gallons galones psi kilopascals kilopascales'),
    laps: words('laps lap vueltas vuelta'),
    fuel: words('fuel gas tank combustible gasolina tanque nafta'),
    use: words('use usage using consumption burn burning consumo gastando gasto gasta'),
    need: words('need finish end enough make necesito necesita terminar final alcanza llego falta'),
    position: words('position place running posicion puesto lugar'),
    class: words('class clase'),
    ahead: words('ahead front adelante delante enfrente'),
    behind: words('behind back atras detras'),
    other: words('leader lider best fastest mejor rapida'),
    last: words('last ultima ultimo'),
    lapTime: words('lap laps vuelta tiempo'),
    gap: words('gap hueco distance distancia diferencia'),
    left: words('left go remain remaining quedan queda faltan restan'),
    car: words('car auto'),
    spanish: words('vueltas vuelta combustible gasolina tanque nafta posicion puesto lugar clase adelante delante ' +
      'atras detras ultima ultimo tiempo hueco distancia diferencia quedan queda faltan restan cuanto cuanta cuantas ' +
      'que mi auto')
  };
  var P_WHAT = [' p what ', ' p whats ', ' what p ', ' whats p ', ' que p '];
  var FAR = [' how far ', ' a cuanto ', ' cuanto hay ', ' how close ', ' que tan lejos ', ' que tan cerca '];

  function keyword(text) {
    var k = norm(text);
    if (!k) return null;
    var ws = k.split(' ');
    var padded = ' ' + k + ' ';
    var has = function (list) { return ws.some(function (w) { return KW[list][w]; }); };
    var inside = function (list) { return list.some(function (p) { return padded.indexOf(p) >= 0; }); };
    if (has('pit')) return null;
    var w = {};
    Object.keys(KW).forEach(function (list) { w[list] = has(list); });
    var number = ws.some(isNumber);
    var pWhat = k === 'p' || k === 'p what' || inside(P_WHAT);
    var far = w.gap || inside(FAR);
    var lastLap = w.last && w.lapTime;
    var found = [];
    if (w.laps && w.fuel && !number && !w.need && !w.use) found.push('fuel_laps');
    if (w.fuel && !w.laps && !number && !w.use && !w.need) found.push('fuel');
    if ((w.position || pWhat) && !w.ahead && !w.behind && !w.car && !w.laps && !w.fuel && !number) found.push('position');
    if (lastLap && !w.ahead && !w.behind && !w.other && !w.car && !w.fuel) found.push('last_lap');
    if (far && !w.fuel && !lastLap) {
      if (w.ahead && !w.behind) found.push('gap_ahead');
      if (w.behind && !w.ahead) found.push('gap_behind');
    }
    if (w.laps && w.left && !w.fuel && !w.last && !number) found.push('laps_left');
    if (found.length !== 1) return null;
    var topic = BY_ID[found[0]];
    var lang = w.spanish ? 'es' : 'en';
    var e = ENTRIES.find(function (x) { return x.topic === topic && x.lang === lang; });
    if (topic.id === 'position' && w.class) e = ENTRIES.filter(function (x) { return x.topic === topic && x.lang === lang; })[2];
    return result(e);
  }

  // ---- phrase lists ----

  function langs(lang) { return lang === 'es' || lang === 'en' ? [lang] : ['es', 'en']; }

  function spokenOf(lang) {
    var out = [];
    TOPICS.forEach(function (t) { allOf(t, lang).forEach(function (p) { out.push(spoken(p.text, t.range)); }); });
    return out;
  }

  function commandsWithConfirm(lang) {
    var out = [];
    TOPICS.forEach(function (t) {
      if (!t.command) return;
      allOf(t, lang).forEach(function (p) { out.push(spoken(p.text, t.range) + CONFIRM_TAIL[lang]); });
    });
    return out;
  }

  function phrases(lang) {
    return langs(lang).reduce(function (out, l) { return out.concat(spokenOf(l)); }, []);
  }

  function phrasesWithConfirm(lang) {
    return langs(lang).reduce(function (out, l) { return out.concat(spokenOf(l), commandsWithConfirm(l)); }, []);
  }

  // The language listened in first, whole; with Auto the other language after it, where the
  // recognizer's cap can only cut its tail.
  function listenPhrases(lang, auto) {
    var own = lang === 'es' ? 'es' : 'en';
    var out = phrasesWithConfirm(own);
    return auto ? out.concat(phrases(own === 'es' ? 'en' : 'es')) : out;
  }

  function confirmPhrases(lang) {
    var out = [];
    langs(lang).forEach(function (l) {
      CONFIRM.yes[l].concat(CONFIRM.no[l]).forEach(function (w) { if (out.indexOf(w) < 0) out.push(w); });
    });
    return out;
  }

  function confirmOf(text) {
    var k = norm(text);
    if (!k) return null;
    var is = function (kind) {
      return CONFIRM[kind].es.concat(CONFIRM[kind].en).some(function (w) { return norm(w) === k; });
    };
    return is('yes') ? 'yes' : is('no') ? 'no' : null;
  }

  function list() {
    var texts = function (t, lang) { return allOf(t, lang).map(function (p) { return p.text; }); };
    return SECTIONS.map(function (s) {
      return {
        id: s.id, es: s.es, en: s.en,
        topics: TOPICS.filter(function (t) { return t.section === s.id; }).map(function (t) {
          return { id: t.id, es: t.es, en: t.en, command: t.command, phrases: { es: texts(t, 'es'), en: texts(t, 'en') } };
        })
      };
    });
  }

  var AskEngineerGrammar = {
    TOPICS: TOPICS, SECTIONS: SECTIONS, CONFIRM: CONFIRM, ADD: ADD, SCORE: SCORE,
    norm: norm, numWords: numWords, numberize: numberize, spoken: spoken, phrases: phrases,
    phrasesWithConfirm: phrasesWithConfirm, listenPhrases: listenPhrases, confirmPhrases: confirmPhrases,
    confirmOf: confirmOf, match: match, loose: loose, keyword: keyword, list: list
  };

  root.AskEngineerGrammar = AskEngineerGrammar;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerGrammar;
})(typeof window !== 'undefined' ? window : globalThis);
