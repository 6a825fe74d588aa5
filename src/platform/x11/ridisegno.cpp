#include "platform/x11/ridisegno.h"

#include <algorithm>
#include <cstdio>

#include <xcb/composite.h>

namespace controllo::x11 {

namespace {

// The parts of `r` outside `via`: at most four rectangles.
void fuori(const Riquadro& r, const Riquadro& via, std::vector<Riquadro>& esito) {
    if (!r.tocca(via)) {
        esito.push_back(r);
        return;
    }
    if (r.y0 < via.y0) esito.push_back({r.x0, r.y0, r.x1, via.y0});
    if (via.y1 < r.y1) esito.push_back({r.x0, via.y1, r.x1, r.y1});
    const int y0 = std::max(r.y0, via.y0), y1 = std::min(r.y1, via.y1);
    if (r.x0 < via.x0) esito.push_back({r.x0, y0, via.x0, y1});
    if (via.x1 < r.x1) esito.push_back({via.x1, y0, r.x1, y1});
}

Riquadro intersezione(const Riquadro& a, const Riquadro& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

void Regione::aggiungi(const Riquadro& r) {
    if (r.vuoto()) return;
    std::vector<Riquadro> nuovi = {r};
    for (const auto& c : riquadri_) {
        std::vector<Riquadro> resto;
        for (const auto& n : nuovi) fuori(n, c, resto);
        nuovi = std::move(resto);
        if (nuovi.empty()) return;
    }
    riquadri_.insert(riquadri_.end(), nuovi.begin(), nuovi.end());
}

void Regione::togli(const Riquadro& r) {
    if (r.vuoto()) return;
    std::vector<Riquadro> resto;
    for (const auto& c : riquadri_) fuori(c, r, resto);
    riquadri_ = std::move(resto);
}

std::int64_t Regione::area() const {
    std::int64_t a = 0;
    for (const auto& r : riquadri_) a += std::int64_t(r.x1 - r.x0) * (r.y1 - r.y0);
    return a;
}

// The stacking is the root's children bottom to top; a child is covered where any child above
// it lies, whether or not that one is drawn there (shapes are left aside: a part seen through a
// shaped window above is drawn again by the program like the rest).
void Ridisegni::prepara(Connessione& x) {
    if (x.estensioni.danno) {
        danni_ = true;
        eventoDanno_ = xcb_get_extension_data(x.c, &xcb_damage_id)->first_event;
    }
    const auto albero = risposta<xcb_query_tree_reply_t>(x, xcb_query_tree(x.c, x.radice));
    if (!albero) return;
    const auto* figli = xcb_query_tree_children(albero.get());
    const int n = xcb_query_tree_children_length(albero.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributi;
    std::vector<xcb_get_geometry_cookie_t> geometrie;
    for (int i = 0; i < n; ++i) {
        attributi.push_back(xcb_get_window_attributes(x.c, figli[i]));
        geometrie.push_back(xcb_get_geometry(x.c, figli[i]));
    }
    struct Visibile {
        xcb_window_t id;
        Riquadro fuori;   // with the border, in root coordinates
        Riquadro dentro;  // the window's own pixels, in root coordinates
    };
    std::vector<Visibile> visibili;
    for (int i = 0; i < n; ++i) {
        const auto a = risposta<xcb_get_window_attributes_reply_t>(x, attributi[i]);
        const auto g = risposta<xcb_get_geometry_reply_t>(x, geometrie[i]);
        if (!a || !g || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        const int b = g->border_width;
        Figlio& f = figli_[figli[i]];
        f.larghezza = g->width;
        f.altezza = g->height;
        f.x = g->x + b;
        f.y = g->y + b;
        if (a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        visibili.push_back({figli[i],
                            {g->x, g->y, g->x + g->width + 2 * b, g->y + g->height + 2 * b},
                            {g->x + b, g->y + b, g->x + b + g->width, g->y + b + g->height}});
    }
    const Riquadro schermo{0, 0, x.schermo->width_in_pixels, x.schermo->height_in_pixels};
    const auto adesso = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < visibili.size(); ++i) {
        const Riquadro& d = visibili[i].dentro;
        const auto locale = [&](const Riquadro& r) {
            return Riquadro{r.x0 - d.x0, r.y0 - d.y0, r.x1 - d.x0, r.y1 - d.y0};
        };
        Regione coperta;
        coperta.aggiungi(locale(d));
        coperta.togli(locale(schermo));
        // Among thousands of windows one low in the stack is soon covered whole; what lies above
        // it then adds nothing, and each addition would cost a pass over every piece so far.
        const std::int64_t tutta = std::int64_t(d.x1 - d.x0) * (d.y1 - d.y0);
        for (std::size_t j = i + 1; j < visibili.size(); ++j) {
            if (!d.tocca(visibili[j].fuori)) continue;
            coperta.aggiungi(locale(intersezione(d, visibili[j].fuori)));
            if (coperta.area() == tutta) break;
        }
        if (coperta.vuota()) continue;
        Figlio& f = figli_[visibili[i].id];
        f.copertaAllInizio = coperta;
        f.stantia = std::move(coperta);
        f.da = adesso;
        if (!danni_) continue;
        f.coperte = xcb_generate_id(x.c);
        xcb_damage_create(x.c, f.coperte, visibili[i].id, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
}

// Made after the redirection, the delta objects start from the whole window.
void Ridisegni::reindirizzati(Connessione& x) {
    for (auto& [finestra, f] : figli_) segui(x, finestra, {f.x, f.y, f.x + f.larghezza, f.y + f.altezza});
}

void Ridisegni::segui(Connessione& x, xcb_window_t finestra, const Riquadro& dove) {
    Figlio& f = figli_[finestra];
    f.x = dove.x0;
    f.y = dove.y0;
    f.larghezza = dove.x1 - dove.x0;
    f.altezza = dove.y1 - dove.y0;
    if (!danni_ || f.crescita) return;
    f.crescita = xcb_generate_id(x.c);
    xcb_damage_create(x.c, f.crescita, finestra, XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
}

// The server keeps what a delta object reported, and reports again only what lies outside it:
// emptied, it reports the new part even where the window had that size before.
void Ridisegni::cresciuta(Connessione& x, Figlio& f, int larghezza, int altezza) {
    Regione nuova;
    nuova.aggiungi({0, 0, larghezza, altezza});
    nuova.togli({0, 0, f.larghezza, f.altezza});
    if (f.stantia.vuota()) f.da = std::chrono::steady_clock::now();
    for (const auto& r : nuova.riquadri()) {
        f.aggiunta.aggiungi(r);
        f.stantia.aggiungi(r);
    }
    if (f.crescita) xcb_damage_subtract(x.c, f.crescita, XCB_NONE, XCB_NONE);
}

void Ridisegni::danno(Connessione& x, const xcb_damage_notify_event_t& d) {
    const auto it = figli_.find(d.drawable);
    if (it == figli_.end()) return;
    Figlio& f = it->second;
    const Riquadro r{d.area.x, d.area.y, d.area.x + d.area.width, d.area.y + d.area.height};
    const bool dentro = r.x0 >= 0 && r.y0 >= 0 && r.x1 <= f.larghezza && r.y1 <= f.altezza;
    if (d.damage == f.coperte) {
        if (!dentro) return;
        f.copertaAllInizio.togli(r);
        if (f.copertaAllInizio.vuota()) {
            xcb_damage_destroy(x.c, f.coperte);
            f.coperte = 0;
        }
    } else if (d.damage == f.crescita && dentro) {
        f.aggiunta.togli(r);
    } else {
        return;
    }
    f.stantia = f.copertaAllInizio;
    for (const auto& a : f.aggiunta.riquadri()) f.stantia.aggiungi(a);
}

bool Ridisegni::tratta(Connessione& x, const xcb_generic_event_t& e) {
    const std::uint8_t tipo = e.response_type & 0x7f;
    if (danni_ && tipo == eventoDanno_ + XCB_DAMAGE_NOTIFY) {
        danno(x, reinterpret_cast<const xcb_damage_notify_event_t&>(e));
        return true;
    }
    switch (tipo) {
        case XCB_CREATE_NOTIFY: {
            const auto& c = reinterpret_cast<const xcb_create_notify_event_t&>(e);
            const int b = c.border_width;
            if (c.parent == x.radice) segui(x, c.window, {c.x + b, c.y + b, c.x + b + c.width, c.y + b + c.height});
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
            const auto it = figli_.find(c.window);
            if (c.event != x.radice || it == figli_.end()) break;
            Figlio& f = it->second;
            if (c.width > f.larghezza || c.height > f.altezza) cresciuta(x, f, c.width, c.height);
            f.larghezza = c.width;
            f.altezza = c.height;
            f.x = c.x + c.border_width;
            f.y = c.y + c.border_width;
            for (const auto& oltre :
                 {Riquadro{c.width, 0, 1 << 16, 1 << 16}, Riquadro{0, c.height, 1 << 16, 1 << 16}}) {
                f.copertaAllInizio.togli(oltre);
                f.aggiunta.togli(oltre);
                f.stantia.togli(oltre);
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& r = reinterpret_cast<const xcb_reparent_notify_event_t&>(e);
            if (r.event != x.radice) break;
            if (r.parent == x.radice) {
                // Rare (a window manager giving a window back): its size is asked for.
                if (const auto g = risposta<xcb_get_geometry_reply_t>(x, xcb_get_geometry(x.c, r.window)))
                    segui(x, r.window,
                          {g->x + g->border_width, g->y + g->border_width, g->x + g->border_width + g->width,
                           g->y + g->border_width + g->height});
            } else if (const auto it = figli_.find(r.window); it != figli_.end()) {
                for (const auto d : {it->second.crescita, it->second.coperte})
                    if (d) xcb_damage_destroy(x.c, d);
                figli_.erase(it);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& d = reinterpret_cast<const xcb_destroy_notify_event_t&>(e);
            if (d.event == x.radice) figli_.erase(d.window);
            break;
        }
        default:
            break;
    }
    return false;
}

const Regione* Ridisegni::stantia(xcb_window_t figlio) const {
    const auto f = figli_.find(figlio);
    return f == figli_.end() || f->second.stantia.vuota() ? nullptr : &f->second.stantia;
}

std::optional<std::chrono::steady_clock::time_point> Ridisegni::inAttesaDa(
    xcb_window_t figlio, const Riquadro& parte, const std::vector<Riquadro>& nascoste) const {
    const auto f = figli_.find(figlio);
    if (f == figli_.end()) return std::nullopt;
    Regione attesa;
    for (const auto& r : f->second.stantia.riquadri())
        if (r.tocca(parte)) attesa.aggiungi(intersezione(r, parte));
    for (const auto& n : nascoste) attesa.togli(n);
    if (attesa.vuota()) return std::nullopt;
    return f->second.da;
}

Riquadro Ridisegni::nelFiglio(xcb_window_t figlio, const Riquadro& schermo) const {
    const auto f = figli_.find(figlio);
    if (f == figli_.end()) return schermo;
    return {schermo.x0 - f->second.x, schermo.y0 - f->second.y, schermo.x1 - f->second.x, schermo.y1 - f->second.y};
}

}  // namespace controllo::x11
