#include "capture/singola.h"

#include <cmath>
#include <memory>
#include <semaphore>

#include "base/errore.h"
#include "base/geometria.h"
#include "capture/tela.h"

namespace controllo {

namespace {

// What the handlers of one capture hand over; shared with them, so it outlives a
// handler that is still returning from its signal. Failures cross as plain values and
// become exceptions on the caller's thread: an exception object made on the handler's
// thread would be freed on whichever thread drops it last, through a count the standard
// library keeps where the thread checker cannot see it.
struct Consegna {
    std::counting_semaphore<> segnale{0};
    std::optional<Immagine> immagine;
    std::optional<std::string> erroreServizio;
    bool chiusa = false;
};

void chiediImmagine(Piattaforma& piattaforma, const std::shared_ptr<Consegna>& consegna, std::uint32_t finestra,
                    const Rettangolo& bounds) {
    const ConfigurazioneCattura configurazione{latoPixel(larghezza(bounds)), latoPixel(altezza(bounds)), false};
    piattaforma.catturaFinestra(finestra, configurazione,
                                [consegna](std::optional<Immagine> immagine, std::optional<std::string> errore) {
                                    consegna->immagine = std::move(immagine);
                                    consegna->erroreServizio = std::move(errore);
                                    consegna->segnale.release();
                                });
}

bool elencata(const std::optional<ContenutoCondivisibile>& contenuto, std::uint32_t finestra) {
    if (!contenuto) return false;
    for (const auto numero : contenuto->finestre)
        if (numero == finestra) return true;
    return false;
}

[[noreturn]] void proporzioniErrate() {
    throw Errore{"coordinate", "La schermata non ha le proporzioni della finestra: non la uso per calcolare i clic."};
}

}  // namespace

Immagine catturaScreenCaptureKit(Piattaforma& piattaforma, std::uint32_t finestra, const Rettangolo& bounds) {
    auto consegna = std::make_shared<Consegna>();
    piattaforma.contenutoCondivisibile(
        [&piattaforma, consegna, finestra, bounds](std::optional<ContenutoCondivisibile> contenuto,
                                                   std::optional<std::string> errore) {
            if (errore || !elencata(contenuto, finestra)) {
                consegna->erroreServizio = std::move(errore);
                consegna->chiusa = !consegna->erroreServizio;
                consegna->segnale.release();
                return;
            }
            chiediImmagine(piattaforma, consegna, finestra, bounds);
        });
    consegna->segnale.acquire();
    if (consegna->immagine) return std::move(*consegna->immagine);
    if (consegna->erroreServizio) throw ErroreNativo(*consegna->erroreServizio);
    if (consegna->chiusa) throw Errore{"finestra_chiusa", "La finestra scelta non è più disponibile per la cattura."};
    throw Errore{"schermo", "ScreenCaptureKit non ha restituito la schermata."};
}

// Cross-multiplied, so that a picture exactly 3 % off passes however the ratios round.
const Immagine& immagineCoerente(const Immagine& immagine, const Rettangolo& bounds) {
    const double bw = larghezza(bounds);
    const double bh = altezza(bounds);
    const double w = immagine.larghezza;
    const double h = immagine.altezza;
    if (!(bw > 0 && bh > 0 && w > 0 && h > 0)) proporzioniErrate();
    if (!(std::abs(w * bh - bw * h) * 100 <= 3 * bw * h)) proporzioniErrate();
    return immagine;
}

Immagine catturaSingola(Piattaforma& piattaforma, const FinestraGrezza& finestra, bool screenCaptureKit) {
    if (screenCaptureKit) {
        std::optional<Immagine> immagine;
        try {
            immagine = catturaScreenCaptureKit(piattaforma, finestra.id, finestra.bounds);
        } catch (...) {
        }
        if (immagine) return immagineCoerente(*immagine, finestra.bounds);
    }
    auto immagine = piattaforma.immagineFinestra(finestra.id);
    if (!immagine)
        throw Errore{
            "schermo",
            "Non riesco a fotografare una finestra del programma: controlla il permesso Registrazione schermo."};
    return immagineCoerente(*immagine, finestra.bounds);
}

Immagine catturaSingola(Piattaforma& piattaforma, const FinestraGrezza& finestra) {
    return catturaSingola(piattaforma, finestra, piattaforma.versioneAlmeno(14, 0, 0));
}

}  // namespace controllo
