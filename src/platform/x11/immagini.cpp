#include "platform/x11/immagini.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <xcb/composite.h>
#include <xcb/shm.h>

#include "platform/x11/proprietari.h"

namespace controllo::x11 {

namespace {

// Where the visible part of a client window (inside its shadow) lies in its frame.
struct Origine {
    xcb_window_t cornice = 0;
    int x = 0, y = 0;    // the visible part's top-left corner inside the cornice's pixmap
    int dx = 0, dy = 0;  // the same inside the cornice, without its border
    int larghezza = 0, altezza = 0;
    Margini ombra;
    int larghezzaPixmap = 0, altezzaPixmap = 0;
    std::uint8_t profondita = 0;
};

std::optional<xcb_window_t> cornice(Connessione& x, xcb_window_t finestra) {
    for (int livello = 0; livello < 16; ++livello) {
        const auto r = risposta<xcb_query_tree_reply_t>(x, xcb_query_tree(x.c, finestra));
        if (!r || r->root != x.radice) return std::nullopt;
        if (r->parent == x.radice) return finestra;
        finestra = r->parent;
    }
    return std::nullopt;
}

std::optional<Origine> origine(Connessione& x, xcb_window_t finestra) {
    const auto c = cornice(x, finestra);
    if (!c) return std::nullopt;
    const auto gf = xcb_get_geometry(x.c, finestra);
    const auto gc = xcb_get_geometry(x.c, *c);
    const auto t = xcb_translate_coordinates(x.c, finestra, *c, 0, 0);
    const auto estensioni = chiediProprieta(x, finestra, x.atomi.estensioniGtk);
    const auto propria = risposta<xcb_get_geometry_reply_t>(x, gf);
    const auto esterna = risposta<xcb_get_geometry_reply_t>(x, gc);
    const auto dentro = risposta<xcb_translate_coordinates_reply_t>(x, t);
    const auto ombra = leggiProprieta(x, estensioni);
    if (!propria || !esterna || !dentro) return std::nullopt;
    const int bordo = esterna->border_width;
    const Margini m = marginiOmbra(valoriOmbra(ombra), propria->width, propria->height);
    return Origine{*c,
                   dentro->dst_x + bordo + m.sinistra,
                   dentro->dst_y + bordo + m.sopra,
                   dentro->dst_x + m.sinistra,
                   dentro->dst_y + m.sopra,
                   propria->width - m.sinistra - m.destra,
                   propria->height - m.sopra - m.sotto,
                   m,
                   esterna->width + 2 * bordo,
                   esterna->height + 2 * bordo,
                   esterna->depth};
}

// Pictures of this depth come as 32-bit little-endian pixels, the layout cairo takes as is.
bool pixelDiretti(Connessione& x, std::uint8_t profondita) {
    const auto* setup = xcb_get_setup(x.c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == profondita) return it.data->bits_per_pixel == 32;
    return false;
}

// The window's children as the server lists them, bottom to top.
std::vector<xcb_window_t> figliDa(const Risposta<xcb_query_tree_reply_t>& albero) {
    if (!albero) return {};
    const auto* figli = xcb_query_tree_children(albero.get());
    return {figli, figli + xcb_query_tree_children_length(albero.get())};
}

// `ombra` is what the picture leaves out of the window.
void copriEstranee(Connessione& x, Immagine& immagine, xcb_window_t finestra,
                   const Risposta<xcb_query_tree_reply_t>& albero, const Margini& ombra) {
    auto figli = figliDa(albero);
    if (figli.empty()) return;
    for (const auto& r : estranee(x, finestra, std::move(figli)))
        copri(immagine, {r.x0 - ombra.sinistra, r.y0 - ombra.sopra, r.x1 - ombra.sinistra, r.y1 - ombra.sopra});
}

}  // namespace

SegmentoShm::~SegmentoShm() {
    if (indirizzo) ::shmdt(indirizzo);
}

xcb_window_t Catturatore::gestoreComposizione(Connessione& x) {
    const auto r =
        risposta<xcb_get_selection_owner_reply_t>(x, xcb_get_selection_owner(x.c, x.atomi.gestoreComposizione));
    return r ? r->owner : xcb_window_t{XCB_WINDOW_NONE};
}

void Catturatore::prepara(Connessione& x) {
    if (!x.estensioni.composite || reindirizzato_ || gestoreComposizione(x) != XCB_WINDOW_NONE) return;
    ridisegni_.prepara(x);
    xcb_composite_redirect_subwindows(x.c, x.radice, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    ridisegni_.reindirizzati(x);
    xcb_flush(x.c);
    reindirizzato_ = true;
}

void Catturatore::chiudi(Connessione& x) {
    if (riserva_) xcb_shm_detach(x.c, riserva_->seg);
    riserva_.reset();
}

std::shared_ptr<SegmentoShm> Catturatore::segmento(Connessione& x, std::size_t dimensione) {
    if (riserva_ && riserva_.use_count() == 1 && riserva_->dimensione >= dimensione) return riserva_;
    chiudi(x);
    auto s = std::make_shared<SegmentoShm>();
    s->id = ::shmget(IPC_PRIVATE, dimensione, IPC_CREAT | 0600);
    if (s->id < 0) return nullptr;
    void* indirizzo = ::shmat(s->id, nullptr, 0);
    if (indirizzo == reinterpret_cast<void*>(-1)) {
        ::shmctl(s->id, IPC_RMID, nullptr);
        return nullptr;
    }
    s->indirizzo = static_cast<std::uint8_t*>(indirizzo);
    s->dimensione = dimensione;
    s->seg = xcb_generate_id(x.c);
    const auto attacco = xcb_shm_attach_checked(x.c, s->seg, static_cast<std::uint32_t>(s->id), 0);
    Risposta<xcb_generic_error_t> errore;
    try {
        errore = erroreDi(x, attacco);
    } catch (const ServerMuto&) {
        ::shmctl(s->id, IPC_RMID, nullptr);
        throw;
    }
    ::shmctl(s->id, IPC_RMID, nullptr);
    if (errore) return nullptr;
    riserva_ = s;
    return s;
}

std::optional<Immagine> Catturatore::leggiShm(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l, int a,
                                              std::uint8_t* profondita) {
    const std::size_t dimensione = std::size_t(l) * std::size_t(a) * 4;
    auto s = segmento(x, dimensione);
    if (!s) {
        shmUsabile_ = false;
        return std::nullopt;
    }
    const auto r = risposta<xcb_shm_get_image_reply_t>(
        x, xcb_shm_get_image(x.c, sorgente, static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy),
                             static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(a), ~0u,
                             XCB_IMAGE_FORMAT_Z_PIXMAP, s->seg, 0));
    if (!r) return std::nullopt;
    *profondita = r->depth;
    return Immagine{l, a, l * 4, true, std::shared_ptr<const std::uint8_t>(s, s->indirizzo)};
}

std::optional<Immagine> Catturatore::leggiDiretto(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l, int a,
                                                  std::uint8_t* profondita) {
    std::shared_ptr<xcb_get_image_reply_t> r = risposta<xcb_get_image_reply_t>(
        x, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, sorgente, static_cast<std::int16_t>(sx),
                         static_cast<std::int16_t>(sy), static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(a),
                         ~0u));
    if (!r || xcb_get_image_data_length(r.get()) < l * a * 4) return std::nullopt;
    *profondita = r->depth;
    return Immagine{l, a, l * 4, true, std::shared_ptr<const std::uint8_t>(r, xcb_get_image_data(r.get()))};
}

