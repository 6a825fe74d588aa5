#include "platform/x11/immagini.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <thread>
#include <vector>

#include <xcb/composite.h>
#include <xcb/shm.h>

namespace controllo::x11 {

namespace {

// Windows redirected a moment ago are still repainting what was covered.
constexpr auto ridisegno = std::chrono::milliseconds(100);

struct Origine {
    xcb_window_t cornice = 0;
    int x = 0, y = 0;  // the client's top-left corner inside the cornice's pixmap
    int larghezza = 0, altezza = 0;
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
    const auto propria = risposta<xcb_get_geometry_reply_t>(x, gf);
    const auto esterna = risposta<xcb_get_geometry_reply_t>(x, gc);
    const auto dentro = risposta<xcb_translate_coordinates_reply_t>(x, t);
    if (!propria || !esterna || !dentro) return std::nullopt;
    const int bordo = esterna->border_width;
    return Origine{*c,
                   dentro->dst_x + bordo,
                   dentro->dst_y + bordo,
                   propria->width,
                   propria->height,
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

struct Riquadro {
    int x0, y0, x1, y1;
    bool tocca(const Riquadro& r) const { return x0 < r.x1 && r.x0 < x1 && y0 < r.y1 && r.y0 < y1; }
};

// The viewable children of the root that another one overlaps or that reach outside the
// screen: what the server cannot copy into their pixmaps when it redirects them.
std::set<xcb_window_t> coperte(Connessione& x) {
    const auto albero = risposta<xcb_query_tree_reply_t>(x, xcb_query_tree(x.c, x.radice));
    if (!albero) return {};
    const auto* figli = xcb_query_tree_children(albero.get());
    const int n = xcb_query_tree_children_length(albero.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributi;
    std::vector<xcb_get_geometry_cookie_t> geometrie;
    for (int i = 0; i < n; ++i) {
        attributi.push_back(xcb_get_window_attributes(x.c, figli[i]));
        geometrie.push_back(xcb_get_geometry(x.c, figli[i]));
    }
    std::vector<std::pair<xcb_window_t, Riquadro>> visibili;  // bottom to top
    for (int i = 0; i < n; ++i) {
        const auto a = risposta<xcb_get_window_attributes_reply_t>(x, attributi[i]);
        const auto g = risposta<xcb_get_geometry_reply_t>(x, geometrie[i]);
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        const int lato = 2 * g->border_width;
        visibili.emplace_back(figli[i], Riquadro{g->x, g->y, g->x + g->width + lato, g->y + g->height + lato});
    }
    const Riquadro schermo{0, 0, x.schermo->width_in_pixels, x.schermo->height_in_pixels};
    std::set<xcb_window_t> esito;
    for (std::size_t i = 0; i < visibili.size(); ++i) {
        const Riquadro& r = visibili[i].second;
        bool coperta = r.x0 < 0 || r.y0 < 0 || r.x1 > schermo.x1 || r.y1 > schermo.y1;
        for (std::size_t j = i + 1; j < visibili.size() && !coperta; ++j) coperta = r.tocca(visibili[j].second);
        if (coperta) esito.insert(visibili[i].first);
    }
    return esito;
}

}  // namespace

SegmentoShm::~SegmentoShm() {
    if (indirizzo) ::shmdt(indirizzo);
}

void Catturatore::prepara(Connessione& x) {
    if (!x.estensioni.composite) return;
    const auto gestore =
        risposta<xcb_get_selection_owner_reply_t>(x, xcb_get_selection_owner(x.c, x.atomi.gestoreComposizione));
    if (gestore && gestore->owner != XCB_WINDOW_NONE) return;
    coperte_ = coperte(x);
    xcb_composite_redirect_subwindows(x.c, x.radice, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(x.c);
    reindirizzato_ = Orologio::now();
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

// Only what was covered or off screen at the redirection is drawn again by its program.
void Catturatore::attendiRidisegno(xcb_window_t cornice) {
    if (!reindirizzato_ || (cornice != XCB_WINDOW_NONE && !coperte_.count(cornice))) return;
    const auto passato = Orologio::now() - *reindirizzato_;
    if (passato < ridisegno)
        std::this_thread::sleep_for(ridisegno - passato);
    else
        reindirizzato_.reset();
}

// The client window read where it is, inside its frame's pixmap, with its geometry asked in
// the same round trip: a window resized since the mirror last saw it is read the long way.
std::optional<Immagine> Catturatore::catturaNota(Connessione& x, const FinestraX& nota) {
    const int l = static_cast<int>(nota.area.larghezza);
    const int a = static_cast<int>(nota.area.altezza);
    if (l <= 0 || a <= 0 || l > 32767 || a > 32767) return std::nullopt;
    attendiRidisegno(nota.cornice);
    const auto geometria = xcb_get_geometry(x.c, nota.id);
    std::uint8_t profondita = 0;
    std::optional<Immagine> immagine;
    if (x.estensioni.shm && shmUsabile_)
        immagine = leggiShm(x, nota.id, 0, 0, l, a, &profondita);
    else
        immagine = leggiDiretto(x, nota.id, 0, 0, l, a, &profondita);
    const auto g = risposta<xcb_get_geometry_reply_t>(x, geometria);
    if (!immagine || !g || g->width != l || g->height != a || !pixelDiretti(x, profondita)) return std::nullopt;
    immagine->alfa = profondita == 32;
    return immagine;
}

std::optional<Immagine> Catturatore::catturaCornice(Connessione& x, xcb_window_t finestra) {
    const auto o = origine(x, finestra);
    if (!o || !pixelDiretti(x, o->profondita)) return std::nullopt;
    attendiRidisegno(o->cornice);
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
    if (immagine) immagine->alfa = o->profondita == 32;
    return immagine;
}

std::optional<Immagine> Catturatore::cattura(Connessione& x, xcb_window_t finestra, const FinestraX* nota) {
    if (!x.estensioni.composite) return std::nullopt;
    if (nota && nota->visibile)
        if (auto immagine = catturaNota(x, *nota)) return immagine;
    return catturaCornice(x, finestra);
}

}  // namespace controllo::x11
