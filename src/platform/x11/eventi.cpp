#include <algorithm>
#include <cmath>
#include <thread>

#include <xcb/xinput.h>
#include <xcb/xtest.h>
// The XCB header of XKB names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "platform/x11/x11.h"

namespace controllo::x11 {

namespace {

// One wheel click for every 40 pixels of scrolling, and at least one for any movement.
constexpr std::int64_t pixelPerScatto = 40;
constexpr std::int64_t scattiMassimi = 100;
constexpr auto attesaPuntatore = std::chrono::milliseconds(1000);

int grezzoDi(std::uint8_t tipo) {
    switch (tipo) {
        case XCB_KEY_PRESS:
            return XCB_INPUT_RAW_KEY_PRESS;
        case XCB_KEY_RELEASE:
            return XCB_INPUT_RAW_KEY_RELEASE;
        case XCB_BUTTON_PRESS:
            return XCB_INPUT_RAW_BUTTON_PRESS;
        case XCB_BUTTON_RELEASE:
            return XCB_INPUT_RAW_BUTTON_RELEASE;
        default:
            return XCB_INPUT_RAW_MOTION;
    }
}

std::int16_t coordinata(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768l, 32767l));
}

std::int64_t scatti(std::int32_t pixel) {
    if (pixel == 0) return 0;
    const std::int64_t assoluti = std::llabs(static_cast<std::int64_t>(pixel));
    return std::clamp<std::int64_t>((assoluti + pixelPerScatto / 2) / pixelPerScatto, 1, scattiMassimi);
}

}  // namespace

std::optional<Sorgente> PiattaformaX11::creaSorgente() {
    if (!x_->estensioni.xtest) return std::nullopt;
    return Sorgente{1};
}

double PiattaformaX11::secondiDallUltimoEvento(TipoEvento tipo) { return attivita_ ? attivita_->secondiDa(tipo) : 1e9; }

// The server's key and button state is everyone's: what the helper holds itself is left out.
bool PiattaformaX11::personaTiene() {
    const auto cookieTasti = xcb_query_keymap(x_->c);
    const auto cookiePuntatore = xcb_query_pointer(x_->c, x_->radice);
    const auto tasti = risposta<xcb_query_keymap_reply_t>(*x_, cookieTasti);
    const auto puntatore = risposta<xcb_query_pointer_reply_t>(*x_, cookiePuntatore);
    for (int k = 0; tasti && k < 256; ++k)
        if ((tasti->keys[k / 8] >> (k % 8) & 1) &&
            !tenuti_.count({std::uint8_t(XCB_KEY_PRESS), static_cast<std::uint8_t>(k)}))
            return true;
    for (std::uint8_t b = 1; puntatore && b <= 5; ++b)
        if ((puntatore->mask & (XCB_BUTTON_MASK_1 << (b - 1))) &&
            !tenuti_.count({std::uint8_t(XCB_BUTTON_PRESS), static_cast<std::uint8_t>(b)}))
            return true;
    return false;
}

std::optional<Punto> PiattaformaX11::posizionePuntatore() {
    const auto r = risposta<xcb_query_pointer_reply_t>(*x_, xcb_query_pointer(x_->c, x_->radice));
    if (!r) return std::nullopt;
    return Punto{double(r->root_x), double(r->root_y)};
}

// The server handles each client in its own time: the round trip makes sure the pointer is
// back before the reply tells the parent so.
void PiattaformaX11::spostaPuntatore(Punto punto) {
    if (menuAtteso_) attendiMenu();
    xcb_warp_pointer(x_->c, XCB_WINDOW_NONE, x_->radice, 0, 0, 0, 0, coordinata(punto.x), coordinata(punto.y));
    x_->sincronizza();
}

std::optional<Evento> PiattaformaX11::eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                                  int pulsante) {
    if (!x_->estensioni.xtest) return std::nullopt;
    return Evento{.tipo = tipo, .sorgente = sorgente, .punto = punto, .pulsante = pulsante};
}

std::optional<Evento> PiattaformaX11::eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                                    std::int32_t orizzontale) {
    if (!x_->estensioni.xtest) return std::nullopt;
    const auto qui = posizionePuntatore();
    return Evento{.tipo = TipoEvento::rotella,
                  .sorgente = sorgente,
                  .punto = qui.value_or(Punto{}),
                  .ruote = {verticale, orizzontale, 0}};
}

std::optional<Evento> PiattaformaX11::eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice, bool giu) {
    if (!x_->estensioni.xtest) return std::nullopt;
    return Evento{
        .tipo = giu ? TipoEvento::tastoGiu : TipoEvento::tastoSu, .sorgente = sorgente, .codiceTasto = codice};
}