void Catturatore::copriStantie(Immagine& immagine, xcb_window_t cornice, int dx, int dy) const {
    const Regione* stantia = ridisegni_.stantia(cornice);
    if (!stantia) return;
    for (const auto& r : stantia->riquadri()) copri(immagine, {r.x0 - dx, r.y0 - dy, r.x1 - dx, r.y1 - dy});
}

// The visible part of the client window read where it is, inside its frame's pixmap, with its
// geometry asked in the same round trip: a window resized since the mirror last saw it is read
// the long way.
std::optional<Immagine> Catturatore::catturaNota(Connessione& x, const FinestraX& nota,
                                                 const AttesaRidisegno& attendi) {
    const int l = static_cast<int>(nota.area.larghezza);
    const int a = static_cast<int>(nota.area.altezza);
    const Margini& m = nota.ombra;
    if (l <= 0 || a <= 0 || l > 32767 || a > 32767) return std::nullopt;
    const Riquadro schermo{static_cast<int>(nota.area.x), static_cast<int>(nota.area.y),
                           static_cast<int>(nota.area.x) + l, static_cast<int>(nota.area.y) + a};
    attendi(nota.cornice, ridisegni_.nelFiglio(nota.cornice, schermo));
    const bool stantia = ridisegni_.stantia(nota.cornice) != nullptr;
    const auto geometria = xcb_get_geometry(x.c, nota.id);
    const auto albero = xcb_query_tree(x.c, nota.id);
    std::optional<xcb_translate_coordinates_cookie_t> posto;
    if (stantia) posto = xcb_translate_coordinates(x.c, nota.id, nota.cornice, 0, 0);
    std::uint8_t profondita = 0;
    std::optional<Immagine> immagine;
    if (x.estensioni.shm && shmUsabile_)
        immagine = leggiShm(x, nota.id, m.sinistra, m.sopra, l, a, &profondita);
    else
        immagine = leggiDiretto(x, nota.id, m.sinistra, m.sopra, l, a, &profondita);
    const auto g = risposta<xcb_get_geometry_reply_t>(x, geometria);
    const auto figli = risposta<xcb_query_tree_reply_t>(x, albero);
    const auto dove = posto ? risposta<xcb_translate_coordinates_reply_t>(x, *posto) : nullptr;
    if (!immagine || !g || !figli || g->width != l + m.sinistra + m.destra || g->height != a + m.sopra + m.sotto ||
        !pixelDiretti(x, profondita) || (stantia && !dove))
        return std::nullopt;
    immagine->alfa = profondita == 32;
    copriEstranee(x, *immagine, nota.id, figli, m);
    if (dove) copriStantie(*immagine, nota.cornice, dove->dst_x + m.sinistra, dove->dst_y + m.sopra);
    return immagine;
}

