#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/piattaforma.h"
#include "platform/x11/attivita.h"
#include "platform/x11/connessione.h"
#include "platform/x11/ridisegno.h"
#include "platform/x11/scansione.h"

namespace controllo::x11 {

// A shared-memory segment the server writes pictures into; reused while no picture
// handed out still points into it.
struct SegmentoShm {
    int id = -1;
    std::uint8_t* indirizzo = nullptr;
    std::size_t dimensione = 0;
    std::uint32_t seg = 0;
    ~SegmentoShm();
};

// Waits, handling every event meanwhile, until the program of the root child has drawn again
// what the server filled in that part of its pixmap (in the root child's coordinates), or
// until its time is up.
using AttesaRidisegno = std::function<void(xcb_window_t cornice, const Riquadro& parte)>;

// A window's own content, from the off-screen pixmap Composite keeps for its top-level
// ancestor, read through MIT-SHM when the server shares memory with this process. What the
// window's program did not draw is painted black: the windows other clients made inside it,
// and the parts of its pixmap its program has not drawn since the server filled them.
class Catturatore {
public:
    // Redirects the root's children when no compositing manager does, so that covered
    // windows keep their content; from then on follows what their programs draw again.
    void prepara(Connessione& x);
    // True when the event concerned only the pictures.
    bool tratta(Connessione& x, const xcb_generic_event_t& evento) {
        return reindirizzato_ && ridisegni_.tratta(x, evento);
    }
    // Since when the root child has parts its program has not drawn again in `parte` outside
    // `nascoste` (rectangles of the screen), if it has.
    std::optional<std::chrono::steady_clock::time_point> inAttesaDa(xcb_window_t cornice, const Riquadro& parte,
                                                                    const std::vector<Riquadro>& nascoste) const {
        std::vector<Riquadro> locali;
        for (const auto& n : nascoste) locali.push_back(ridisegni_.nelFiglio(cornice, n));
        return ridisegni_.inAttesaDa(cornice, parte, locali);
    }
    // `nota` is the window as the mirror knows it, if it does: its size spares the
    // round trips that find the frame.
    std::optional<Immagine> cattura(Connessione& x, xcb_window_t finestra, const FinestraX* nota,
                                    const AttesaRidisegno& attendi);
    void chiudi(Connessione& x);

private:
    // The window that owns the compositing manager's selection, or none.
    xcb_window_t gestoreComposizione(Connessione& x);
    std::optional<Immagine> leggi(Connessione& x, xcb_window_t finestra, const FinestraX* nota,
                                  const AttesaRidisegno& attendi);
    std::optional<Immagine> catturaNota(Connessione& x, const FinestraX& nota, const AttesaRidisegno& attendi);
    std::optional<Immagine> catturaCornice(Connessione& x, xcb_window_t finestra, const AttesaRidisegno& attendi);
    std::shared_ptr<SegmentoShm> segmento(Connessione& x, std::size_t dimensione);
    std::optional<Immagine> leggiShm(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l, int a,
                                     std::uint8_t* profondita);
    std::optional<Immagine> leggiDiretto(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l, int a,
                                         std::uint8_t* profondita);
    // Black over the parts of the root child its program has not drawn again; `dx`, `dy` is
    // the picture's corner in the root child.
    void copriStantie(Immagine& immagine, xcb_window_t cornice, int dx, int dy) const;

    bool shmUsabile_ = true;
    std::shared_ptr<SegmentoShm> riserva_;
    bool reindirizzato_ = false;
    Ridisegni ridisegni_;
};

// The windows inside `finestra` that another program made, as rectangles of the window's
// pixels (clipped to their ancestors); `figli` are its children, bottom to top. One round trip
// per level of the tree under it.
std::vector<Riquadro> estranee(Connessione& x, xcb_window_t finestra, std::vector<xcb_window_t> figli);

// The rectangle painted opaque black.
void copri(Immagine& immagine, const Riquadro& r);

}  // namespace controllo::x11