void PiattaformaX11::fingi(std::uint8_t tipo, std::uint8_t dettaglio, Punto punto, bool muovi) {
    fuocoLetto_.reset();
    if (attivita_) attivita_->annuncia(Grezzo{grezzoDi(tipo), dettaglio});
    if (grezziAscoltati_) grezziNostri_.annuncia(Grezzo{grezzoDi(tipo), dettaglio});
    if (tipo == XCB_KEY_PRESS || tipo == XCB_BUTTON_PRESS) tenuti_.emplace(tipo, dettaglio);
    if (tipo == XCB_KEY_RELEASE) ultimoTasto_ = Orologio::now();
    if (tipo == XCB_KEY_RELEASE || tipo == XCB_BUTTON_RELEASE) tenuti_.erase({std::uint8_t(tipo - 1), dettaglio});
    xcb_test_fake_input(x_->c, tipo, dettaglio, XCB_CURRENT_TIME, muovi ? x_->radice : xcb_window_t{XCB_WINDOW_NONE},
                        muovi ? coordinata(punto.x) : 0, muovi ? coordinata(punto.y) : 0, 0);
}

void PiattaformaX11::rilasciaTenuti() {
    for (const auto& [tipo, dettaglio] : std::set(tenuti_)) fingi(std::uint8_t(tipo + 1), dettaglio, {}, false);
    xcb_flush(x_->c);
}

void PiattaformaX11::posta(const Evento& evento) {
    if (!x_->estensioni.xtest) return;
    const bool testo = !evento.unicode.empty() && diTasto(evento.tipo);
    if (!testo && digitazione_.inCorso()) digitazione_.ripristina(*x_, attesa());
    if (diMouse(evento.tipo) || evento.tipo == TipoEvento::rotella)
        postaMouse(evento);
    else if (diTasto(evento.tipo))
        postaTasto(evento);
    xcb_flush(x_->c);
}

