// The MCP front end over the simulated desktop of examples/scrivania.json, driven by the SDK's
// own client: versions, schemas, every tool's result, failures, the allow-list, progress and
// cancellation; raw lines where the client would not send them.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import jpeg from 'jpeg-js';
import {
  collega, righeGrezze, argomentiSimulazione, cartellaTemporanea, leggiRegistro, eventi, contaTasti,
  RegistroInTubo, editor, terminale, scenario, pausa,
} from './supporto.js';

const rotto = 'mac:exec:/usr/local/bin/rotto';

const strumentiAttesi = {
  programmi: { proprieta: [], lettura: true, distruttivo: false },
  finestre: { proprieta: [], lettura: true, distruttivo: false },
  identifica: { proprieta: ['avvio'], lettura: true, distruttivo: false },
  posizione: { proprieta: ['programma', 'finestra', 'avvio'], lettura: true, distruttivo: false },
  apri: { proprieta: ['programma', 'finestra', 'avvio'], lettura: false, distruttivo: false },
  attiva: { proprieta: ['programma', 'finestra', 'avvio'], lettura: false, distruttivo: false },
  cattura: { proprieta: ['programma', 'finestra', 'avvio', 'segnoX', 'segnoY'], lettura: true, distruttivo: false },
  mouse: {
    proprieta: ['programma', 'finestra', 'avvio', 'azione', 'x', 'y', 'aX', 'aY', 'deltaX', 'deltaY'],
    lettura: false, distruttivo: true,
  },
  digita: { proprieta: ['programma', 'finestra', 'avvio', 'testo'], lettura: false, distruttivo: true },
  tasti: { proprieta: ['programma', 'finestra', 'avvio', 'tasti'], lettura: false, distruttivo: true },
  'richiedi-schermo': { proprieta: [], lettura: false, distruttivo: false },
};

function strutturato(risultato) {
  assert.notEqual(risultato.isError, true, JSON.stringify(risultato.content));
  assert.equal(risultato.content[0].type, 'text');
  assert.deepEqual(JSON.parse(risultato.content[0].text), risultato.structuredContent);
  return risultato.structuredContent;
}

describe('messaggi grezzi', () => {
  test('la versione chiesta torna uguale se nota, altrimenti la più recente', async () => {
    const versioni = ['2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05', '2024-10-07', '2099-01-01', undefined];
    const righe = versioni.map((v, i) => ({
      jsonrpc: '2.0', id: i + 1, method: 'initialize',
      params: { ...(v ? { protocolVersion: v } : {}), capabilities: {}, clientInfo: { name: 'grezzo', version: '1' } },
    }));
    const { risposte, errori } = await righeGrezze(righe, righe.length);
    const perId = new Map(risposte.map((r) => [r.id, r.result]));
    const attese = ['2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05', '2025-11-25', '2025-11-25', '2025-11-25'];
    attese.forEach((v, i) => {
      assert.equal(perId.get(i + 1).protocolVersion, v, `versione chiesta ${versioni[i]}`);
      assert.deepEqual(perId.get(i + 1).capabilities, { tools: {} });
      assert.equal(perId.get(i + 1).serverInfo.name, 'controllo');
    });
    assert.equal(errori, '');
  });

  test('errori di analisi, di richiesta, di metodo e di parametri', async () => {
    const casi = [
      { riga: '{"jsonrpc":"2.0","id":1,"method":"ping"', codice: -32700, id: null },
      { riga: 'non è json', codice: -32700, id: null },
      { riga: '[{"jsonrpc":"2.0","id":2,"method":"ping"}]', codice: -32600, id: null },
      { riga: '{"jsonrpc":"2.0","id":3}', codice: -32600, id: 3 },
      { riga: '{"jsonrpc":"2.0","id":4,"method":"risorse/elenca"}', codice: -32601, id: 4 },
      { riga: '{"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"cancella-tutto","arguments":{}}}',
        codice: -32602, id: 5 },
      { riga: '{"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"digita","arguments":["a"]}}',
        codice: -32602, id: 6 },
      { riga: '{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"mouse","arguments":"clic"}}',
        codice: -32602, id: 7 },
      { riga: '{"jsonrpc":"2.0","id":"otto","method":"tools/call","params":{}}', codice: -32602, id: 'otto' },
    ];
    // An unknown notification is not answered; the ping after it is.
    const righe = [...casi.map((c) => c.riga), '{"jsonrpc":"2.0","method":"notifications/sconosciuta"}',
      '{"jsonrpc":"2.0","id":9,"method":"ping"}'];
    const { risposte, errori } = await righeGrezze(righe, casi.length + 1);
    assert.equal(errori, '');
    assert.equal(risposte.length, casi.length + 1);
    for (const c of casi) {
      const r = risposte.find((x) => x.error && x.id === c.id && x.error.code === c.codice);
      assert.ok(r, `${c.riga} → ${c.codice}: ${JSON.stringify(risposte)}`);
      assert.equal(r.jsonrpc, '2.0');
      assert.equal(typeof r.error.message, 'string');
    }
    assert.deepEqual(risposte.find((x) => x.id === 9).result, {});
  });
});

