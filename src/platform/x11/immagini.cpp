#include "platform/x11/immagini.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <thread>

#include <xcb/composite.h>
#include <xcb/shm.h>

namespace controllo::x11 {

namespace {

// Windows redirected a moment ago are still repainting what was covered.
constexpr auto ridisegno = std::chrono::milliseconds(100);

struct Origine {
    xcb_window_t cornice = 0;
    int x = 0, y = 0;   // the client's top-left corner inside the cornice's pixmap
    int larghezza = 0, altezza = 0;
    int larghezzaPixmap = 0, altezzaPixmap = 0;
    std::uint8_t profondita = 0;
};

std::optional<xcb_window_t> cornice(Connessione& x, xcb_window_t finestra) {
    for (int livello = 0; livello < 16; ++livello) {
        const Risposta<xcb_query_tree_reply_t> r(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, finestra), nullptr));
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
    const Risposta<xcb_get_geometry_reply_t> propria(xcb_get_geometry_reply(x.c, gf, nullptr));
    const Risposta<xcb_get_geometry_reply_t> esterna(xcb_get_geometry_reply(x.c, gc, nullptr));
    const Risposta<xcb_translate_coordinates_reply_t> dentro(xcb_translate_coordinates_reply(x.c, t, nullptr));
    if (!propria || !esterna || !dentro) return std::nullopt;
    const int bordo = esterna->border_width;
    return Origine{*c, dentro->dst_x + bordo, dentro->dst_y + bordo, propria->width, propria->height,
                   esterna->width + 2 * bordo, esterna->height + 2 * bordo, esterna->depth};
}

// Pictures of this depth come as 32-bit little-endian pixels, the layout cairo takes as is.
bool pixelDiretti(Connessione& x, std::uint8_t profondita) {
    const auto* setup = xcb_get_setup(x.c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == profondita) return it.data->bits_per_pixel == 32;
    return false;
}

}  // namespace

SegmentoShm::~SegmentoShm() {
    if (indirizzo) ::shmdt(indirizzo);
}

void Catturatore::prepara(Connessione& x) {
    if (!x.estensioni.composite) return;
    const Risposta<xcb_get_selection_owner_reply_t> gestore(xcb_get_selection_owner_reply(
        x.c, xcb_get_selection_owner(x.c, x.atomi.gestoreComposizione), nullptr));
    if (gestore && gestore->owner != XCB_WINDOW_NONE) return;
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
    const Risposta<xcb_generic_error_t> errore(
        xcb_request_check(x.c, xcb_shm_attach_checked(x.c, s->seg, static_cast<std::uint32_t>(s->id), 0)));
    ::shmctl(s->id, IPC_RMID, nullptr);
    if (errore) return nullptr;
    riserva_ = s;
    return s;
}

std::optional<Immagine> Catturatore::leggiShm(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l, int a) {
    const std::size_t dimensione = std::size_t(l) * std::size_t(a) * 4;
    auto s = segmento(x, dimensione);
    if (!s) {
        shmUsabile_ = false;
        return std::nullopt;
    }
    const Risposta<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
        x.c,
        xcb_shm_get_image(x.c, sorgente, static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy),
                          static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(a), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          s->seg, 0),
        nullptr));
    if (!r) return std::nullopt;
    return Immagine{l, a, l * 4, true, std::shared_ptr<const std::uint8_t>(s, s->indirizzo)};
}

std::optional<Immagine> Catturatore::leggiDiretto(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l,
                                                  int a) {
    std::shared_ptr<xcb_get_image_reply_t> r(
        xcb_get_image_reply(x.c,
                            xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, sorgente, static_cast<std::int16_t>(sx),
                                          static_cast<std::int16_t>(sy), static_cast<std::uint16_t>(l),
                                          static_cast<std::uint16_t>(a), ~0u),
                            nullptr),
        std::free);
    if (!r || xcb_get_image_data_length(r.get()) < l * a * 4) return std::nullopt;
    return Immagine{l, a, l * 4, true, std::shared_ptr<const std::uint8_t>(r, xcb_get_image_data(r.get()))};
}

std::optional<Immagine> Catturatore::cattura(Connessione& x, xcb_window_t finestra) {
    if (!x.estensioni.composite) return std::nullopt;
    if (reindirizzato_ && Orologio::now() - *reindirizzato_ < ridisegno)
        std::this_thread::sleep_for(ridisegno - (Orologio::now() - *reindirizzato_));
    const auto o = origine(x, finestra);
    if (!o || !pixelDiretti(x, o->profondita)) return std::nullopt;
    const int l = std::min(o->larghezza, o->larghezzaPixmap - o->x);
    const int a = std::min(o->altezza, o->altezzaPixmap - o->y);
    if (l <= 0 || a <= 0) return std::nullopt;
    const xcb_pixmap_t pixmap = xcb_generate_id(x.c);
    const Risposta<xcb_generic_error_t> errore(
        xcb_request_check(x.c, xcb_composite_name_window_pixmap_checked(x.c, o->cornice, pixmap)));
    if (errore) return std::nullopt;
    std::optional<Immagine> immagine;
    if (x.estensioni.shm && shmUsabile_) immagine = leggiShm(x, pixmap, o->x, o->y, l, a);
    if (!immagine) immagine = leggiDiretto(x, pixmap, o->x, o->y, l, a);
    xcb_free_pixmap(x.c, pixmap);
    if (immagine) immagine->alfa = o->profondita == 32;
    return immagine;
}

}  // namespace controllo::x11
