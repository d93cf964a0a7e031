// The branding strip's words in both languages. The strip carries its own (it is never
// run through the page translator), so a stream shows the streamer's language.
(function (root) {
  'use strict';

  var WORDS = {
    en: { line: ' \u00b7 Free limited download' },
    es: { line: ' \u00b7 Descarga gratis por tiempo limitado' }
  };

  function words(lang) { return WORDS[lang] || WORDS.en; }

  var BrandStripWords = { WORDS: WORDS, words: words };

  root.OmbrikBrandStripWords = BrandStripWords;
  if (typeof module === 'object' && module.exports) module.exports = BrandStripWords;
})(typeof window !== 'undefined' ? window : globalThis);
