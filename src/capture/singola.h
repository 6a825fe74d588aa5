#pragma once

#include <cstdint>

#include "inventory/finestre.h"
#include "platform/piattaforma.h"

namespace controllo {

// One window alone at one pixel per point, with the window's proportions: through the
// capture service first on systems that have it, else through the window server.
Immagine catturaSingola(Piattaforma& piattaforma, const FinestraGrezza& finestra);

// Through the capture service; fails with an Errore or with the service's own error
// (ErroreNativo). Waits for the service's handlers, which may run on other threads.
Immagine catturaScreenCaptureKit(Piattaforma& piattaforma, std::uint32_t finestra, const Rettangolo& bounds);

// The picture unchanged when its proportion is within 3 % of the window's; "coordinate" otherwise.
const Immagine& immagineCoerente(const Immagine& immagine, const Rettangolo& bounds);

// The same, with the capture service's presence already known (a composition asks once).
Immagine catturaSingola(Piattaforma& piattaforma, const FinestraGrezza& finestra, bool screenCaptureKit);

}  // namespace controllo
