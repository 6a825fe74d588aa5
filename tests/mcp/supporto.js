// What the MCP tests share: the built helper started under the SDK's own client, the helper
// driven with raw lines where the client would refuse to send them, and the event log read
// from a named pipe at the test's own pace.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const eseguibile = process.env.CONTROLLO_ESEGUIBILE;
export const radice = process.env.CONTROLLO_RADICE;
if (!eseguibile || !radice) throw new Error('CONTROLLO_ESEGUIBILE e CONTROLLO_RADICE vanno impostati (lo fa ctest)');

export const scenario = path.join(radice, 'examples', 'scrivania.json');
export const editor = 'mac:org.esempio.Editor';
export const terminale = 'mac:exec:/usr/local/bin/terminale';

export function cartellaTemporanea() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'controllo-mcp-'));
}

export const pausa = (ms) => new Promise((fatto) => setTimeout(fatto, ms));

// The environment without DISPLAY, unless one is given: the helper must not reach a real desktop.
function ambiente(display) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  if (display) env.DISPLAY = display;
  return env;
}

// The helper under the SDK's client. Every message both ways is kept, so that a test can see
// what the client does not show (a reply to a cancelled request), and so is standard error,
// which must stay empty.
export async function collega({ argomenti = [], display } = {}) {
  const trasporto = new StdioClientTransport({
    command: eseguibile,
    args: ['--mcp', ...argomenti],
    env: ambiente(display),
    stderr: 'pipe',
  });
  const client = new Client({ name: 'prove-controllo', version: '1.0.0' });
  const uscite = [];
  const entrate = [];
  let errori = '';
  trasporto.stderr.on('data', (d) => { errori += d; });
  await client.connect(trasporto);
  const ricevi = trasporto.onmessage;
  trasporto.onmessage = (m) => { entrate.push(m); ricevi(m); };
  const invia = trasporto.send.bind(trasporto);
  trasporto.send = (m, o) => { uscite.push(m); return invia(m, o); };
  return {
    client,
    pid: trasporto.pid,
    uscite,
    entrate,
    errori: () => errori,
    chiudi: () => client.close(),
  };
}

export function argomentiSimulazione(registro, consentiti = [editor]) {
  const a = ['--simulazione', scenario, '--registro', registro];
  for (const c of consentiti) a.push('--consenti', c);
  return a;
}

// The helper with raw lines on its input: resolves with the reply lines once it has written
// `attese` of them, then closes its input.
export function righeGrezze(righe, attese, argomenti = ['--simulazione', scenario]) {
  return new Promise((fatto, fallito) => {
    const figlio = spawn(eseguibile, ['--mcp', ...argomenti], { env: ambiente(), stdio: ['pipe', 'pipe', 'pipe'] });
    let uscita = '';
    let errori = '';
    const timer = setTimeout(() => { figlio.kill(); fallito(new Error(`risposte incomplete: ${uscita}`)); }, 20000);
    figlio.stderr.on('data', (d) => { errori += d; });
    figlio.stdout.on('data', (d) => {
      uscita += d;
      const complete = uscita.split('\n').filter((r) => r.length > 0);
      if (complete.length >= attese) figlio.stdin.end();
    });
    figlio.on('close', () => {
      clearTimeout(timer);
      fatto({ risposte: uscita.split('\n').filter((r) => r.length > 0).map((r) => JSON.parse(r)), errori });
    });
    figlio.stdin.write(righe.map((r) => (typeof r === 'string' ? r : JSON.stringify(r)) + '\n').join(''));
  });
}

export function eventi(testo) {
  return testo.split('\n').filter((r) => r.length > 0).map((r) => JSON.parse(r));
}

export function leggiRegistro(file) {
  return fs.existsSync(file) ? eventi(fs.readFileSync(file, 'utf8')) : [];
}

// A named pipe as the event log, opened without waiting for the writer. Reads never block:
// an empty pipe reads as nothing.
export class RegistroInTubo {
  constructor(cartella) {
    this.percorso = path.join(cartella, 'eventi.fifo');
    execFileSync('mkfifo', [this.percorso]);
    this.fd = fs.openSync(this.percorso, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    this.buffer = Buffer.alloc(1 << 20);
  }

  // One read: whatever the pipe holds at that instant, up to a megabyte.
  leggiUnaVolta() {
    try {
      const n = fs.readSync(this.fd, this.buffer, 0, this.buffer.length, null);
      return this.buffer.subarray(0, n).toString('utf8');
    } catch (e) {
      if (e.code === 'EAGAIN') return '';
      throw e;
    }
  }

  async leggiFinche(condizione, limiteMs = 20000) {
    let letto = '';
    const fine = Date.now() + limiteMs;
    while (!condizione(letto)) {
      if (Date.now() > fine) throw new Error(`il registro non è arrivato dove atteso: ${letto.length} byte letti`);
      const pezzo = this.leggiUnaVolta();
      letto += pezzo;
      if (!pezzo) await pausa(2);
    }
    return letto;
  }

  // Fills an empty pipe so that only `resto` bytes fit: whole pages of blank lines, then one page
  // short of `resto`. Lines up to a page long go in whole or wait (writes of a pipe are atomic up
  // to a page), and a short one is added to the last page while it fits there; so the helper
  // writes exactly the events whose lines add up to `resto` and waits on the next one.
  riempi(resto = 0) {
    const pagina = 4096;
    const scrittore = fs.openSync(this.percorso, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
    let scritti = 0;
    for (let i = 0; i < 15; ++i) scritti += fs.writeSync(scrittore, Buffer.alloc(pagina, '\n'));
    scritti += fs.writeSync(scrittore, Buffer.alloc(pagina - resto, '\n'));
    fs.closeSync(scrittore);
    return scritti;
  }

  // Resolves once the process `pid` is waiting in a write to this pipe: its main thread's
  // system call, as the kernel shows it, is a write (1) to a descriptor that is the pipe.
  async scrittoreFermo(pid, limiteMs = 20000) {
    const fine = Date.now() + limiteMs;
    for (;;) {
      const [numero, fd] = fs.readFileSync(`/proc/${pid}/syscall`, 'utf8').split(' ');
      if (numero === '1') {
        try {
          if (fs.readlinkSync(`/proc/${pid}/fd/${parseInt(fd, 16)}`) === this.percorso) return;
        } catch {
          // The descriptor closed meanwhile: not the pipe.
        }
      }
      if (Date.now() > fine) throw new Error(`il processo ${pid} non si è fermato sul registro`);
      await pausa(2);
    }
  }

  chiudi() { fs.closeSync(this.fd); }
}

export function contaTasti(eventiLetti, tipo = 'tastoGiu') {
  return eventiLetti.filter((e) => e.evento === tipo).length;
}
