#pragma once

#include <memory>
#include <optional>
#include <set>

#include "platform/piattaforma.h"
#include "platform/x11/attivita.h"
#include "platform/x11/connessione.h"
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

// A window's own content, from the off-screen pixmap Composite keeps for its top-level
// ancestor, read through MIT-SHM when the server shares memory with this process.
class Catturatore {
public:
    // Redirects the root's children when no compositing manager does, so that covered
    // windows keep their content; notes which of them were covered then.
    void prepara(Connessione& x);
    // `nota` is the window as the mirror knows it, if it does: its size spares the
    // round trips that find the frame.
    std::optional<Immagine> cattura(Connessione& x, xcb_window_t finestra, const FinestraX* nota);
    void chiudi(Connessione& x);

private:
    void attendiRidisegno(xcb_window_t cornice);
    std::optional<Immagine> catturaNota(Connessione& x, const FinestraX& nota);
    std::optional<Immagine> catturaCornice(Connessione& x, xcb_window_t finestra);
    std::shared_ptr<SegmentoShm> segmento(Connessione& x, std::size_t dimensione);
    std::optional<Immagine> leggiShm(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l, int a,
                                     std::uint8_t* profondita);
    std::optional<Immagine> leggiDiretto(Connessione& x, xcb_drawable_t sorgente, int sx, int sy, int l, int a,
                                         std::uint8_t* profondita);

    bool shmUsabile_ = true;
    std::shared_ptr<SegmentoShm> riserva_;
    std::optional<Orologio::time_point> reindirizzato_;
    std::set<xcb_window_t> coperte_;  // root children partly covered or off screen at the redirection
};

}  // namespace controllo::x11
