#include "capture/cattura.h"

#include "activation/gruppo.h"
#include "base/errore.h"
#include "base/lettori.h"
#include "capture/banco.h"
#include "capture/base64.h"
#include "capture/composita.h"
#include "capture/jpeg.h"
#include "inventory/descrizioni.h"

namespace controllo {

namespace {

std::optional<Punto> segnoDa(const Valore& richiesta) {
    const auto x = numero(richiesta, "segnoX");
    if (!x) return std::nullopt;
    const auto y = numero(richiesta, "segnoY");
    if (!y) return std::nullopt;
    return Punto{*x, *y};
}

BancoCattura& banco(Contesto& contesto) {
    if (!contesto.bancoCattura) contesto.bancoCattura = std::make_shared<BancoCattura>();
    return *contesto.bancoCattura;
}

}  // namespace

Valore cattura(MemoIdentita& memo, const Valore& richiesta, const Target& target) {
    Piattaforma& piattaforma = memo.contesto().piattaforma;
    if (!piattaforma.schermoConcesso()) throw Errore{"schermo", piattaforma.messaggioSchermo()};
    const GruppoFinestre g = gruppo(memo, target);
    // Described before the picture is taken, while what the platform answered for the group
    // is still fresh: after the encoding it would be asked again.
    Valore finestra = descrivi(memo, g.attiva, target.chiave, g.area);
    Valore finestre = Valore::array();
    for (const auto& f : g.tutte) finestre.push_back(descrivi(memo, f, target.chiave));
    BancoCattura& b = banco(memo.contesto());
    const Jpeg foto = jpeg(composita(piattaforma, g.elementi, g.area, b), segnoDa(richiesta), b);
    Valore programma = finestra["programma"];
    Valore risposta{{"mime", "image/jpeg"},
                    {"larghezza", foto.larghezza},
                    {"altezza", foto.altezza},
                    {"programma", std::move(programma)},
                    {"finestra", std::move(finestra)},
                    {"finestre", std::move(finestre)}};
    risposta["immagine"] = base64(foto.dati);
    return risposta;
}

}  // namespace controllo