describe('con il client dell\'SDK', () => {
  let cartella;
  let registro;
  let sessione;
  let client;

  before(async () => {
    cartella = cartellaTemporanea();
    registro = path.join(cartella, 'eventi.jsonl');
    sessione = await collega({ argomenti: argomentiSimulazione(registro, [editor, rotto]) });
    client = sessione.client;
  });

  after(async () => {
    await sessione.chiudi();
    assert.equal(sessione.errori(), '', 'niente su standard error');
    fs.rmSync(cartella, { recursive: true, force: true });
  });

  test('la versione negoziata e il nome del server', () => {
    assert.equal(client.getServerVersion().name, 'controllo');
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.match(client.getInstructions(), /--consenti/);
  });

  test('ogni strumento ha lo schema atteso', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name).sort(), Object.keys(strumentiAttesi).sort());
    for (const t of tools) {
      const atteso = strumentiAttesi[t.name];
      assert.match(t.name, /^[A-Za-z0-9._-]{1,128}$/);
      assert.ok(t.description.length > 60, `${t.name}: descrizione`);
      assert.equal(t.inputSchema.type, 'object', t.name);
      assert.equal(t.inputSchema.additionalProperties, false, t.name);
      assert.deepEqual(Object.keys(t.inputSchema.properties).sort(), [...atteso.proprieta].sort(), t.name);
      for (const [nome, p] of Object.entries(t.inputSchema.properties)) {
        assert.ok(p.type && !['object'].includes(p.type), `${t.name}.${nome}: piatto`);
        assert.ok(p.description && p.description.length > 10, `${t.name}.${nome}: descrizione`);
      }
      assert.equal(t.outputSchema.type, 'object', t.name);
      assert.equal(t.annotations.readOnlyHint, atteso.lettura, t.name);
      assert.equal(t.annotations.destructiveHint, atteso.distruttivo, t.name);
    }
    const mouse = tools.find((t) => t.name === 'mouse');
    for (const c of ['x', 'y', 'aX', 'aY']) {
      assert.equal(mouse.inputSchema.properties[c].minimum, 0);
      assert.equal(mouse.inputSchema.properties[c].maximum, 1000);
      assert.match(mouse.inputSchema.properties[c].description, /millesimi/);
    }
    assert.deepEqual(mouse.inputSchema.properties.azione.enum, ['clic', 'destro', 'doppio', 'muovi', 'trascina', 'scorri']);
    assert.equal(tools.find((t) => t.name === 'tasti').inputSchema.properties.tasti.type, 'array');
  });

  test('la forma della finestra scelta non c\'è', async () => {
    const { tools } = await client.listTools();
    for (const t of tools) for (const c of ['id', 'processo', 'consentiti']) assert.ok(!(c in t.inputSchema.properties));
    const prima = leggiRegistro(registro).length;
    for (const [nome, argomenti] of [['cattura', { id: 11, processo: 501 }], ['digita', { id: 11, processo: 501, testo: 'x' }]]) {
      const r = await client.callTool({ name: nome, arguments: argomenti });
      assert.equal(r.isError, true);
      assert.equal(r.structuredContent, undefined);
      assert.equal(r.content.length, 1);
      assert.equal(r.content[0].text, `Lo strumento «${nome}» non ha l'argomento «id».`);
      assert.equal(r._meta.codice, 'argomento');
    }
    assert.equal(leggiRegistro(registro).length, prima);
  });

  // The SDK checks each structured result against the tool's output schema.
  const riusciti = [
    { nome: 'identifica', argomenti: { avvio: '/usr/local/bin/terminale' },
      verifica: (s) => assert.equal(s.programma.chiave, terminale) },
    { nome: 'posizione', argomenti: { programma: editor },
      verifica: (s) => assert.deepEqual([s.finestra.x, s.finestra.y, s.finestra.larghezza], [100, 25, 800]) },
    { nome: 'apri', argomenti: { programma: editor }, verifica: (s) => assert.deepEqual(s, {}) },
    { nome: 'attiva', argomenti: { programma: editor, finestra: 11 }, verifica: (s) => assert.deepEqual(s, {}) },
    { nome: 'mouse', argomenti: { programma: editor, azione: 'clic', x: 500, y: 500 },
      verifica: (s) => assert.deepEqual(s, {}) },
    { nome: 'mouse', argomenti: { programma: editor, azione: 'scorri', x: 500, y: 500, deltaY: -3 },
      verifica: (s) => assert.deepEqual(s, {}) },
    { nome: 'digita', argomenti: { programma: editor, testo: 'ciao è' }, verifica: (s) => assert.deepEqual(s, {}) },
    { nome: 'tasti', argomenti: { programma: editor, tasti: ['control', 's'] },
      verifica: (s) => assert.deepEqual(s, {}) },
    { nome: 'richiedi-schermo', argomenti: {}, verifica: (s) => assert.equal(s.concesso, true) },
  ];
  for (const caso of riusciti) {
    test(`${caso.nome} ${JSON.stringify(caso.argomenti)} riesce`, async () => {
      caso.verifica(strutturato(await client.callTool({ name: caso.nome, arguments: caso.argomenti })));
    });
  }

  test('digita e tasti arrivano nel registro degli eventi', async () => {
    const prima = leggiRegistro(registro).length;
    strutturato(await client.callTool({ name: 'digita', arguments: { programma: editor, testo: 'ok' } }));
    const nuovi = leggiRegistro(registro).slice(prima);
    assert.deepEqual(nuovi.filter((e) => e.evento === 'tastoGiu').map((e) => e.testo), ['o', 'k']);
  });

  test('cattura: un JPEG delle dimensioni dichiarate, e i metadati', async () => {
    for (const argomenti of [{ programma: editor }, { programma: editor, segnoX: 500, segnoY: 500 }]) {
      const r = await client.callTool({ name: 'cattura', arguments: argomenti });
      const s = strutturato(r);
      assert.equal(r.content.length, 2);
      const immagine = r.content[1];
      assert.equal(immagine.type, 'image');
      assert.equal(immagine.mimeType, 'image/jpeg');
      assert.equal(s.mime, 'image/jpeg');
      assert.ok(!('immagine' in s));
      const foto = jpeg.decode(Buffer.from(immagine.data, 'base64'), { useTArray: true });
      assert.deepEqual([foto.width, foto.height], [s.larghezza, s.altezza]);
      assert.deepEqual([foto.width, foto.height], [800, 600]);
      assert.equal(s.programma.chiave, editor);
      assert.deepEqual(s.finestre.map((f) => f.id), ['12', '11']);
    }
  });

  test('programmi: tutti, con nome, chiave e consenso; niente titoli né percorsi degli altri', async () => {
    const r = await client.callTool({ name: 'programmi', arguments: {} });
    const { programmi } = strutturato(r);
    assert.deepEqual(programmi.map((p) => [p.chiave, p.consentito]), [
      ['mac:exec:/Applications/Tamrin.app/Contents/MacOS/Tamrin', false],
      [editor, true],
      [terminale, false],
    ]);
    for (const p of programmi.filter((x) => !x.consentito)) assert.deepEqual(Object.keys(p).sort(), ['chiave', 'consentito', 'nome']);
    assert.equal(programmi[1].attivo !== undefined, true);
    assert.doesNotMatch(r.content[0].text, /terminale — bash|Tamrin ·/);
  });

  test('finestre: solo quelle dei programmi consentiti', async () => {
    const r = await client.callTool({ name: 'finestre', arguments: {} });
    const { finestre } = strutturato(r);
    assert.deepEqual(finestre.map((f) => f.id), ['12', '11']);
    for (const f of finestre) assert.equal(f.programma.chiave, editor);
    assert.doesNotMatch(r.content[0].text, /terminale — bash|Tamrin/);
  });

  // Values that break a schema reach the core, so its own sentence reaches the model.
  const falliti = [
    { nome: 'digita', argomenti: { programma: terminale, testo: 'ls' }, codice: 'non_consentito',
      errore: 'Questo programma non è stato autorizzato in questa chat.' },
    { nome: 'cattura', argomenti: { programma: terminale }, codice: 'non_consentito',
      errore: 'Questo programma non è stato autorizzato in questa chat.' },
    { nome: 'digita', argomenti: { programma: editor, testo: '' }, codice: 'testo',
      errore: 'Il testo deve contenere da 1 a 20.000 caratteri.' },
    { nome: 'digita', argomenti: { programma: editor, testo: 'x'.repeat(20001) }, codice: 'testo',
      errore: 'Il testo deve contenere da 1 a 20.000 caratteri.' },
    { nome: 'mouse', argomenti: { programma: editor, azione: 'clic', x: 2000, y: 5 }, codice: 'coordinate',
      errore: 'Le coordinate devono essere fra 0 e 1000, relative alla finestra.' },
    { nome: 'mouse', argomenti: { programma: editor, azione: 'salta', x: 20, y: 5 }, codice: 'azione',
      errore: 'Azione del mouse non riconosciuta.' },
    { nome: 'tasti', argomenti: { programma: editor, tasti: ['boh'] }, codice: 'tasti',
      errore: 'Combinazione di tasti non riconosciuta.' },
    { nome: 'tasti', argomenti: { programma: editor, tasti: 'control+s' }, codice: 'tasti',
      errore: 'Combinazione di tasti non riconosciuta.' },
    { nome: 'apri', argomenti: { programma: rotto, avvio: '/usr/local/bin/rotto' }, codice: 'nativo',
      errore: 'Il programma non si avvia: manca una libreria.' },
    { nome: 'cattura', argomenti: {}, codice: 'programma',
      errore: 'Manca il programma: indica in "programma" la sua chiave, come la riporta «programmi».' },
    { nome: 'mouse', argomenti: { programma: 7, azione: 'clic', x: 1, y: 1 }, codice: 'programma',
      errore: 'Manca il programma: indica in "programma" la sua chiave, come la riporta «programmi».' },
    { nome: 'digita', argomenti: { programma: editor, testo: 'x', comando: 'cattura' }, codice: 'argomento',
      errore: 'Lo strumento «digita» non ha l\'argomento «comando».' },
  ];
  for (const caso of falliti) {
    test(`${caso.nome} fallisce con "${caso.codice}" (${JSON.stringify(caso.argomenti).slice(0, 60)})`, async () => {
      const prima = leggiRegistro(registro).length;
      const r = await client.callTool({ name: caso.nome, arguments: caso.argomenti });
      assert.equal(r.isError, true);
      assert.deepEqual(r.content, [{ type: 'text', text: caso.errore }]);
      assert.equal(r._meta.codice, caso.codice);
      assert.equal(r.structuredContent, undefined);
      // A mouse action that fails after noting the pointer puts it back: a jump, no event.
      assert.deepEqual(leggiRegistro(registro).slice(prima).filter((e) => e.evento !== 'salto'), [], 'nessun evento');
    });
  }

  test('il modello non allarga i consentiti', async () => {
    const prima = leggiRegistro(registro).length;
    const r = await client.callTool({
      name: 'digita', arguments: { programma: terminale, consentiti: [terminale], testo: 'rm -rf ~' },
    });
    assert.equal(r.isError, true);
    assert.equal(r._meta.codice, 'argomento');
    assert.equal(leggiRegistro(registro).length, prima);
  });

  test('un testo lungo riporta l\'avanzamento', async () => {
    const avanzamenti = [];
    const prima = leggiRegistro(registro).length;
    const testo = 'abcdefghij'.repeat(300);
    strutturato(await client.callTool({ name: 'digita', arguments: { programma: editor, testo } }, undefined,
      { onprogress: (p) => avanzamenti.push(p) }));
    // What the helper sent: a notification every 200 characters, the last one at the end.
    const inviati = sessione.entrate.filter((m) => m.method === 'notifications/progress').slice(-15).map((m) => m.params);
    assert.deepEqual(inviati.map((p) => p.progress), Array.from({ length: 15 }, (_, i) => 200 * (i + 1)));
    assert.ok(inviati.every((p) => p.total === 3000));
    assert.equal(inviati.at(-1).message, '3000 caratteri su 3000');
    // The client hands them on in order, but drops those that it reads together with the reply
    // (it handles notifications a step after replies), so how many it hands on depends on the
    // machine's load; the cancellation below shows them reaching the caller while a text runs.
    for (let i = 0; i < avanzamenti.length; ++i) {
      const { progressToken, ...senzaGettone } = inviati[i];
      assert.ok(progressToken !== undefined);
      assert.deepEqual(avanzamenti[i], senzaGettone);
    }
    assert.equal(contaTasti(leggiRegistro(registro).slice(prima)), 3000);
  });
});

