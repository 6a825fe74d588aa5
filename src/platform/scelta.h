#pragma once

// Start-up's choice of one backend, and why it fell on that one.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo {

// The backend the command line and the environment call for: the simulated desktop of
// --simulazione; the one --piattaforma names (x11, wayland, nessuna); else the session's own
// desktop, Wayland first where WAYLAND_DISPLAY names a compositor, then the X display; else
// none. Every real backend comes under `RipiegoSenzaDisplay`. A scenario that cannot be
// loaded, or a --piattaforma that names no backend, leaves the process answering every
// request with the reason.
struct PiattaformaScelta {
    std::unique_ptr<Piattaforma> piattaforma;
    std::optional<std::string> errore;
    std::string nome;    // "simulata", "wayland", "x11" or "nessuna"
    std::string motivo;  // why, in a sentence
};

PiattaformaScelta scegliPiattaforma(const std::vector<std::string>& argomenti);

// The reply of the "piattaforma" command: which backend answers and why.
Valore descrizioneScelta(const PiattaformaScelta& scelta);

}  // namespace controllo
