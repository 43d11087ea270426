// The yardstick: a bare WebSocket broadcast server. Any text a client sends is
// read as {"bytes": n}; a payload of n bytes then goes to every client,
// serialised once. Prints "listening <port>" when ready.
import { WebSocketServer } from 'ws';

const wss = new WebSocketServer({ host: '127.0.0.1', port: 0, perMessageDeflate: false });
wss.on('listening', () => { console.log(`listening ${wss.address().port}`); });
wss.on('connection', (ws) => {
  ws.on('message', (data) => {
    let bytes = 0;
    try { bytes = Number(JSON.parse(String(data)).bytes) || 0; } catch { return; }
    const body = JSON.stringify({ type: 'payload', pad: 'x'.repeat(Math.max(0, bytes - 30)) });
    for (const client of wss.clients) if (client.readyState === 1) client.send(body);
  });
});
process.on('SIGTERM', () => process.exit(0));