// A window manager that grabs buttons freezes the pointer until it has looked at a press,
// and what is posted meanwhile lands where the pointer was: each step waits until the
// server shows its effect.
void PiattaformaX11::attendiPuntatore(const std::function<bool(const xcb_query_pointer_reply_t&)>& fatto) {
    xcb_flush(x_->c);
    const auto limite = Orologio::now() + attesaPuntatore;
    while (Orologio::now() < limite) {
        const auto r = risposta<xcb_query_pointer_reply_t>(*x_, xcb_query_pointer(x_->c, x_->radice));
        if (!r || fatto(*r)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PiattaformaX11::muovi(Punto punto) {
    fingi(XCB_MOTION_NOTIFY, 0, punto, true);
    const auto x = std::clamp<int>(coordinata(punto.x), 0, x_->schermo->width_in_pixels - 1);
    const auto y = std::clamp<int>(coordinata(punto.y), 0, x_->schermo->height_in_pixels - 1);
    attendiPuntatore([&](const auto& r) { return r.root_x == x && r.root_y == y; });
}

void PiattaformaX11::pulsante(std::uint8_t numero, bool giu) {
    if (numero == 3 && giu) {
        smaltisciEventi(true);
        menuAtteso_ = Orologio::now();
        menuMappato_ = false;
    }
    fingi(giu ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, numero, {}, false);
    if (numero > 5) return;
    const std::uint16_t bit = static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (numero - 1));
    attendiPuntatore([&](const auto& r) { return ((r.mask & bit) != 0) == giu; });
}

void PiattaformaX11::postaMouse(const Evento& e) {
    muovi(e.punto);
    switch (e.tipo) {
        case TipoEvento::sinistroGiu:
            return pulsante(1, true);
        case TipoEvento::sinistroSu:
            return pulsante(1, false);
        case TipoEvento::destroGiu:
            return pulsante(3, true);
        case TipoEvento::destroSu:
            return pulsante(3, false);
        case TipoEvento::rotella:
            break;
        default:
            return;
    }
    const std::pair<std::int32_t, std::uint8_t> ruote[] = {{e.ruote[0], e.ruote[0] > 0 ? 4 : 5},
                                                           {e.ruote[1], e.ruote[1] > 0 ? 6 : 7}};
    for (const auto& [pixel, bottone] : ruote)
        for (std::int64_t i = 0; i < scatti(pixel); ++i) {
            pulsante(bottone, true);
            pulsante(bottone, false);
        }
}

// The modifier keys of the flags, found by what they give in the active group.
std::vector<xcb_keycode_t> PiattaformaX11::tastiModificatori(std::uint64_t bandiere) {
    std::vector<xcb_keycode_t> tasti;
    for (const auto& mod : linuxcomune::modificatori) {
        if (!(bandiere & mod.bandiera)) continue;
        const auto posto = tastiera_ ? tastiera_->tasto(mod.simbolo) : std::nullopt;
        tasti.push_back(posto ? posto->codice : static_cast<xcb_keycode_t>(mod.evdev + linuxcomune::scartoXkb));
    }
    return tasti;
}

void PiattaformaX11::premi(const std::vector<xcb_keycode_t>& tenuti, xcb_keycode_t codice, std::optional<bool> giu) {
    if (giu.value_or(true)) {
        for (const auto k : tenuti) fingi(XCB_KEY_PRESS, k, {}, false);
        fingi(XCB_KEY_PRESS, codice, {}, false);
    }
    if (!giu.value_or(false)) {
        fingi(XCB_KEY_RELEASE, codice, {}, false);
        for (auto it = tenuti.rbegin(); it != tenuti.rend(); ++it) fingi(XCB_KEY_RELEASE, *it, {}, false);
    }
}

// A shortcut names what the key means: a character goes to the key that gives it in the
// active group, a named key to its keysym, and only what no key gives to the US position.
std::optional<Posto> PiattaformaX11::postoScorciatoia(std::uint16_t virtuale) {
    if (const auto s = linuxcomune::simboloUS(virtuale); s && tastiera())
        if (auto p = tastiera_->tasto(*s)) return p;
    if (const auto codice = linuxcomune::codiceFisico(virtuale)) return Posto{static_cast<xcb_keycode_t>(*codice), {}};
    return std::nullopt;
}

void PiattaformaX11::postaTasto(const Evento& e) {
    const bool giu = e.tipo == TipoEvento::tastoGiu;
    if (!e.unicode.empty()) {
        if (giu) digita(e.unicode);
        return;
    }
    // The release lets go of exactly what the press held, whatever the map or the state said
    // in between.
    if (!giu) {
        if (!combinazione_) return;
        premi(combinazione_->modificatori, combinazione_->codice, false);
        combinazione_.reset();
        x_->sincronizza();
        return rimettiBlocchi();
    }
    if (combinazione_) premi(combinazione_->modificatori, combinazione_->codice, false);
    statoLetto_ = false;
    blocchiPersona_ = blocchiAttesi_ = leggiBlocchi();
    auto posto = postoScorciatoia(e.codiceTasto);
    if (!posto) return;
    auto tenuti = tastiModificatori(e.bandiere);
    for (const auto k : posto->modificatori)
        if (std::find(tenuti.begin(), tenuti.end(), k) == tenuti.end()) tenuti.push_back(k);
    combinazione_ = Posto{posto->codice, tenuti};
    premi(tenuti, posto->codice, true);
}

void PiattaformaX11::digita(const std::u16string& carattere) {
    auto* t = tastiera();
    if (!t) return;
    for (char32_t punto : linuxcomune::puntiCodice(carattere)) {
        if (punto == U'\n') punto = U'\r';
        // Binding may wait for the program, which a grab of the server would keep from answering:
        // it is done first, and done again if the look under the grab finds the map changed.
        for (int volta = 0; volta < 3; ++volta) {
            const int prima = digitazione_.modificheFatte();
            const auto posto = digitazione_.posto(*x_, *t, punto, attesa());
            dopoLeModifiche(prima);
            // A change of the map or the locks can come only before the look at them, or after the key.
            const ServerFermo fermo(*x_);
            if (vegliaTastiera() && volta < 2) {
                digitazione_.indietro();
                continue;
            }
            if (posto) premi(posto->modificatori, posto->codice, std::nullopt);
            break;
        }
    }
}

std::optional<Blocchi> PiattaformaX11::leggiBlocchi() {
    if (!tastiera_) return std::nullopt;
    const auto r = risposta<xcb_xkb_get_state_reply_t>(*x_, xcb_xkb_get_state(x_->c, XCB_XKB_ID_USE_CORE_KBD));
    if (!r) return std::nullopt;
    return Blocchi{r->lockedMods, r->lockedGroup, r->latchedMods, r->latchedGroup};
}

void PiattaformaX11::imponiBlocchi(const Blocchi& b) {
    xcb_xkb_latch_lock_state(x_->c, XCB_XKB_ID_USE_CORE_KBD, 0xff, b.modificatori, 1, b.gruppo, 0xff, 1,
                             static_cast<std::uint16_t>(b.gruppoAgganciato));
    x_->sincronizza();
    statoLetto_ = false;
}

void PiattaformaX11::senzaMaiuscole() {
    if (!blocchiAttesi_ || !(blocchiAttesi_->modificatori & XCB_MOD_MASK_LOCK)) return;
    blocchiAttesi_->modificatori &= std::uint8_t(~XCB_MOD_MASK_LOCK);
    xcb_xkb_latch_lock_state(x_->c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK, 0, 0, 0, 0, 0, 0);
    x_->sincronizza();
    statoLetto_ = false;
}

// Whatever changed the locks meanwhile (the helper's keys change only what they hold), they
// end as the person or the last other client to touch them left them.
void PiattaformaX11::rimettiBlocchi() {
    const auto ora = leggiBlocchi();
    if (ora && blocchiAttesi_ && blocchiPersona_ && *ora != *blocchiAttesi_) {
        const auto tolte = std::uint8_t(blocchiPersona_->modificatori & ~blocchiAttesi_->modificatori);
        blocchiPersona_ = ora;
        blocchiPersona_->modificatori |= tolte;
    }
    if (ora && blocchiPersona_ && *ora != *blocchiPersona_) imponiBlocchi(*blocchiPersona_);
    blocchiPersona_.reset();
    blocchiAttesi_.reset();
}

// One round trip: the state's reply comes after every event the server sent before it, so a
// change of the map made before it is in the queue too.
bool PiattaformaX11::vegliaTastiera() {
    const auto ora = leggiBlocchi();
    // A round trip like the one the mirror makes before it answers: the focus watch before the
    // next character needs no other.
    ultimaSincronia_ = Orologio::now();
    smaltisciEventi();
    bool cambiata = false;
    if (mappaVecchia_) {
        tastiera_->rileggiMappa(*x_);
        digitazione_.rivedi(*x_);
        mappaVecchia_ = false;
        statoLetto_ = true;
        cambiata = true;
    }
    if (ora && blocchiAttesi_ && *ora != *blocchiAttesi_) {
        blocchiPersona_ = blocchiAttesi_ = ora;
        senzaMaiuscole();
        tastiera_->rileggiStato(*x_);
        statoLetto_ = true;
        cambiata = true;
    }
    return cambiata;
}

// The notifications of the helper's own map changes came before the round trip that closed
// them: they are no one else's.
void PiattaformaX11::dopoLeModifiche(int prima) {
    if (digitazione_.modificheFatte() == prima) return;
    smaltisciEventi();
    mappaVecchia_ = false;
}

void PiattaformaX11::preparaDigitazione(const std::vector<std::u16string>& caratteri) {
    completaRipristino();
    if (attivita_ && x_->estensioni.opcodeXinput) ascoltaGrezzi(true);
    statoLetto_ = false;
    auto* t = tastiera();
    if (!t) return;
    blocchiPersona_ = blocchiAttesi_ = leggiBlocchi();
    senzaMaiuscole();
    t = tastiera();
    std::vector<char32_t> punti;
    for (const auto& c : caratteri)
        for (char32_t punto : linuxcomune::puntiCodice(c)) punti.push_back(punto == U'\n' ? U'\r' : punto);
    const int prima = digitazione_.modificheFatte();
    digitazione_.prepara(*x_, *t, punti, attesa());
    dopoLeModifiche(prima);
}

// The keys are handled by the server before the reply; the map waits for the program.
void PiattaformaX11::concludiDigitazione() {
    if (grezziAscoltati_) ascoltaGrezzi(false);
    x_->sincronizza();
    rimettiBlocchi();
    ripristinoDovuto_ = digitazione_.inCorso();
    statoLetto_ = false;
}

void PiattaformaX11::completaRipristino() {
    if (!ripristinoDovuto_) return;
    ripristinoDovuto_ = false;
    try {
        digitazione_.ripristina(*x_, attesa());
        mappaVecchia_ = true;
    } catch (const std::exception&) {
    }
}

// The keyboard is probed for other clients' grabs again in each request.
void PiattaformaX11::nuovaRichiesta() {
    completaRipristino();
    if (grezziAscoltati_) ascoltaGrezzi(false);
    processi_.nuovoGiro();
    fuocoOsservato_ = XCB_WINDOW_NONE;
    fuocoLetto_.reset();
    proprietarioFuoco_.reset();
}

Digitazione::Attesa PiattaformaX11::attesa() {
    return [this](std::int64_t riserva) { attendiProgramma(riserva); };
}

}  // namespace controllo::x11