std::optional<Immagine> Catturatore::catturaCornice(Connessione& x, xcb_window_t finestra,
                                                    const AttesaRidisegno& attendi) {
    const auto o = origine(x, finestra);
    if (!o || !pixelDiretti(x, o->profondita)) return std::nullopt;
    attendi(o->cornice, {o->dx, o->dy, o->dx + o->larghezza, o->dy + o->altezza});
    const auto albero = xcb_query_tree(x.c, finestra);
    const int l = std::min(o->larghezza, o->larghezzaPixmap - o->x);
    const int a = std::min(o->altezza, o->altezzaPixmap - o->y);
    if (l <= 0 || a <= 0) return std::nullopt;
    const xcb_pixmap_t pixmap = xcb_generate_id(x.c);
    const auto errore = erroreDi(x, xcb_composite_name_window_pixmap_checked(x.c, o->cornice, pixmap));
    if (errore) return std::nullopt;
    std::optional<Immagine> immagine;
    std::uint8_t profondita = 0;
    if (x.estensioni.shm && shmUsabile_) immagine = leggiShm(x, pixmap, o->x, o->y, l, a, &profondita);
    if (!immagine) immagine = leggiDiretto(x, pixmap, o->x, o->y, l, a, &profondita);
    xcb_free_pixmap(x.c, pixmap);
    const auto figli = risposta<xcb_query_tree_reply_t>(x, albero);
    if (!immagine || !figli) return std::nullopt;
    immagine->alfa = o->profondita == 32;
    copriEstranee(x, *immagine, finestra, figli, o->ombra);
    copriStantie(*immagine, o->cornice, o->dx, o->dy);
    return immagine;
}

// A compositing manager's pixmaps hold every window's content only while it runs: when it quits
// (or is switched off, as xfwm4's can be), a covered window's part is on the screen under what
// covers it, so the helper redirects the windows itself from then on. A manager that quits
// while a window is read is seen by the look after, and the window is read again.
std::optional<Immagine> Catturatore::cattura(Connessione& x, xcb_window_t finestra, const FinestraX* nota,
                                             const AttesaRidisegno& attendi) {
    if (!x.estensioni.composite) return std::nullopt;
    if (reindirizzato_) return leggi(x, finestra, nota, attendi);
    const xcb_window_t prima = gestoreComposizione(x);
    if (prima != XCB_WINDOW_NONE) {
        auto immagine = leggi(x, finestra, nota, attendi);
        if (gestoreComposizione(x) == prima) return immagine;
    }
    prepara(x);
    return leggi(x, finestra, nota, attendi);
}

