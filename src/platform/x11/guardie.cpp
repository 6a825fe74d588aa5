// What stands between the helper's next event and its target: other clients' grabs, the window
// under a point, the person's own input and the turn that helpers on one display share.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <xcb/xinput.h>

#include "platform/x11/x11.h"

namespace controllo::x11 {

namespace {

constexpr const char* nomeTurno = "CONTROLLO_TURNO_INPUT";
// Deeper than any real window tree; the walk stops there whatever the server says.
constexpr int profonditaMassima = 64;

std::int16_t coordinata(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768l, 32767l));
}

bool presaAltrui(std::uint8_t stato) {
    return stato == XCB_GRAB_STATUS_ALREADY_GRABBED || stato == XCB_GRAB_STATUS_FROZEN;
}

bool finestraVera(const Connessione& x, xcb_window_t f) {
    return f != XCB_WINDOW_NONE && f != XCB_INPUT_FOCUS_POINTER_ROOT && f != x.radice;
}

}  // namespace

// The checks before a key ask the focus next: its round trip goes out while the watcher makes
// its own. Once the watcher has answered for what came before the text, the focus's round trip
// alone brings every raw event the server sent before it, on the request's own connection,
// among them the echo of every key posted before it: what was announced earlier is done with.
std::optional<double> PiattaformaX11::secondiDallaPersona() {
    if (!attivita_) return std::nullopt;
    if (grezziAscoltati_ && grezziCoperti_) {
        const auto segno = grezziNostri_.segno();
        fuocoLetto_.reset();
        fuocoAttuale();
        grezziNostri_.dimentica(segno);
        if (!grezzoAltrui_) return 1e9;
        return std::chrono::duration<double>(Orologio::now() - *grezzoAltrui_).count();
    }
    const auto sincronia = attivita_->chiediSincronia();
    fuocoAttuale();
    const double secondi = attivita_->secondiDaQualsiasi(sincronia);
    grezziCoperti_ = grezziAscoltati_;
    return secondi;
}

// The selection is the request's own: the events it brings come after it, after the request
// began. It is in place before the watcher's round trip that answers for what came before.
void PiattaformaX11::ascoltaGrezzi(bool ascolta) {
    struct {
        xcb_input_event_mask_t testa;
        std::uint32_t maschera;
    } richiesta{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, ascolta ? mascheraGrezzi() : 0u};
    xcb_input_xi_select_events(x_->c, x_->radice, 1, &richiesta.testa);
    grezziAscoltati_ = ascolta;
    grezziCoperti_ = false;
    grezziNostri_.svuota();
    grezzoAltrui_.reset();
    if (ascolta) x_->sincronizza();
}

// As the watcher counts them: the helper's own events, announced as they are posted, are left
// out, and so are the middle button and the wheel's releases.
void PiattaformaX11::notaGrezzo(const Grezzo& evento) {
    if (!grezziNostri_.togli(evento) && contaGrezzo(evento)) grezzoAltrui_ = Orologio::now();
}

