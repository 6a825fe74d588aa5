// Who owns a window: the X client that made it and that client's process.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/x11/connessione.h"

namespace controllo::x11 {

// Any client may make a window inside another client's window: what a program shows, and
// what takes its input, are the windows its own client made.
struct ProprietarioX {
    std::uint32_t cliente = 0;  // the client's resource base; 0 when the window is gone
    std::int32_t pid = -1;      // its local process, when X-Resource knows it
    bool operator==(const ProprietarioX&) const = default;
};

// One round trip for all the windows. With X-Resource the server names each window's client
// and its process; without it the client is the window's id less the bits the server leaves
// to a client (X.org gives every client the same mask), and the process is unknown. A window
// that is gone has no owner: its id may already be another client's.
std::vector<ProprietarioX> proprietari(Connessione& x, const std::vector<xcb_window_t>& finestre);
ProprietarioX proprietarioDi(Connessione& x, xcb_window_t finestra);

// The same program: one client, or two clients of one process.
bool stessoProgramma(const ProprietarioX& a, const ProprietarioX& b);

}  // namespace controllo::x11
