#include "inventory/identita.h"

#include <vector>

#include "base/bundle.h"
#include "base/oggetti.h"
#include "inventory/percorsi.h"
#include "inventory/unicode.h"

namespace controllo {

namespace {

std::string chiaveEseguibile(Contesto& contesto, const std::string& percorso) {
    return contesto.piattaforma.prefissoChiave() + "exec:" + percorso;
}

std::optional<SchedaProgramma> formaBundle(Contesto& contesto, const Applicazione& app) {
    const auto esterno = bundleEsterno(app.bundle ? app.bundle : app.eseguibile);
    if (!esterno) return std::nullopt;
    const auto bundle = apriBundle(*esterno);
    if (!bundle || !bundle->identificatore) return std::nullopt;
    std::string nome = app.nomeLocalizzato ? *app.nomeLocalizzato
                       : bundle->nome      ? *bundle->nome
                                           : senzaEstensione(ultimoComponente(*esterno));
    return SchedaProgramma{contesto.piattaforma.prefissoChiave() + *bundle->identificatore, std::move(nome), *esterno};
}

}  // namespace

// Listings build one of these per window.
Valore comeValore(const SchedaProgramma& scheda) {
    Valore v(Valore::value_t::object);
    membroInCoda(v, "avvio", scheda.avvio);
    membroInCoda(v, "chiave", scheda.chiave);
    membroInCoda(v, "nome", scheda.nome);
    return v;
}

std::optional<SchedaProgramma> identita(Contesto& contesto, std::int32_t pid) {
    const auto app = contesto.piattaforma.applicazione(pid);
    if (!app) return std::nullopt;
    if (auto scheda = formaBundle(contesto, *app)) return scheda;
    if (!app->eseguibile) return std::nullopt;
    const std::string percorso = percorsoFile(*app->eseguibile);
    return SchedaProgramma{chiaveEseguibile(contesto, percorso),
                           app->nomeLocalizzato ? *app->nomeLocalizzato : ultimoComponente(percorso), percorso};
}

std::optional<SchedaProgramma> programma(Contesto& contesto, const std::string& chiave) {
    std::vector<SchedaProgramma> schede;
    for (const auto& app : contesto.piattaforma.applicazioni())
        if (auto scheda = identita(contesto, app.pid)) schede.push_back(std::move(*scheda));
    for (auto& scheda : schede)
        if (stessaChiave(contesto.piattaforma, scheda.chiave, chiave)) return std::move(scheda);
    return std::nullopt;
}

SchedaProgramma identificaAvvio(Contesto& contesto, const std::string& percorso) {
    const std::string file = percorsoFile(percorso);
    if (const auto bundle = apriBundle(file); bundle && bundle->identificatore)
        return SchedaProgramma{contesto.piattaforma.prefissoChiave() + *bundle->identificatore,
                               bundle->nome ? *bundle->nome : senzaEstensione(ultimoComponente(file)), file};
    if (auto avviato = contesto.piattaforma.programmaAvviato(file))
        return SchedaProgramma{chiaveEseguibile(contesto, avviato->eseguibile),
                               avviato->nome ? std::move(*avviato->nome) : ultimoComponente(file), file};
    return SchedaProgramma{chiaveEseguibile(contesto, file), ultimoComponente(file), file};
}

}  // namespace controllo