// The helper's own grab lasts one round trip, with nothing posted meanwhile. It tells the focused
// client a FocusOut and a FocusIn of grab mode, which is why the keyboard is probed only once in
// a request and again after the focus moved.
bool PiattaformaX11::sondaPresa(Dispositivo dispositivo) {
    if (dispositivo == Dispositivo::tastiera) {
        const auto cookie =
            xcb_grab_keyboard(x_->c, 0, x_->radice, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_ungrab_keyboard(x_->c, XCB_CURRENT_TIME);
        const auto r = risposta<xcb_grab_keyboard_reply_t>(*x_, cookie);
        return r && presaAltrui(r->status);
    }
    const auto cookie = xcb_grab_pointer(x_->c, 0, x_->radice, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                         XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(x_->c, XCB_CURRENT_TIME);
    const auto r = risposta<xcb_grab_pointer_reply_t>(*x_, cookie);
    return r && presaAltrui(r->status);
}

// A window the mirror reads keeps the mirror's events; any other only gets its focus changes.
void PiattaformaX11::osservaFuoco(xcb_window_t finestra) {
    const std::uint32_t maschera =
        specchio_.finestra(finestra) ? mascheraOsservate : std::uint32_t{XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_change_window_attributes(x_->c, finestra, XCB_CW_EVENT_MASK, &maschera);
}

// When a client grabs the keyboard the server moves the focus to its grab window for the
// grab's time, and tells the window that had it (and those between) with grab mode.
void PiattaformaX11::notaFuoco(const xcb_focus_in_event_t& evento) {
    if (evento.mode == XCB_NOTIFY_MODE_GRAB) presaAttiva_ = presaDallUltima_ = true;
    if (evento.mode == XCB_NOTIFY_MODE_UNGRAB) presaAttiva_ = false;
}

bool PiattaformaX11::afferrato(Dispositivo dispositivo) {
    if (dispositivo == Dispositivo::puntatore) return sondaPresa(dispositivo);
    const xcb_window_t finestra = fuocoAttuale();
    if (finestraVera(*x_, finestra) && finestra == fuocoOsservato_) {
        smaltisciEventi();
        const bool presa = presaAttiva_ || presaDallUltima_;
        presaDallUltima_ = false;
        return presa;
    }
    if (finestraVera(*x_, finestra)) osservaFuoco(finestra);
    const bool presa = sondaPresa(dispositivo);
    smaltisciEventi();
    fuocoOsservato_ = finestraVera(*x_, finestra) ? finestra : xcb_window_t{XCB_WINDOW_NONE};
    presaAttiva_ = presa;
    presaDallUltima_ = false;
    return presa;
}

// From the root down, each level asks which child holds the point; the deepest one takes the
// press, and the nearest window on its way up that the list holds names it.
std::optional<FinestraSotto> PiattaformaX11::finestraSotto(Punto punto) {
    specchio();
    const std::int16_t x = coordinata(punto.x), y = coordinata(punto.y);
    std::vector<xcb_window_t> catena;
    for (xcb_window_t f = x_->radice; catena.size() < profonditaMassima;) {
        const auto r =
            risposta<xcb_translate_coordinates_reply_t>(*x_, xcb_translate_coordinates(x_->c, x_->radice, f, x, y));
        if (!r || r->child == XCB_WINDOW_NONE) break;
        f = r->child;
        catena.push_back(f);
    }
    if (catena.empty()) return FinestraSotto{};
    FinestraSotto sotto;
    sotto.pid = pidDi(*x_, catena.back());
    for (auto it = catena.rbegin(); it != catena.rend() && !sotto.finestra; ++it)
        if (specchio_.finestra(*it)) sotto.finestra = *it;
    return sotto;
}

xcb_atom_t PiattaformaX11::atomoTurno() {
    if (atomoTurno_ == XCB_ATOM_NONE) {
        const auto r = risposta<xcb_intern_atom_reply_t>(
            *x_, xcb_intern_atom(x_->c, 0, static_cast<std::uint16_t>(std::strlen(nomeTurno)), nomeTurno));
        if (r) atomoTurno_ = r->atom;
    }
    return atomoTurno_;
}

// Under the server's grab nobody else can look at the selection between the helper's look and
// its taking it, so two helpers never both hold the turn. The grab is let go whatever happens.
bool PiattaformaX11::prendiTurno() {
    if (!x_->estensioni.xtest) return true;
    const xcb_atom_t atomo = atomoTurno();
    if (atomo == XCB_ATOM_NONE) return true;
    if (finestraTurno_ == XCB_WINDOW_NONE) {
        finestraTurno_ = xcb_generate_id(x_->c);
        xcb_create_window(x_->c, 0, finestraTurno_, x_->radice, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    bool preso = false;
    {
        const ServerFermo fermo(*x_);
        const auto r = risposta<xcb_get_selection_owner_reply_t>(*x_, xcb_get_selection_owner(x_->c, atomo));
        preso = r && (r->owner == XCB_WINDOW_NONE || r->owner == finestraTurno_);
        if (preso) xcb_set_selection_owner(x_->c, finestraTurno_, atomo, XCB_CURRENT_TIME);
    }
    turnoTenuto_ = preso;
    return preso;
}

// Anyone may clear a selection: it is cleared only while the helper still owns it.
void PiattaformaX11::lasciaTurno() {
    if (!turnoTenuto_) return;
    turnoTenuto_ = false;
    const xcb_atom_t atomo = atomoTurno();
    const ServerFermo fermo(*x_);
    try {
        const auto r = risposta<xcb_get_selection_owner_reply_t>(*x_, xcb_get_selection_owner(x_->c, atomo));
        if (r && r->owner == finestraTurno_) xcb_set_selection_owner(x_->c, XCB_WINDOW_NONE, atomo, XCB_CURRENT_TIME);
    } catch (const ServerMuto&) {
    }
}

}  // namespace controllo::x11