std::optional<Immagine> Catturatore::leggi(Connessione& x, xcb_window_t finestra, const FinestraX* nota,
                                           const AttesaRidisegno& attendi) {
    if (nota && nota->visibile)
        if (auto immagine = catturaNota(x, *nota, attendi)) return immagine;
    return catturaCornice(x, finestra, attendi);
}

// A window another program made hides what lies under it, its own children included; the
// windows of the same program are looked into, level by level.
std::vector<Riquadro> estranee(Connessione& x, xcb_window_t finestra, std::vector<xcb_window_t> figli) {
    struct Aperta {
        xcb_window_t id;
        int x, y;         // its origin in the picture
        Riquadro limite;  // what of it the picture shows
    };
    std::vector<Riquadro> esito;
    std::vector<Aperta> genitori = {{finestra, 0, 0, {0, 0, 1 << 16, 1 << 16}}};
    std::vector<std::vector<xcb_window_t>> livello = {std::move(figli)};
    std::optional<ProprietarioX> proprio;
    for (int profondita = 0; profondita < 32 && !genitori.empty(); ++profondita) {
        std::vector<xcb_window_t> tutte;
        for (const auto& f : livello) tutte.insert(tutte.end(), f.begin(), f.end());
        if (tutte.empty()) break;
        std::vector<xcb_get_window_attributes_cookie_t> attributi;
        std::vector<xcb_get_geometry_cookie_t> geometrie;
        std::vector<xcb_query_tree_cookie_t> alberi;
        for (const auto f : tutte) {
            attributi.push_back(xcb_get_window_attributes(x.c, f));
            geometrie.push_back(xcb_get_geometry(x.c, f));
            alberi.push_back(xcb_query_tree(x.c, f));
        }
        if (!proprio) tutte.push_back(finestra);
        auto padroni = proprietari(x, tutte);
        if (!proprio) proprio = padroni.back();
        std::vector<Aperta> prossimi;
        std::vector<std::vector<xcb_window_t>> prossimo;
        std::size_t k = 0;
        for (std::size_t i = 0; i < genitori.size(); ++i) {
            for (std::size_t j = 0; j < livello[i].size(); ++j, ++k) {
                const auto a = risposta<xcb_get_window_attributes_reply_t>(x, attributi[k]);
                const auto g = risposta<xcb_get_geometry_reply_t>(x, geometrie[k]);
                auto albero = risposta<xcb_query_tree_reply_t>(x, alberi[k]);
                if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                    continue;
                const Aperta& p = genitori[i];
                const int ox = p.x + g->x, oy = p.y + g->y, lato = 2 * g->border_width;
                const Riquadro fuori{std::max(ox, p.limite.x0), std::max(oy, p.limite.y0),
                                     std::min(ox + g->width + lato, p.limite.x1),
                                     std::min(oy + g->height + lato, p.limite.y1)};
                if (fuori.vuoto()) continue;
                if (!stessoProgramma(*proprio, padroni[k])) {
                    esito.push_back(fuori);
                    continue;
                }
                const int b = g->border_width;
                prossimi.push_back({livello[i][j],
                                    ox + b,
                                    oy + b,
                                    {std::max(ox + b, fuori.x0), std::max(oy + b, fuori.y0),
                                     std::min(ox + b + g->width, fuori.x1), std::min(oy + b + g->height, fuori.y1)}});
                prossimo.push_back(figliDa(albero));
            }
        }
        genitori = std::move(prossimi);
        livello = std::move(prossimo);
    }
    return esito;
}

void copri(Immagine& immagine, const Riquadro& r) {
    const int x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
    const int x1 = std::min(r.x1, immagine.larghezza), y1 = std::min(r.y1, immagine.altezza);
    if (x0 >= x1 || y0 >= y1) return;
    auto* pixel = const_cast<std::uint8_t*>(immagine.pixel.get());
    const std::uint32_t nero = 0xff000000u;
    for (int y = y0; y < y1; ++y) {
        auto* riga = pixel + std::ptrdiff_t(y) * immagine.passo + std::ptrdiff_t(x0) * 4;
        for (int x = x0; x < x1; ++x, riga += 4) std::memcpy(riga, &nero, 4);
    }
}

}  // namespace controllo::x11
