// Evaluates an expression in a page of the shell through its DevTools port (the first
// page whose address begins with PAGE) and prints the value as JSON; the demo
// (scripts/run) uses it to open a settings page for a picture. Exits 1 when no such page
// answers or the expression throws.
// Usage: node --experimental-websocket scripts/page_eval.js PORT PAGE EXPRESSION
'use strict';

async function main() {
  const [port, page, expression] = process.argv.slice(2);
  const list = await (await fetch('http://127.0.0.1:' + port + '/json/list')).json();
  const target = list.find((t) => t.type === 'page' && t.url.startsWith(page));
  if (!target) throw new Error('no page at ' + page);
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = () => reject(new Error('no connection')); });
  const answer = await new Promise((resolve, reject) => {
    ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.id === 1) resolve(msg);
    };
    ws.onclose = () => reject(new Error('closed'));
    ws.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate',
      params: { expression: expression, awaitPromise: true, returnByValue: true } }));
  });
  ws.onclose = null;
  ws.close();
  const r = answer.result || {};
  if (r.exceptionDetails || !r.result) throw new Error('the expression failed');
  console.log(JSON.stringify(r.result.value === undefined ? null : r.result.value));
}

main().then(() => process.exit(0), (e) => {
  console.error(String(e && e.message || e));
  process.exit(1);
});
