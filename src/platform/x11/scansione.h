#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/piattaforma.h"
#include "platform/x11/connessione.h"

namespace controllo::x11 {

enum class TipoFinestra { normale, dialogo, utilita, dock, desktop, fluttuante, popup };

// Stacking layers reported for X windows, chosen so that the logic classes every window
// outside the normal layer as a menu.
constexpr int livelloNormale = 0;
constexpr int livelloFluttuante = 3;  // _NET_WM_STATE_ABOVE, utility, toolbar, splash, notification
constexpr int livelloDock = 20;
constexpr int livelloPopup = 101;  // override-redirect windows: menus, tooltips

// The invisible band around a window that draws its own decorations, where it paints its
// shadow (GTK's _GTK_FRAME_EXTENTS), in the window's pixels.
struct Margini {
    int sinistra = 0, destra = 0, sopra = 0, sotto = 0;
    bool operator==(const Margini&) const = default;
};

// The values of a _GTK_FRAME_EXTENTS property, when it is one (CARDINAL); none otherwise.
std::vector<std::uint32_t> valoriOmbra(const Proprieta& estensioni);

// The margins that the property's values (left, right, top, bottom) give a window of that size.
// A value that does not fit a signed 32-bit number counts as 0; margins that would leave no
// pixel between two opposite sides are dropped on that axis, as are fewer than four values: a
// program that describes more shadow than window is wrong, and the whole window is shown.
Margini marginiOmbra(const std::vector<std::uint32_t>& valori, int larghezza, int altezza);

// The part of `area` that the margins leave.
Rettangolo dentroMargini(const Rettangolo& area, const Margini& margini);

// One client window as the X server and the window manager describe it.
struct FinestraX {
    xcb_window_t id = 0;
    xcb_window_t cornice = 0;  // its ancestor among the root's children
    std::int32_t pid = -1;
    Rettangolo area;  // the visible client area in root coordinates: the client window less `ombra`
    Margini ombra;    // around `area`, inside the client window
    double alfa = 1;
    bool gestita = false;  // managed by the window manager (not override-redirect)
    bool visibile = false;
    bool modale = false;
    bool sopra = false;
    bool schermoIntero = false;
    TipoFinestra tipo = TipoFinestra::normale;
    xcb_window_t transitoriaPer = 0;
    std::string titolo;
    std::string classe;
    bool operator==(const FinestraX&) const = default;
};

int livello(const FinestraX& f);

struct Scansione {
    std::vector<FinestraX> finestre;  // front to back
    xcb_window_t attiva = 0;
    bool gestore = false;  // a window manager publishes its client list
    bool operator==(const Scansione&) const = default;
};

// What tells two readings apart, in words, or nothing when they agree.
std::optional<std::string> differenza(const Scansione& specchio, const Scansione& fresca);

// What the root tells of one of its children.
struct AttributiRadice {
    bool visibile = false;
    bool sovrapposta = false;  // override-redirect
    bool soloInput = false;
};

// The root's side of a reading: its children bottom to top, their attributes in the same
// order, the window manager's clients and each client's ancestor among the children.
struct Radice {
    std::vector<xcb_window_t> figli;
    std::vector<AttributiRadice> attributi;
    std::vector<xcb_window_t> clienti;
    bool gestore = false;
    std::map<xcb_window_t, xcb_window_t> cornici;
};

std::vector<xcb_window_t> figliDi(Connessione& x, xcb_window_t finestra);
std::vector<xcb_window_t> figliDa(Connessione& x, xcb_query_tree_cookie_t cookie);
std::vector<AttributiRadice> attributi(Connessione& x, const std::vector<xcb_window_t>& finestre);
AttributiRadice attributiDa(Connessione& x, xcb_get_window_attributes_cookie_t cookie);
std::vector<xcb_window_t> elencoClienti(Connessione& x, bool& gestore);
std::vector<xcb_window_t> elencoClientiDa(Connessione& x, xcb_get_property_cookie_t cookie, bool& gestore);
// Each client's ancestor among the root's children, walking up one level per batch and stopping
// at a parent among `figliRadice`; a client whose walk fails (it is gone) and one whose walk
// passes through another of `elencati` have XCB_WINDOW_NONE: a window inside a client is that
// client's child, listed only because the window manager still names a destroyed client whose
// id the child's program took next, and a gone id may be taken so before it is read.
std::map<xcb_window_t, xcb_window_t> cornici(Connessione& x, const std::vector<xcb_window_t>& clienti,
                                             const std::set<xcb_window_t>& figliRadice,
                                             const std::set<xcb_window_t>& elencati);
// The windows in stacking order, front to back, before their properties are read; a listed
// client left out of `cornici` comes last, one with no frame not at all.
std::vector<FinestraX> ordinate(const Radice& radice);

// What the backend hears of every window it has read: its properties and structure for the
// mirror, its focus changes for the keyboard grabs of other clients (docs/x11.md).
constexpr std::uint32_t mascheraOsservate =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;

// Asks for the events that tell of every change of what `descrivi` reads of a window.
void osserva(Connessione& x, xcb_window_t finestra);
// Whether `descrivi` reads that property of a window.
bool proprietaLetta(const Connessione& x, xcb_atom_t atomo);

// All windows worth knowing: the managed clients (mapped or not) and the viewable
// override-redirect children of the root, front to back.
Scansione scansiona(Connessione& x);

// The pid of the X client that owns a window, or -1 (also when the window is gone).
std::int32_t pidDi(Connessione& x, xcb_window_t finestra);

// A fresh reading of the given windows (geometry, properties, owner); those that no longer
// exist are left out.
std::vector<FinestraX> descrivi(Connessione& x, const std::vector<FinestraX>& basi);

}  // namespace controllo::x11
