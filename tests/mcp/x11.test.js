// The MCP front end on a real X display: Xvfb, openbox and an xterm, driven through the SDK's
// client as an assistant would, with DISPLAY given to the helper by the client's configuration.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import jpeg from 'jpeg-js';
import { collega, cartellaTemporanea, pausa } from './supporto.js';

const xterm = 'linux:exec:/usr/bin/xterm';
const avviati = [];

after(() => {
  for (const p of avviati.reverse()) if (p.exitCode === null) p.kill('SIGTERM');
});

function avvia(comando, argomenti, opzioni = {}) {
  const p = spawn(comando, argomenti, { stdio: 'ignore', ...opzioni });
  p.on('error', (e) => { throw new Error(`${comando} non parte: ${e.message}`); });
  avviati.push(p);
  return p;
}

async function finche(descrizione, condizione, limiteMs = 20000) {
  const fine = Date.now() + limiteMs;
  for (;;) {
    const esito = await condizione();
    if (esito) return esito;
    if (Date.now() > fine) throw new Error(`${descrizione}: non è successo entro ${limiteMs / 1000} s`);
    await pausa(50);
  }
}

// Xvfb names a free display itself on the descriptor it is given.
async function avviaDisplay() {
  const server = avvia('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let letto = '';
  server.stdio[3].on('data', (d) => { letto += d; });
  const numero = await finche('Xvfb nomina il suo display', () => (letto.includes('\n') ? letto.trim() : null));
  const display = `:${numero}`;
  const env = { ...process.env, DISPLAY: display };
  avvia('openbox', ['--sm-disable'], { env });
  await finche('openbox gestisce il display', () => {
    try {
      return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, stdio: ['ignore', 'pipe', 'ignore'] })
        .toString().includes('window id');
    } catch {
      return false;
    }
  });
  return { display, env };
}

test('su Xvfb: una cattura e un testo in xterm attraverso MCP', async () => {
  const cartella = cartellaTemporanea();
  const uscita = path.join(cartella, 'riga.txt');
  const { display, env } = await avviaDisplay();
  // The line is read back as UTF-8 whatever locale the tests were started in.
  avvia('xterm', ['-T', 'prova mcp', '-geometry', '60x10+100+100', '-e', 'sh', '-c', `read riga; printf %s "$riga" > ${uscita}; sleep 60`],
    { env: { ...env, LC_ALL: 'C.UTF-8' } });
  const sessione = await collega({ argomenti: ['--consenti', xterm], display });
  try {
    const { client } = sessione;
    const finestra = await finche('la finestra di xterm compare in «finestre»', async () => {
      const r = await client.callTool({ name: 'finestre', arguments: {} });
      return r.structuredContent.finestre.find((f) => f.titolo === 'prova mcp');
    });
    assert.equal(finestra.programma.chiave, xterm);
    const { programmi } = (await client.callTool({ name: 'programmi', arguments: {} })).structuredContent;
    assert.deepEqual(programmi.filter((p) => p.consentito).map((p) => p.chiave), [xterm]);

    const cattura = await client.callTool({ name: 'cattura', arguments: { programma: xterm } });
    assert.notEqual(cattura.isError, true, JSON.stringify(cattura.content));
    const foto = jpeg.decode(Buffer.from(cattura.content[1].data, 'base64'), { useTArray: true });
    assert.deepEqual([foto.width, foto.height], [cattura.structuredContent.larghezza, cattura.structuredContent.altezza]);
    assert.ok(foto.width >= finestra.larghezza * 0.9 && foto.width <= finestra.larghezza * 2.1, `${foto.width} px`);

    // The person's last input may be too recent right after the start: the helper says so.
    const testo = await finche('xterm accetta il testo', async () => {
      const r = await client.callTool({ name: 'digita', arguments: { programma: xterm, testo: 'ciao dal modello è\n' } });
      if (r.isError && r._meta.codice === 'persona_attiva') return null;
      return r;
    });
    assert.notEqual(testo.isError, true, JSON.stringify(testo.content));
    await finche('la riga arriva nel file', () => fs.existsSync(uscita) && fs.readFileSync(uscita, 'utf8') === 'ciao dal modello è');
    assert.equal(sessione.errori(), '');
  } finally {
    await sessione.chiudi();
    fs.rmSync(cartella, { recursive: true, force: true });
  }
});
