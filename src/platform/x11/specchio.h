#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/x11/connessione.h"
#include "platform/x11/scansione.h"

namespace controllo::x11 {

// A structure event: the window it is about, heard of by itself or by its parent.
struct Udito {
    xcb_window_t da = 0;
    xcb_window_t finestra = 0;
};

// The windows as the last reading left them, kept by the events: each event marks what it
// may have changed and the next update asks the server about that alone. A window whose
// properties changed is read again by itself; a change of the root's children (created,
// destroyed, mapped, moved, restacked, reparented) reads the root's children again, the
// attributes of the child it names and the clients inside it; an event nobody expects reads
// everything again. An update therefore gives what `scansiona` would, provided every change
// since the previous one has been handed to `tratta` (events selected with `osserva` before
// each window is read tell of every change after its reading).
class Specchio {
public:
    // Whether the event may change a reading; what it touches is read at the next update.
    bool tratta(const Connessione& x, const xcb_generic_event_t& evento);
    bool daAggiornare() const;
    const Scansione& aggiornato(Connessione& x);
    const Scansione& scansione() const { return scansione_; }
    // The last update's reading of a listed window.
    const FinestraX* finestra(xcb_window_t id) const;
    // The owners of the windows the last update read again.
    const std::vector<std::int32_t>& pidRiletti() const { return riletti_; }
    // The next update reads everything.
    void dimentica();
    // No display: no windows, and nothing to read again.
    void svuota();

private:
    bool struttura(const Connessione& x, Udito evento);
    std::unordered_map<xcb_window_t, AttributiRadice> leggiRadice(Connessione& x);
    void leggiAttributi(Connessione& x, const std::set<xcb_window_t>& figli,
                        std::unordered_map<xcb_window_t, AttributiRadice> anticipati);
    std::map<xcb_window_t, xcb_window_t> corniciAttuali(Connessione& x, const std::set<xcb_window_t>& figli);
    void leggiFinestre(Connessione& x, const std::vector<FinestraX>& basi);
    void pulisci();

    Scansione scansione_;
    std::unordered_map<xcb_window_t, std::size_t> indice_;
    std::vector<xcb_window_t> figli_;
    std::unordered_map<xcb_window_t, AttributiRadice> attributi_;
    std::vector<xcb_window_t> clienti_;
    bool gestore_ = false;
    std::unordered_map<xcb_window_t, xcb_window_t> cornici_;
    std::unordered_map<xcb_window_t, FinestraX> lette_;
    std::vector<std::int32_t> riletti_;

    bool tutto_ = true;
    bool albero_ = false;
    bool elenco_ = false;
    bool attiva_ = false;
    std::unordered_set<xcb_window_t> attributiSporchi_;  // root children
    std::unordered_set<xcb_window_t> corniciSporche_;    // root children whose clients changed with them
    std::unordered_set<xcb_window_t> sporche_;           // windows to read again
    std::unordered_set<xcb_window_t> senzaCornice_;      // clients reparented since their frame was found
};

}  // namespace controllo::x11
