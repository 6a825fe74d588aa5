#include <algorithm>
#include <cmath>
#include <thread>

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "platform/x11/x11.h"

namespace controllo::x11 {

namespace {

// One wheel click for every 40 pixels of scrolling, and at least one for any movement.
constexpr std::int64_t pixelPerScatto = 40;
constexpr std::int64_t scattiMassimi = 100;
constexpr auto attesaPuntatore = std::chrono::milliseconds(1000);

struct Modificatore {
    std::uint64_t bandiera;
    Simbolo simbolo;
    xcb_keycode_t riserva;   // its evdev keycode, when the map has no such key
};
constexpr Modificatore modificatori[] = {{bandieraControllo, 0xffe3, 37},
                                         {bandieraAlt, 0xffe9, 64},
                                         {bandieraComando, 0xffeb, 133},
                                         {bandieraMaiuscole, 0xffe1, 50}};

int grezzoDi(std::uint8_t tipo) {
    switch (tipo) {
        case XCB_KEY_PRESS: return XCB_INPUT_RAW_KEY_PRESS;
        case XCB_KEY_RELEASE: return XCB_INPUT_RAW_KEY_RELEASE;
        case XCB_BUTTON_PRESS: return XCB_INPUT_RAW_BUTTON_PRESS;
        case XCB_BUTTON_RELEASE: return XCB_INPUT_RAW_BUTTON_RELEASE;
        default: return XCB_INPUT_RAW_MOTION;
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

double PiattaformaX11::secondiDallUltimoEvento(TipoEvento tipo) {
    return attivita_ && !spenta() ? attivita_->secondiDa(tipo) : 1e9;
}

std::optional<Punto> PiattaformaX11::posizionePuntatore() {
    const auto r = risposta<xcb_query_pointer_reply_t>(*x_, xcb_query_pointer(x_->c, x_->radice));
    if (!r) return std::nullopt;
    return Punto{double(r->root_x), double(r->root_y)};
}

// The server handles each client in its own time: the round trip makes sure the pointer is
// back before the reply tells the parent so.
void PiattaformaX11::spostaPuntatore(Punto punto) {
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
    return Evento{.tipo = TipoEvento::rotella, .sorgente = sorgente, .punto = qui.value_or(Punto{}),
                  .ruote = {verticale, orizzontale, 0}};
}

std::optional<Evento> PiattaformaX11::eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice, bool giu) {
    if (!x_->estensioni.xtest) return std::nullopt;
    return Evento{.tipo = giu ? TipoEvento::tastoGiu : TipoEvento::tastoSu, .sorgente = sorgente, .codiceTasto = codice};
}

void PiattaformaX11::fingi(std::uint8_t tipo, std::uint8_t dettaglio, Punto punto, bool muovi) {
    if (attivita_) attivita_->annuncia(Grezzo{grezzoDi(tipo), dettaglio});
    if (tipo == XCB_KEY_PRESS || tipo == XCB_BUTTON_PRESS) tenuti_.emplace(tipo, dettaglio);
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
    if (!testo && digitazione_.inCorso()) digitazione_.ripristina(*x_);
    if (diMouse(evento.tipo) || evento.tipo == TipoEvento::rotella) postaMouse(evento);
    else if (diTasto(evento.tipo)) postaTasto(evento);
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
    fingi(giu ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, numero, {}, false);
    if (numero > 5) return;
    const std::uint16_t bit = static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (numero - 1));
    attendiPuntatore([&](const auto& r) { return ((r.mask & bit) != 0) == giu; });
}

void PiattaformaX11::postaMouse(const Evento& e) {
    muovi(e.punto);
    switch (e.tipo) {
        case TipoEvento::sinistroGiu: return pulsante(1, true);
        case TipoEvento::sinistroSu: return pulsante(1, false);
        case TipoEvento::destroGiu: return pulsante(3, true);
        case TipoEvento::destroSu: return pulsante(3, false);
        case TipoEvento::rotella: break;
        default: return;
    }
    const std::pair<std::int32_t, std::uint8_t> ruote[] = {{e.ruote[0], e.ruote[0] > 0 ? 4 : 5},
                                                           {e.ruote[1], e.ruote[1] > 0 ? 6 : 7}};
    for (const auto& [pixel, bottone] : ruote)
        for (std::int64_t i = 0; i < scatti(pixel); ++i) {
            pulsante(bottone, true);
            pulsante(bottone, false);
        }
}

void PiattaformaX11::premiModificatori(std::uint64_t bandiere, bool giu) {
    const auto& m = mappa();
    for (const auto& mod : modificatori) {
        if (!(bandiere & mod.bandiera)) continue;
        const auto posto = m.trova(mod.simbolo);
        fingi(giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, posto ? posto->codice : mod.riserva, {}, false);
    }
}

void PiattaformaX11::postaTasto(const Evento& e) {
    const bool giu = e.tipo == TipoEvento::tastoGiu;
    if (!e.unicode.empty()) {
        if (giu) digita(e.unicode);
        return;
    }
    const auto codice = codiceFisico(e.codiceTasto);
    if (!codice) return;
    if (giu) premiModificatori(e.bandiere, true);
    fingi(giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *codice, {}, false);
    if (!giu) premiModificatori(e.bandiere, false);
    if (!giu) x_->sincronizza();
}

void PiattaformaX11::digita(const std::u16string& carattere) {
    for (const char32_t punto : puntiCodice(carattere)) {
        const auto posto = digitazione_.posto(*x_, mappa(), simboloDi(punto));
        if (!posto) continue;
        if (posto->maiuscolo) premiModificatori(bandieraMaiuscole, true);
        fingi(XCB_KEY_PRESS, posto->codice, {}, false);
        fingi(XCB_KEY_RELEASE, posto->codice, {}, false);
        if (posto->maiuscolo) premiModificatori(bandieraMaiuscole, false);
    }
}

void PiattaformaX11::preparaDigitazione(const std::vector<std::u16string>& caratteri) {
    std::vector<Simbolo> simboli;
    for (const auto& c : caratteri)
        for (const char32_t punto : puntiCodice(c)) simboli.push_back(simboloDi(punto));
    digitazione_.prepara(*x_, mappa(), simboli);
}

void PiattaformaX11::concludiDigitazione() {
    digitazione_.ripristina(*x_);
    x_->sincronizza();
}

}  // namespace controllo::x11