describe('permessi e persona', () => {
  // The scenario's relative paths are made absolute, so that a copy elsewhere names the same programs.
  function variante(cartella, modifiche) {
    const s = JSON.parse(fs.readFileSync(scenario, 'utf8'));
    const base = path.dirname(scenario);
    for (const p of s.programmi) for (const k of ['bundle', 'eseguibile']) if (p[k] && !p[k].startsWith('/')) p[k] = path.join(base, p[k]);
    const file = path.join(cartella, `scenario-${Object.keys(modifiche).join('-')}.json`);
    fs.writeFileSync(file, JSON.stringify({ ...s, ...modifiche }));
    return file;
  }

  const casi = [
    { modifiche: { schermo: false }, nome: 'cattura', argomenti: { programma: editor }, codice: 'schermo',
      errore: 'Su macOS serve il permesso Registrazione schermo per Tamrin. Aprilo dalle impostazioni del controllo sul PC.' },
    { modifiche: { accessibilita: false }, nome: 'digita', argomenti: { programma: editor, testo: 'a' },
      codice: 'accessibilita',
      errore: 'Su macOS serve il permesso Accessibilità per Tamrin. Aprilo dalle impostazioni del controllo sul PC.' },
    { modifiche: { persona: [{ tipo: 'tastoGiu', prima: 0.1 }] }, nome: 'digita', argomenti: { programma: editor, testo: 'a' },
      codice: 'persona_attiva',
      errore: 'La persona sta usando il mouse o la tastiera: aspetta che abbia finito prima di riprovare.' },
  ];
  for (const caso of casi) {
    test(`${caso.nome} con ${JSON.stringify(caso.modifiche)} fallisce con "${caso.codice}"`, async () => {
      const cartella = cartellaTemporanea();
      const registro = path.join(cartella, 'eventi.jsonl');
      const s = await collega({
        argomenti: ['--simulazione', variante(cartella, caso.modifiche), '--registro', registro, '--consenti', editor],
      });
      try {
        const r = await s.client.callTool({ name: caso.nome, arguments: caso.argomenti });
        assert.equal(r.isError, true);
        assert.deepEqual(r.content, [{ type: 'text', text: caso.errore }]);
        assert.equal(r._meta.codice, caso.codice);
        assert.deepEqual(leggiRegistro(registro), []);
      } finally {
        await s.chiudi();
        fs.rmSync(cartella, { recursive: true, force: true });
      }
      assert.equal(s.errori(), '');
    });
  }

  test('senza --consenti ogni strumento mirato fallisce e programmi non consente niente', async () => {
    const cartella = cartellaTemporanea();
    const registro = path.join(cartella, 'eventi.jsonl');
    const s = await collega({ argomenti: argomentiSimulazione(registro, []) });
    try {
      for (const [nome, argomenti] of [['digita', { programma: editor, testo: 'a' }], ['cattura', { programma: editor }],
        ['mouse', { programma: editor, azione: 'clic', x: 1, y: 1 }], ['attiva', { programma: editor }]]) {
        const r = await s.client.callTool({ name: nome, arguments: argomenti });
        assert.equal(r._meta.codice, 'non_consentito', nome);
      }
      const { programmi } = strutturato(await s.client.callTool({ name: 'programmi', arguments: {} }));
      assert.ok(programmi.every((p) => p.consentito === false));
      assert.deepEqual(strutturato(await s.client.callTool({ name: 'finestre', arguments: {} })).finestre, []);
      assert.deepEqual(leggiRegistro(registro), []);
    } finally {
      await s.chiudi();
      fs.rmSync(cartella, { recursive: true, force: true });
    }
    assert.equal(s.errori(), '');
  });
});

