#include "capture/cattura.h"

#include "activation/gruppo.h"
#include "base/errore.h"
#include "base/lettori.h"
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

}  // namespace

Valore cattura(MemoIdentita& memo, const Valore& richiesta, const Target& target) {
    Piattaforma& piattaforma = memo.contesto().piattaforma;
    if (!piattaforma.schermoConcesso()) throw Errore{"schermo", piattaforma.messaggioSchermo()};
    const GruppoFinestre g = gruppo(memo, target);
    Jpeg foto = jpeg(composita(piattaforma, g.elementi, g.area), segnoDa(richiesta));
    Valore finestra = descrivi(memo, g.attiva, target.chiave, g.area);
    Valore finestre = Valore::array();
    for (const auto& f : g.tutte) finestre.push_back(descrivi(memo, f, target.chiave));
    Valore programma = finestra["programma"];
    return Valore{{"immagine", base64(foto.dati)},  {"mime", "image/jpeg"},
                  {"larghezza", foto.larghezza},    {"altezza", foto.altezza},
                  {"programma", std::move(programma)}, {"finestra", std::move(finestra)},
                  {"finestre", std::move(finestre)}};
}

}  // namespace controllo
