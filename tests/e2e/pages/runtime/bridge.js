// The page bridge in an overlay window: an answer on the channel to a call this document
// never made (one of the document before it in the window, late after a navigation)
// is let go, and the bridge answers on.

pageTest.test('an answer to a call the document never made is let go', function (t) {
  var transport = window.qt && window.qt.webChannelTransport;
  t.assert(transport && typeof transport.onmessage === 'function', 'the channel listens on the transport');
  // A response (type 10) under a call number this document never gave out.
  transport.onmessage({ data: JSON.stringify({ type: 10, id: 987654, data: null }) });
  return OmbrikBridge.invoke('settings_stamp', {}).then(function (stamp) {
    t.assert(stamp === null || typeof stamp === 'number', 'the bridge answers: ' + JSON.stringify(stamp));
  });
});