describe('annullamento', () => {
  let cartella;
  let tubo;
  let sessione;

  before(async () => {
    cartella = cartellaTemporanea();
    tubo = new RegistroInTubo(cartella);
    sessione = await collega({ argomenti: argomentiSimulazione(tubo.percorso) });
  });

  after(async () => {
    await sessione.chiudi();
    tubo.chiudi();
    assert.equal(sessione.errori(), '');
    fs.rmSync(cartella, { recursive: true, force: true });
  });

  function richiestaDi(nome) {
    return sessione.uscite.filter((m) => m.method === 'tools/call' && m.params.name === nome).at(-1);
  }

  function senzaRisposta(richiesta) {
    assert.ok(!sessione.entrate.some((m) => m.id === richiesta.id && ('result' in m || 'error' in m)),
      'nessuna risposta alla richiesta annullata');
    assert.ok(sessione.uscite.some((m) => m.method === 'notifications/cancelled' && m.params.requestId === richiesta.id));
  }

  // The helper fills the pipe and waits for the test: the cancellation reaches it while it is
  // held between two events. One read then takes exactly what it had written before; what it
  // writes after is the rest of the character it was typing, and nothing more.
  test('un testo di 5.000 caratteri si ferma entro un carattere dall\'annullamento', async () => {
    const controllo = new AbortController();
    const avanzamenti = [];
    const chiamata = sessione.client.callTool(
      { name: 'digita', arguments: { programma: editor, testo: 'a'.repeat(5000) } }, undefined,
      { signal: controllo.signal, onprogress: (p) => avanzamenti.push(p.progress) });
    const primi = await tubo.leggiFinche((t) => contaTasti(eventi(t.slice(0, t.lastIndexOf('\n') + 1)), 'tastoSu') >= 1000);
    await tubo.scrittoreFermo(sessione.pid);
    // The text is held in the middle: its progress reaches the caller meanwhile.
    for (const fine = Date.now() + 20000; avanzamenti.length === 0 && Date.now() < fine;) await pausa(2);
    controllo.abort('la prova annulla');
    await assert.rejects(chiamata);
    await sessione.client.ping();
    const fermi = tubo.leggiUnaVolta();
    assert.ok(fermi.length > 32768, `il registro era pieno e il testo fermo: ${fermi.length} byte`);
    // A call queued behind the cancelled one is answered once it has ended.
    strutturato(await sessione.client.callTool({ name: 'programmi', arguments: {} }));
    let dopo = '';
    for (let pezzo; (pezzo = tubo.leggiUnaVolta());) dopo += pezzo;
    const prima = eventi(primi + fermi);
    const seguito = eventi(dopo);
    assert.ok(contaTasti(seguito, 'tastoGiu') <= 1, `tasti dopo l'annullamento: ${dopo}`);
    assert.ok(seguito.every((e) => e.evento === 'tastoSu' || e.evento === 'tastoGiu'), dopo);
    const tutti = [...prima, ...seguito];
    assert.equal(contaTasti(tutti, 'tastoGiu'), contaTasti(tutti, 'tastoSu'), 'nessun tasto resta premuto');
    assert.ok(contaTasti(tutti, 'tastoGiu') < 5000);
    assert.ok(avanzamenti.length > 0, 'l\'avanzamento arriva mentre il testo è in corso');
    senzaRisposta(richiestaDi('digita'));
  });

  // The simulated desktop is deterministic: a first helper, logging to a file, shows the lines of
  // the drag's first events; the pipe is then filled so that the second helper can write its move
  // and its press and waits on the first step. Cancelled there, it ends the step in progress,
  // takes no other, lets the button go where it was pressed and puts the pointer back.
  test('un trascinamento annullato a pulsante premuto lo rilascia e rimette il puntatore', async () => {
    const trascina = { programma: editor, azione: 'trascina', x: 100, y: 100, aX: 900, aY: 900 };
    const prova = path.join(cartella, 'riferimento.jsonl');
    const riferimento = await collega({ argomenti: argomentiSimulazione(prova) });
    strutturato(await riferimento.client.callTool({ name: 'mouse', arguments: trascina }));
    await riferimento.chiudi();
    const righe = fs.readFileSync(prova, 'utf8').split('\n');
    assert.deepEqual(righe.slice(0, 2).map((r) => JSON.parse(r).evento), ['spostamento', 'sinistroGiu']);
    const sessioneTubo = await collega({ argomenti: argomentiSimulazione(tubo.percorso) });
    try {
      const riempito = tubo.riempi(Buffer.byteLength(righe[0] + '\n' + righe[1] + '\n'));
      const controllo = new AbortController();
      const chiamata = sessioneTubo.client.callTool({ name: 'mouse', arguments: trascina }, undefined,
        { signal: controllo.signal });
      await tubo.scrittoreFermo(sessioneTubo.pid);
      controllo.abort('la prova annulla');
      await assert.rejects(chiamata);
      await sessioneTubo.client.ping();
      const fermi = tubo.leggiUnaVolta();
      assert.equal(fermi.length, riempito + Buffer.byteLength(righe[0] + righe[1]) + 2);
      assert.deepEqual(eventi(fermi).map((e) => e.evento), ['spostamento', 'sinistroGiu']);
      strutturato(await sessioneTubo.client.callTool({ name: 'programmi', arguments: {} }));
      let dopo = '';
      for (let pezzo; (pezzo = tubo.leggiUnaVolta());) dopo += pezzo;
      const seguito = eventi(dopo);
      assert.deepEqual(seguito.map((e) => e.evento), ['trascinaSinistro', 'sinistroSu', 'salto'], dopo);
      const premuto = eventi(fermi)[1];
      assert.deepEqual([seguito[1].x, seguito[1].y], [premuto.x, premuto.y], 'rilasciato dove era premuto');
      assert.deepEqual([seguito[2].x, seguito[2].y], [120, 760], 'il puntatore torna dov\'era');
      const richiesta = sessioneTubo.uscite.filter((m) => m.method === 'tools/call' && m.params.name === 'mouse').at(-1);
      assert.ok(!sessioneTubo.entrate.some((m) => m.id === richiesta.id && ('result' in m || 'error' in m)));
      assert.equal(sessioneTubo.errori(), '');
    } finally {
      await sessioneTubo.chiudi();
    }
  });
});
