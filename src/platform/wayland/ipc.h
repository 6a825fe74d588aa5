#pragma once

// The compositor's own IPC, which tells what the Wayland protocols keep from other clients:
// each toplevel's owner pid, its bounds in the output layout, the workspaces shown and the
// focus order. sway's IPC (i3's protocol) first; another compositor's IPC implements the same
// small interface.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo::wayland {

// One toplevel as the compositor lays it out.
struct FinestraW {
    std::uint32_t id = 0;  // the compositor's container id, stable for the toplevel's life
    std::int32_t pid = 0;
    std::string titolo;
    std::string classe;  // app_id, or the X class of an XWayland window
    Rettangolo area;     // the content, in layout coordinates
    bool xwayland = false;
    bool fluttuante = false;
    bool dialogo = false;         // floating, with a parent
    bool schermoIntero = false;   // fullscreen: drawn over the output's panels
    std::uint32_t genitore = 0;   // the parent toplevel's id, when known
    std::uint32_t finestraX = 0;  // the X window of an XWayland toplevel
    bool operator==(const FinestraW&) const = default;
};

struct Uscita {
    std::string nome;
    Rettangolo area;  // in layout coordinates
    // What the shown workspace may use: the area less the zones that layer-shell panels keep
    // for themselves, where they are drawn over any window but a fullscreen one.
    Rettangolo utile;
    double scala = 1;
    bool operator==(const Uscita&) const = default;
};

// The toplevels of the workspaces shown, front to back, and what else is known of the layout.
struct Albero {
    std::vector<FinestraW> finestre;
    // Toplevels that exist and are not shown: on a workspace not shown, behind a tab, under a
    // fullscreen window, or in the scratchpad.
    std::set<std::uint32_t> nascoste;
    std::uint32_t attiva = 0;  // the focused toplevel, 0 when none
    std::vector<Uscita> uscite;
    bool operator==(const Albero&) const = default;
};

// An i3/sway `get_tree` reply as an Albero.
Albero alberoDa(const Valore& albero);

// The first difference between two readings, said for a person reading a test log.
std::optional<std::string> differenzaAlberi(const Albero& a, const Albero& b);

// The IPC of one compositor. Every call has a deadline: a compositor that leaves a request
// unanswered makes it throw `CompositoreMuto`.
class IpcCompositore {
public:
    virtual ~IpcCompositore() = default;
    // A fresh reading of the layout; nothing when the connection is gone.
    virtual std::optional<Albero> albero() = 0;
    // The container the seat's keyboard focus is on (a toplevel, or a workspace when none is
    // focused): one small request where a reading of the layout would be the whole tree.
    // Nothing when the compositor cannot say it for one seat alone.
    virtual std::optional<std::uint32_t> fuoco() = 0;
    // Focuses the toplevel; false when the compositor refused.
    virtual bool attiva(std::uint32_t finestra) = 0;
    virtual bool viva() const = 0;
};

class CompositoreMuto : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// sway's IPC on the socket SWAYSOCK names (else I3SOCK); null when none answers.
std::unique_ptr<IpcCompositore> apriIpcSway(const std::string& percorso = {});

}  // namespace controllo::wayland
