// The Track Map's settings page: the shared settings page mounted with the Track Map's
// section, session and drawing, tabs General and Colors. General holds Cars on the map
// (labels, sizes, the driver's marker and its picture), Map view and Pit prediction.
// Each size slider shows its effect at once and, while dragged, saves only its own key
// (with the driver's marker size) at most every 120 ms. The live preview asks the core
// for the track like the overlay does and shows the sample course until it knows it.
(function (root) {
  'use strict';

  var Features = root.TrackMapFeatures || require('./trackmap_features.js');
  var Session = root.TrackMapSession || require('./trackmap_session.js');
  var Render = root.TrackMapRender || require('./trackmap_render.js');
  var Demo = root.TrackMapDemo || require('./trackmap_demo.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var SAVE_MS = 120;
  var PICTURE_MAX = 2 * 1024 * 1024;
  var NAME_MAX = 60;
  var SAMPLE_NOTE = 'Sample track \u2014 your real map appears once Ombrik knows this track';
  var TEXT = {
    tooBig: 'That picture is bigger than 2 MB.',
    notPicture: 'Pick a PNG (transparency is kept) or a JPG picture.',
    saved: 'Logo saved. It is your marker on the map.',
    notSaved: 'The logo could not be saved.',
    removed: 'Logo removed.',
    notRemoved: 'The logo could not be removed.',
    sliderNotSaved: 'Not saved: '
  };
  var CAR_SLIDERS = [['dot_size_pct', 'Car size (%)'], ['label_size_pct', 'Car label size (%)']];
  var ME_SLIDERS = [['my_car_size_pct', 'My car size (%)']];
  var VIEW_SLIDERS = [['rotation_deg', 'Rotation (degrees)'], ['zoom_pct', 'Zoom (%)'], ['track_width_pct', 'Track width (%)'],
    ['outline_width_pct', 'Outline width (%)']];
  var TURN_SLIDERS = [['turn_label_size_pct', 'Turn label size (%)'], ['turn_label_opacity_pct', 'Turn label opacity (%)']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  function named(list, names) { return list.map(function (k) { return [k, names[k]]; }); }

  // The name a picture is stored under: the file's name without its extension, kept to
  // letters, digits, space, "_" and "-", at most 60 (else "logo"), and .jpg or .png.
  function storedName(fileName) {
    var name = String(fileName || '');
    var dot = name.lastIndexOf('.');
    var ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
    var base = (dot >= 0 ? name.slice(0, dot) : name).replace(/[^A-Za-z0-9 _-]/g, '').trim().slice(0, NAME_MAX).trim();
    return (base || 'logo') + (ext === 'jpg' || ext === 'jpeg' ? '.jpg' : '.png');
  }

  // Whether a picked file may be a PNG or JPEG, by its type or its extension.
  function pictureFile(file) {
    var type = String(file && file.type || '').toLowerCase();
    var ext = String(file && file.name || '').toLowerCase().split('.').pop();
    return type === 'image/png' || type === 'image/jpeg' || ext === 'png' || ext === 'jpg' || ext === 'jpeg';
  }

  function answerOk(v) {
    var a = v;
    if (typeof a === 'string') {
      try { a = JSON.parse(a); } catch (e) { a = null; }
    }
    return isObj(a) && a.ok === true;
  }

  // Saves one slider's key (and the driver's marker size) at most every 120 ms; the
  // newest value of each key goes in the next save.
  function sliderSaver(api) {
    var waiting = {};
    var timer = null;
    var lastAt = -Infinity;
    function flush() {
      timer = null;
      lastAt = api.timers.now ? api.timers.now() : Date.now();
      var patch = waiting;
      waiting = {};
      return Promise.resolve(api.invoke('save_section', { name: 'trackmap', json: JSON.stringify(patch) })).then(function (v) {
        var a = v;
        if (typeof a === 'string') {
          try { a = JSON.parse(a); } catch (e) { a = null; }
        }
        if (!(isObj(a) && a.ok === true)) api.say(false, TEXT.sliderNotSaved + (isObj(a) && a.error ? a.error : 'no answer'));
      }, function (e) { api.say(false, TEXT.sliderNotSaved + String(e && e.message || e)); });
    }
    return function (patch) {
      Object.keys(patch).forEach(function (k) { waiting[k] = patch[k]; });
      if (timer !== null) return;
      var t = api.timers.now ? api.timers.now() : Date.now();
      timer = api.timers.setTimeout(flush, Math.max(0, lastAt + SAVE_MS - t));
    };
  }

  function config() {
    var colors = null;
    var port = null;
    var portAsked = false;
    var onSample = false;
    var upload = { name: '', url: null };
    var saver = null;
    var api = null;
    var states = Session.stateKeeper({
      fetch: function (u, o) { return root.fetch(u, o); }, now: function () { return Date.now(); }, location: root.location,
      changed: function () { if (api) api.preview(api.cur()); }
    });
    var pictures = Session.pictureKeeper({
      fetch: function (u, o) { return root.fetch(u, o); }, location: root.location, changed: function () { if (api) api.preview(api.cur()); }
    });

    function askPort(a) {
      if (portAsked || !a) return;
      portAsked = true;
      Promise.resolve(a.invoke('read_section', { name: 'core' })).then(function (raw) {
        var core = typeof raw === 'string' ? JSON.parse(raw) : raw;
        port = isObj(core) && typeof core.port === 'number' ? core.port : 8775;
      }).catch(function () { port = 8775; });
    }

    function logoFor(n) {
      if (n.marker !== 'logo' || !n.logo_name) return null;
      if (upload.name === n.logo_name && upload.url) return upload.url;
      return pictures.forName(n.logo_name, port);
    }

    var session = {
      hash: Session.hash,
      build: function (raw, theme, opts) {
        var o = Object.assign({}, opts);
        var n = Features.normalize(raw);
        o.logo = logoFor(n);
        onSample = false;
        if (!o.sample && Registry.live(o.frame)) {
          var st = port !== null ? states.forFrame(o.frame, port) : null;
          var learned = isObj(st) && st.ok !== false && isObj(st.outline) && Array.isArray(st.outline.pts) && st.outline.pts.length === 256;
          if (!learned) {
            o.track = Demo.state();
            onSample = true;
          } else {
            o.track = st;
          }
        }
        var r = Session.build(raw, theme, o);
        if (r) colors = r.colors;
        return r;
      }
    };
    var renderer = {
      draw: function (doc, panel, view) {
        Render.setVars(panel, Render.cssVars(colors, view));
        var d = Render.draw(doc, panel, view, { colors: colors, hotspots: true });
        Render.drawAlert(doc, panel, onSample && !view.sample ? SAMPLE_NOTE : '');
        return d;
      }
    };

    function slider(box, a, key, label) {
      var n = Features.NUMBERS[key];
      var row = a.document.createElement('div');
      row.className = 'rs-num';
      row.id = 'tm-num-' + key;
      var name = a.document.createElement('span');
      name.className = 'rs-num-label';
      name.textContent = label;
      row.appendChild(name);
      function input(type) {
        var i = a.document.createElement('input');
        i.type = type;
        i.min = n.min;
        i.max = n.max;
        i.step = 1;
        i.value = a.cur()[key];
        i.id = 'tm-' + type + '-' + key;
        return i;
      }
      var range = input('range');
      var num = input('number');
      function set(v) {
        if (!isFinite(v)) return;
        var next = copy(a.cur());
        next[key] = v;
        var shown = Features.normalize(next);
        a.preview(shown);
        var patch = {};
        patch[key] = shown[key];
        // Always written, so a change of the other cars' size never moves the driver's marker.
        patch.my_car_size_pct = shown.my_car_size_pct;
        saver(patch);
      }
      range.addEventListener('input', function () { num.value = range.value; set(Number(range.value)); });
      num.addEventListener('input', function () {
        if (num.value === '') return;
        range.value = num.value;
        set(Number(num.value));
      });
      row.appendChild(range);
      row.appendChild(num);
      box.appendChild(row);
      return row;
    }

    function sliders(box, a, list) { list.forEach(function (s) { slider(box, a, s[0], s[1]); }); }

    function pick(a, file) {
      if (!file) return;
      if (file.size > PICTURE_MAX) {
        a.say(false, TEXT.tooBig);
        return;
      }
      if (!pictureFile(file)) {
        a.say(false, TEXT.notPicture);
        return;
      }
      var reader = new root.FileReader();
      reader.onerror = function () { a.say(false, TEXT.notPicture); };
      reader.onload = function () {
        var url = String(reader.result || '');
        if (!Session.pictureOk(url)) {
          a.say(false, TEXT.notPicture);
          return;
        }
        var name = storedName(file.name);
        Promise.resolve(a.invoke('trackmap_logo_save', { name: name, dataUrl: url })).then(function (v) {
          if (!answerOk(v)) {
            a.say(false, TEXT.notSaved);
            return;
          }
          upload = { name: name, url: url };
          var next = copy(a.cur());
          next.logo_name = name;
          next.marker = 'logo';
          return Promise.resolve(a.change(next)).then(function () { a.say(true, TEXT.saved); });
        }, function () { a.say(false, TEXT.notSaved); });
      };
      reader.readAsDataURL(file);
    }

    function remove(a) {
      var cur = a.cur();
      if (!cur.logo_name) return;
      Promise.resolve(a.invoke('trackmap_logo_save', { name: cur.logo_name, dataUrl: '' })).then(function (v) {
        if (!answerOk(v)) {
          a.say(false, TEXT.notRemoved);
          return;
        }
        upload = { name: '', url: null };
        var next = copy(a.cur());
        next.logo_name = '';
        if (next.marker === 'logo') next.marker = 'dot';
        return Promise.resolve(a.change(next)).then(function () { a.say(true, TEXT.removed); });
      }, function () { a.say(false, TEXT.notRemoved); });
    }

    function logoRow(box, a) {
      var doc = a.document;
      var row = doc.createElement('div');
      row.className = 'rs-choice';
      row.id = 'tm-logo';
      var label = doc.createElement('span');
      label.className = 'rs-num-label';
      label.textContent = 'My logo';
      row.appendChild(label);
      var file = doc.createElement('input');
      file.type = 'file';
      file.id = 'tm-logo-file';
      file.accept = '.png,.jpg,.jpeg,image/png,image/jpeg';
      file.style.display = 'none';
      file.addEventListener('change', function () {
        var f = file.files && file.files[0];
        file.value = '';
        pick(a, f);
      });
      var up = doc.createElement('button');
      up.type = 'button';
      up.id = 'tm-logo-upload';
      up.textContent = 'Upload my logo...';
      up.addEventListener('click', function () { file.click(); });
      var rm = doc.createElement('button');
      rm.type = 'button';
      rm.id = 'tm-logo-remove';
      rm.textContent = 'Remove';
      rm.disabled = !a.cur().logo_name;
      rm.addEventListener('click', function () { remove(a); });
      var stored = doc.createElement('span');
      stored.id = 'tm-logo-name';
      stored.className = 'rs-note';
      stored.textContent = a.cur().logo_name || 'No logo stored';
      row.appendChild(file);
      row.appendChild(up);
      row.appendChild(rm);
      row.appendChild(stored);
      box.appendChild(row);
    }

    function ready(a) {
      api = a;
      if (!saver) saver = sliderSaver(a);
      askPort(a);
    }

    return {
      features: Features, session: session, renderer: renderer, name: 'trackmap', title: 'Track Map',
      gridLayout: false, tabs: [['general', 'General'], ['colors', 'Colors']],
      general: [{
        title: 'Cars on the map',
        build: function (box, a) {
          ready(a);
          a.choiceRow(box, 'tm', 'labels', 'Car marker label', named(Features.LABELS, Features.LABEL_NAMES));
          sliders(box, a, CAR_SLIDERS);
          a.choiceRow(box, 'tm', 'marker', 'My car marker', named(Features.MARKERS, Features.MARKER_NAMES));
          sliders(box, a, ME_SLIDERS);
          logoRow(box, a);
        }
      }, {
        title: 'Map view',
        build: function (box, a) {
          ready(a);
          sliders(box, a, VIEW_SLIDERS);
          a.choiceRow(box, 'tm', 'turn_labels', 'Turn labels', named(Features.TURN_LABELS, Features.TURN_LABEL_NAMES));
          sliders(box, a, TURN_SLIDERS);
        }
      }, {
        title: 'Pit prediction',
        build: function (box, a) {
          ready(a);
          a.choiceRow(box, 'tm', 'pit_loss_mode', 'Pit loss', named(Features.PIT_LOSS_MODES, Features.PIT_LOSS_MODE_NAMES));
          if (a.cur().pit_loss_mode === 'manual') slider(box, a, 'pit_loss_s', 'Pit loss (s)');
        }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'cars', name: 'Cars', group: 'cars', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'pit', name: 'Pit prediction', group: 'pit' },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var TrackMapSettings = {
    config: config, mount: mount, storedName: storedName, pictureFile: pictureFile, sliderSaver: sliderSaver,
    SAMPLE_NOTE: SAMPLE_NOTE, TEXT: TEXT
  };

  root.TrackMapSettings = TrackMapSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = TrackMapSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'trackmap_settings') {
    TrackMapSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
