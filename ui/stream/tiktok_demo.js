// The sample session the TikTok page draws in its settings preview and in move mode
// without a live session: the stream pages' shared field (two classes, more cars than
// the side list shows, so it scrolls) in its race, qualifying and spectating variants,
// with a yellow flag out.
(function (root) {
  'use strict';

  var Stream = root.StreamDemo || require('./stream_demo.js');

  var FLAG = 'yellow';

  function frame(variant) { return Stream.frame(variant); }

  var TikTokDemo = { frame: frame, variantOf: Stream.variantOf, VARIANTS: Stream.VARIANTS, FLAG: FLAG };

  root.TikTokDemo = TikTokDemo;
  if (typeof module === 'object' && module.exports) module.exports = TikTokDemo;
})(typeof window !== 'undefined' ? window : globalThis);
