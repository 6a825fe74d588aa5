#include "inventory/programmi.h"

#include <set>

#include "inventory/identita.h"

namespace controllo {

Valore elencoProgrammi(Contesto& contesto) {
    auto& piattaforma = contesto.piattaforma;
    const auto frontale = piattaforma.frontale();
    std::set<std::string> elencate;
    Valore voci = Valore::array();
    for (const auto& app : piattaforma.applicazioni()) {
        if (app.politica != politicaRegolare || app.pid == contesto.genitore) continue;
        const auto scheda = identita(contesto, app.pid);
        if (!scheda || !elencate.insert(scheda->chiave).second) continue;
        Valore voce = comeValore(*scheda);
        voce["aperto"] = true;
        voce["attivo"] = frontale && *frontale == app.pid;
        voci.push_back(std::move(voce));
    }
    return voci;
}

}  // namespace controllo
