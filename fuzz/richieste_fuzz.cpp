#include "richieste_fuzz.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/contesto.h"
#include "base/lettori.h"
#include "inventory/identita.h"
#include "platform/simulata/desktop.h"
#include "protocol/avvio.h"

namespace controllo::fuzz {

namespace {

// Raw JSON texts at the edges of the readers: numbers the double cannot hold, texts that
// spell non-finite numbers, every wrong type, escapes that the parser refuses.
const char* const valoriLimite[] = {
    "0",
    "-0",
    "1000",
    "1000.0000001",
    "999.9999999",
    "-0.0000001",
    "500",
    "0.5",
    "1e3",
    "1e308",
    "-1e308",
    "1e400",
    "-1e400",
    "4.9e-324",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "123456789012345678901234567890",
    "true",
    "false",
    "null",
    "[]",
    "{}",
    "[1,2]",
    "{\"x\":1}",
    "\"\"",
    "\"nan\"",
    "\"NaN\"",
    "\"-nan\"",
    "\"snan\"",
    "\"-SNaN\"",
    "\"inf\"",
    "\"-Infinity\"",
    "\"1e999\"",
    "\"-1e999\"",
    "\"1e-400\"",
    "\"0x1p3\"",
    "\" 5\"",
    "\"5 \"",
    "\"1,5\"",
    "\"500\"",
    "\"+500\"",
    "\"1000\"",
    "\"0\"",
    "\"\\u0000\"",
    "\"\\ud800\"",
    "\"\\ud83d\\ude00\"",
    "\"11\"",
    "\"501\"",
};

const char* const comandi[] = {"finestre", "programmi", "identifica", "richiedi-schermo", "posizione", "apri",
                               "attiva",   "cattura",   "mouse",      "digita",           "tasti",     "",
                               "Finestre", "mouse ",    "clic",       "tasti\t"};

const char* const azioni[] = {"clic", "destro", "doppio", "muovi", "trascina", "scorri", "", "Clic", "clic ", "tasto"};

const char* const nomiTasti[] = {
    "a",       "z",       "0",      "9",        "enter",    "tab",    "spazio", "backspace", "esc", "delete",
    "home",    "end",     "pageup", "pagedown", "sinistra", "destra", "giu",    "su",        "f1",  "f12",
    "command", "control", "alt",    "shift",    "Command",  "SHIFT",  "ENTER",  "F5",        "f13", "",
    "a ",      "cmd",     "ß",      "İ",        "ǅ",        "Ａ",     "giù",    "\x7f",
};

// Units that texts repeat: plain, accented, decomposed, joined emoji, flags, Indic and Hangul
// clusters, line breaks, invisible joiners, controls.
const char* const unita[] = {
    "a",
    "ciao ",
    "sì",
    "e\u0301",
    "a\u0301\u0302\u0303\u0304\u0305\u0306\u0307",
    "👩‍👩‍👧‍👦",
    "🇮🇹",
    "🇮",
    "क्ष",
    "한",
    "\u1100\u1161\u11A8",
    "\r\n",
    "\n",
    "\t",
    "\u200d",
    "\u2028",
    "\x01",
    "🏳️‍🌈",
    "😀",
    "\uFEFF",
    "Ω",
    "\U0010FFFF",
};

std::string json(const std::string& testo) {
    return Valore(testo).dump(-1, ' ', false, Valore::error_handler_t::replace);
}

std::string numeroJson(double d) {
    if (!std::isfinite(d)) return json(std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf");
    char testo[40];
    std::snprintf(testo, sizeof testo, "%.17g", d);
    return testo;
}

template <typename T, std::size_t N>
std::string scegli(FuzzedDataProvider& d, const T (&elenco)[N]) {
    return elenco[d.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

std::string scegli(FuzzedDataProvider& d, const std::vector<std::string>& elenco) {
    return elenco.empty() ? std::string() : elenco[d.ConsumeIntegralInRange<std::size_t>(0, elenco.size() - 1)];
}

std::string qualsiasi(FuzzedDataProvider& d) {
    switch (d.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return numeroJson(d.ConsumeFloatingPoint<double>());
        case 1:
            return std::to_string(d.ConsumeIntegral<std::int64_t>());
        case 2:
            return json(d.ConsumeRandomLengthString(24));
        default:
            return scegli(d, valoriLimite);
    }
}

// A coordinate inside the window most of the time, otherwise anything.
std::string coordinata(FuzzedDataProvider& d) {
    switch (d.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return std::to_string(d.ConsumeIntegralInRange(0, 1000));
        case 1:
            return numeroJson(d.ConsumeFloatingPointInRange(-1.0, 1001.0));
        case 2:
            return json(std::to_string(d.ConsumeIntegralInRange(0, 1000)));
        default:
            return qualsiasi(d);
    }
}

// Just past the limit of 20,000 characters, which is refused before anything is typed.
std::string oltreIlLimite(FuzzedDataProvider& d) {
    const std::string u = d.PickValueInArray<const char*>({"a", "é", "😀", "🇮🇹"});
    std::string t;
    for (std::size_t k = 0, n = 20001 + d.ConsumeIntegralInRange<std::size_t>(0, 50); k < n; ++k) t += u;
    return json(t);
}

// Mostly a few repetitions, now and then a long run, within what the input has left.
std::size_t volte(FuzzedDataProvider& d, std::size_t& ripetizioni) {
    const std::size_t massimo = d.ConsumeIntegralInRange(0, 7) == 0 ? ripetizioniPerIngresso : 40;
    const std::size_t n = std::min(ripetizioni, d.ConsumeIntegralInRange<std::size_t>(1, massimo));
    ripetizioni -= n;
    return n;
}

std::string testo(FuzzedDataProvider& d, std::size_t& ripetizioni) {
    const int forma = d.ConsumeIntegralInRange(0, 15);
    if (forma < 2) return qualsiasi(d);
    if (forma == 2) return oltreIlLimite(d);
    std::string t;
    const int parti = d.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < parti; ++i) {
        const std::string u = d.ConsumeBool() ? scegli(d, unita) : d.ConsumeRandomLengthString(8);
        for (std::size_t k = 0, n = volte(d, ripetizioni); k < n; ++k) t += u;
    }
    return json(t);
}

std::string elenco(FuzzedDataProvider& d, const std::vector<std::string>& voci) {
    std::string e = "[";
    const int n = d.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < n; ++i) {
        if (i > 0) e += ",";
        e += d.ConsumeIntegralInRange(0, 7) == 0 ? qualsiasi(d) : json(scegli(d, voci));
    }
    return e + "]";
}

std::string tasti(FuzzedDataProvider& d) {
    if (d.ConsumeIntegralInRange(0, 7) == 0) return qualsiasi(d);
    std::vector<std::string> nomi(std::begin(nomiTasti), std::end(nomiTasti));
    return elenco(d, nomi);
}

using Campi = std::vector<std::pair<std::string, std::string>>;

void forse(FuzzedDataProvider& d, Campi& campi, const char* chiave, std::string valore) {
    if (d.ConsumeIntegralInRange(0, 5) != 0) campi.emplace_back(chiave, std::move(valore));
}

std::string finestraScelta(FuzzedDataProvider& d, const Bersagli& b) {
    return d.ConsumeIntegralInRange(0, 3) == 0 ? qualsiasi(d) : scegli(d, b.numeri);
}

void perProgramma(FuzzedDataProvider& d, const Bersagli& b, Campi& campi) {
    const std::string chiave = scegli(d, b.chiavi);
    campi.emplace_back("programma", d.ConsumeIntegralInRange(0, 9) == 0 ? qualsiasi(d) : json(chiave));
    std::string consentiti = d.ConsumeIntegralInRange(0, 5) == 0 ? elenco(d, b.chiavi) : "[" + json(chiave) + "]";
    if (d.ConsumeIntegralInRange(0, 9) == 0) consentiti = qualsiasi(d);
    campi.emplace_back("consentiti", consentiti);
    if (d.ConsumeBool()) campi.emplace_back("finestra", finestraScelta(d, b));
    if (d.ConsumeIntegralInRange(0, 3) == 0)
        campi.emplace_back("avvio", d.ConsumeBool() ? json(scegli(d, b.avvii)) : qualsiasi(d));
}

// A window named by its number and its owner; the pair mostly matches.
void perFinestra(FuzzedDataProvider& d, const Bersagli& b, Campi& campi) {
    const std::size_t i = d.ConsumeIntegralInRange<std::size_t>(0, b.numeri.size() - 1);
    const std::size_t ultimo = b.numeri.size() - 1;
    const std::size_t j = d.ConsumeIntegralInRange(0, 3) == 0 ? d.ConsumeIntegralInRange<std::size_t>(0, ultimo) : i;
    forse(d, campi, "id", d.ConsumeIntegralInRange(0, 5) == 0 ? qualsiasi(d) : b.numeri[i]);
    forse(d, campi, "processo", d.ConsumeIntegralInRange(0, 5) == 0 ? qualsiasi(d) : b.processi[j]);
}

void bersaglio(FuzzedDataProvider& d, const Bersagli& b, Campi& campi) {
    switch (d.ConsumeIntegralInRange(0, 4)) {
        case 0:
        case 1:
        case 2:
            return perProgramma(d, b, campi);
        case 3:
            return perFinestra(d, b, campi);
        default:
            return;
    }
}

void mouse(FuzzedDataProvider& d, Campi& campi) {
    campi.emplace_back("azione", d.ConsumeIntegralInRange(0, 9) == 0 ? qualsiasi(d) : json(scegli(d, azioni)));
    forse(d, campi, "x", coordinata(d));
    forse(d, campi, "y", coordinata(d));
    if (d.ConsumeBool()) {
        forse(d, campi, "aX", coordinata(d));
        forse(d, campi, "aY", coordinata(d));
    }
    if (d.ConsumeBool()) {
        forse(d, campi, "deltaX", qualsiasi(d));
        const std::string verticale =
            d.ConsumeBool() ? std::to_string(d.ConsumeIntegralInRange(-2000, 2000)) : qualsiasi(d);
        forse(d, campi, "deltaY", verticale);
    }
}

void campiDelComando(FuzzedDataProvider& d, const Bersagli& b, const std::string& comando, Campi& campi,
                     std::size_t& ripetizioni) {
    if (comando == "finestre") {
        const char* chiaro = d.PickValueInArray<const char*>({"true", "false", "1", "0"});
        forse(d, campi, "includiProva", d.ConsumeBool() ? std::string(chiaro) : qualsiasi(d));
    }
    if (comando == "identifica" || comando == "apri")
        forse(d, campi, "avvio", d.ConsumeBool() ? json(scegli(d, b.avvii)) : qualsiasi(d));
    if (comando == "cattura" && d.ConsumeBool()) {
        forse(d, campi, "segnoX", coordinata(d));
        forse(d, campi, "segnoY", coordinata(d));
    }
    if (comando == "mouse") mouse(d, campi);
    if (comando == "digita" || (comando == "tasti" && d.ConsumeIntegralInRange(0, 7) == 0))
        forse(d, campi, "testo", testo(d, ripetizioni));
    if (comando == "tasti" || (comando == "digita" && d.ConsumeIntegralInRange(0, 7) == 0))
        forse(d, campi, "tasti", tasti(d));
}

std::string riga(const Campi& campi) {
    std::string r = "{";
    for (std::size_t i = 0; i < campi.size(); ++i) {
        if (i > 0) r += ",";
        r += json(campi[i].first) + ":" + campi[i].second;
    }
    return r + "}";
}

void richiestaSuComando(FuzzedDataProvider& d, Campi& campi, std::string& comando) {
    comando = d.ConsumeIntegralInRange(0, 15) == 0 ? d.ConsumeRandomLengthString(12) : scegli(d, comandi);
    campi.emplace_back("comando", d.ConsumeIntegralInRange(0, 19) == 0 ? qualsiasi(d) : json(comando));
    if (d.ConsumeBool())
        campi.emplace_back("richiesta",
                           d.ConsumeBool() ? json(std::to_string(d.ConsumeIntegral<std::uint16_t>())) : qualsiasi(d));
}

}  // namespace

std::string richiestaStrutturata(FuzzedDataProvider& d, const Bersagli& b, std::size_t& ripetizioni) {
    Campi campi;
    std::string comando;
    richiestaSuComando(d, campi, comando);
    bersaglio(d, b, campi);
    campiDelComando(d, b, comando, campi, ripetizioni);
    // A stray or repeated member: the last of a repeated key counts.
    if (d.ConsumeIntegralInRange(0, 7) == 0)
        campi.emplace_back(d.ConsumeBool() ? campi[d.ConsumeIntegralInRange<std::size_t>(0, campi.size() - 1)].first
                                           : d.ConsumeRandomLengthString(10),
                           qualsiasi(d));
    std::string r = riga(campi);
    // Now and then the line is cut short or ends in a carriage return.
    const int taglio = d.ConsumeIntegralInRange(0, 31);
    if (taglio == 0) r.resize(d.ConsumeIntegralInRange<std::size_t>(0, r.size()));
    if (taglio == 1) r += "\r";
    return r;
}

namespace {

constexpr simulata::Versione versioni[] = {{14, 4, 1}, {13, 6, 0}, {14, 0, 0}, {11, 0, 0}};

constexpr int tipiCreabili[] = {1, 2, 3, 4, 5, 6, 10, 11, 22};

void eventi(FuzzedDataProvider& d, simulata::Periferiche& p) {
    p.sorgenti = d.ConsumeIntegralInRange(0, 5) != 0;
    p.puntatoreLeggibile = d.ConsumeIntegralInRange(0, 7) != 0;
    p.trattenuto = d.ConsumeIntegralInRange(0, 7) == 0;
    const auto maschera = d.ConsumeIntegralInRange(0, 3) == 0 ? d.ConsumeIntegral<std::uint16_t>() : 0;
    for (std::size_t i = 0; i < std::size(tipiCreabili); ++i)
        if (maschera & (1u << i)) p.nonCreabili.push_back(tipiCreabili[i]);
    if (d.ConsumeIntegralInRange(0, 3) == 0)
        p.puntatore = {d.ConsumeFloatingPointInRange(-100.0, 1500.0), d.ConsumeFloatingPointInRange(-100.0, 1000.0)};
}

void catture(FuzzedDataProvider& d, simulata::Catture& c) {
    c.versione = d.PickValueInArray(versioni);
    const int contenuto = d.ConsumeIntegralInRange(0, 7);
    if (contenuto == 0) c.erroreContenuto = "Il contenuto condivisibile non è disponibile.";
    if (contenuto == 1) c.senzaContenuto = true;
}

}  // namespace

void variante(FuzzedDataProvider& d, simulata::Modello& m, std::vector<std::string>& argomenti) {
    m.accessibilita = d.ConsumeIntegralInRange(0, 7) != 0;
    m.schermo = d.ConsumeIntegralInRange(0, 7) != 0;
    m.concessoSuRichiesta = d.ConsumeBool();
    catture(d, m.catture);
    eventi(d, m.eventi);
    if (d.ConsumeIntegralInRange(0, 15) == 0) m.finestre.elenco.reset();
    if (d.ConsumeIntegralInRange(0, 3) == 0) m.frontale = d.PickValueInArray({400, 502, 505, 509, 513, -1});
    // Later on the clock the person's scripted gestures of the session come into play.
    if (d.ConsumeBool()) m.orologio += d.ConsumeIntegralInRange(0, 1300) * 100000;
    const int genitore = d.ConsumeIntegralInRange(0, 7);
    if (genitore == 0) argomenti.resize(1);
    if (genitore == 1) argomenti.back() = "501";
}

namespace {

void aggiungiChiave(Bersagli& b, const std::string& chiave) {
    b.chiavi.push_back(chiave);
    b.chiavi.push_back(chiave + " ");
    std::string maiuscola = chiave;
    for (auto& c : maiuscola) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    b.chiavi.push_back(maiuscola);
}

void programmi(Bersagli& b, Contesto& contesto, const simulata::Modello& m) {
    for (const auto& p : m.programmi) {
        if (const auto scheda = identita(contesto, p.app.pid)) aggiungiChiave(b, scheda->chiave);
        if (p.app.bundle) b.avvii.push_back(*p.app.bundle);
        if (p.app.eseguibile) b.avvii.push_back(*p.app.eseguibile);
    }
    for (const auto& l : m.lanci) {
        b.avvii.push_back(l.percorso);
        aggiungiChiave(b, identificaAvvio(contesto, l.percorso).chiave);
        if (l.errore) b.erroriLancio.push_back(*l.errore);
    }
    if (m.erroreLancioPredefinito) b.erroriLancio.push_back(*m.erroreLancioPredefinito);
}

void finestre(Bersagli& b, const simulata::Modello& m) {
    if (!m.finestre.elenco) return;
    for (const auto& f : *m.finestre.elenco) {
        b.numeri.push_back(f.value("kCGWindowNumber", Valore()).dump());
        b.processi.push_back(f.value("kCGWindowOwnerPID", Valore()).dump());
    }
}

}  // namespace

Bersagli bersagliDi(const simulata::Modello& modello) {
    simulata::Desktop desktop(modello);
    Contesto contesto = avvio(desktop, {"controllo"});
    Bersagli b;
    programmi(b, contesto, modello);
    finestre(b, modello);
    for (const char* altro :
         {"", "/", "..", "relativo/Editor.app", "examples/programmi/Editor.app", "/opt/Café/caffè",
          "/usr/local/bin/terminale/", "/usr/local/bin/./terminale", "/nessuno/Assente.app", "mac:exec:/usr/bin/muto"})
        b.avvii.push_back(altro);
    for (const char* altra :
         {"mac:", "mac:exec:", "mac:exec:/opt/Café/caffè", "mac:exec:/usr/local/bin/../bin/terminale",
          "mac:org.esempio.Assente", "win:org.esempio.Editor"})
        b.chiavi.push_back(altra);
    return b;
}

}  // namespace controllo::fuzz
