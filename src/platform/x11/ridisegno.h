// What of each top-level window's off-screen pixmap its program has not drawn: the parts the
// server filled with whatever was on screen when it made the pixmap.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <xcb/damage.h>

#include "platform/x11/connessione.h"

namespace controllo::x11 {

// A rectangle of pixels, [x0, x1) × [y0, y1).
struct Riquadro {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool vuoto() const { return x0 >= x1 || y0 >= y1; }
    bool tocca(const Riquadro& r) const { return x0 < r.x1 && r.x0 < x1 && y0 < r.y1 && r.y0 < y1; }
    bool operator==(const Riquadro&) const = default;
};

// A set of pixels as rectangles that do not overlap.
class Regione {
public:
    void aggiungi(const Riquadro& r);
    void togli(const Riquadro& r);
    bool vuota() const { return riquadri_.empty(); }
    std::int64_t area() const;
    const std::vector<Riquadro>& riquadri() const { return riquadri_; }

private:
    std::vector<Riquadro> riquadri_;
};

// When the server redirects a window it copies into the window's new pixmap what the screen
// shows there, so a part another window covered holds that window's pixels (also a part off
// the screen, and the part a window gains when it grows) until the window's program draws it
// again. The parts not drawn since are kept here, in the root child's coordinates, until
// damage reports cover them.
//
// Damage reports the bounding box of each drawing, and the server paints too: the border of a
// window, whose box covers the whole window, and the backgrounds of what it exposes (the
// window's own background, which counts as drawn). So the parts covered at the redirection are
// followed by a damage object that reports every box (from before the redirection until they
// are drawn), and a box counts only when it lies inside the window: a program never draws on
// its border. Every root child also has a damage object that reports what is new since the
// last report, for the part a window gains when it grows.
class Ridisegni {
public:
    // Before the redirection: the parts of each root child that other children cover or that
    // lie off the screen, and the damage objects that follow them. Without the Damage
    // extension nothing is ever seen drawn again, so those parts stay as they are.
    void prepara(Connessione& x);
    // After it: the objects that follow growth start from the whole window.
    void reindirizzati(Connessione& x);
    // Damage reports and the structure events of the root's children; true when the event was
    // a damage report, which concerns nobody else.
    bool tratta(Connessione& x, const xcb_generic_event_t& evento);
    // The parts of the root child not drawn by its program since the server filled them;
    // null when there are none.
    const Regione* stantia(xcb_window_t figlio) const;
    // Since when the root child has been waiting for its program to draw them, if any of them
    // lies in `parte` outside `nascoste` (in the root child's coordinates).
    std::optional<std::chrono::steady_clock::time_point> inAttesaDa(xcb_window_t figlio, const Riquadro& parte,
                                                                    const std::vector<Riquadro>& nascoste) const;
    // A rectangle of the screen in the root child's coordinates.
    Riquadro nelFiglio(xcb_window_t figlio, const Riquadro& schermo) const;

private:
    struct Figlio {
        xcb_damage_damage_t crescita = 0;  // delta reports, for what a growth adds
        xcb_damage_damage_t coperte = 0;   // every box, while parts covered at the redirection wait
        int larghezza = 0, altezza = 0;
        int x = 0, y = 0;  // the corner of its own pixels on the screen
        Regione copertaAllInizio;
        Regione aggiunta;  // gained by growing
        Regione stantia;   // the two together
        std::chrono::steady_clock::time_point da;
    };
    void segui(Connessione& x, xcb_window_t finestra, const Riquadro& dove);
    void cresciuta(Connessione& x, Figlio& f, int larghezza, int altezza);
    void danno(Connessione& x, const xcb_damage_notify_event_t& d);

    std::uint8_t eventoDanno_ = 0;
    bool danni_ = false;
    std::unordered_map<xcb_window_t, Figlio> figli_;
};

}  // namespace controllo::x11
