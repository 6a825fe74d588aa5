#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

namespace controllo::simulata {

namespace {

// Application elements of processes without a tree carry their pid above this mark.
constexpr std::uint64_t segnoApplicazione = std::uint64_t{1} << 40;

// "AXRaise" brings the window in front of the other windows of its owner.
void sollevaNellaPila(ServerFinestre& server, std::uint32_t numero) {
    if (!server.elenco || !server.elenco->is_array()) return;
    auto& pila = *server.elenco;
    const auto numeroDi = [](const Valore& d) { return d.is_object() ? d.value("kCGWindowNumber", Valore()) : Valore(); };
    const auto pidDi = [](const Valore& d) { return d.is_object() ? d.value("kCGWindowOwnerPID", Valore()) : Valore(); };
    std::size_t i = 0;
    while (i < pila.size() && !(numeroDi(pila[i]).is_number() && numeroDi(pila[i]).get<double>() == numero)) ++i;
    if (i == pila.size()) return;
    const Valore pid = pidDi(pila[i]);
    std::size_t primo = 0;
    while (primo < i && pidDi(pila[primo]) != pid) ++primo;
    Valore finestra = pila[i];
    pila.erase(pila.begin() + static_cast<std::ptrdiff_t>(i));
    pila.insert(pila.begin() + static_cast<std::ptrdiff_t>(primo), std::move(finestra));
}

}  // namespace

ElementoAX Accessibilita::aggiungi(ElementoSimulato e) {
    elementi.push_back(std::move(e));
    return ElementoAX{elementi.size()};
}

const ElementoSimulato* Accessibilita::elemento(ElementoAX e) const {
    if (e.rif == 0 || e.rif > elementi.size()) return nullptr;
    return &elementi[e.rif - 1];
}

ElementoAX Desktop::applicazioneAX(std::int32_t pid) {
    const auto it = modello.ax.applicazioni.find(pid);
    if (it != modello.ax.applicazioni.end()) return ElementoAX{it->second};
    return ElementoAX{segnoApplicazione | static_cast<std::uint32_t>(pid)};
}

RispostaAX Desktop::attributoAX(ElementoAX e, const std::string& nome) {
    if (!modello.accessibilita) return RispostaAX{erroreAXDisabilitato, {}};
    if (e.rif & segnoApplicazione) return RispostaAX{erroreAXNonCompletato, {}};
    const auto* elemento = modello.ax.elemento(e);
    if (!elemento) return RispostaAX{erroreAXNonValido, {}};
    const auto it = elemento->attributi.find(nome);
    if (it == elemento->attributi.end()) return RispostaAX{erroreAXNonSupportato, {}};
    return RispostaAX{it->second.errore, it->second.errore == 0 ? it->second.valore : OggettoAX{}};
}

std::optional<std::int32_t> Desktop::pidAX(ElementoAX e) {
    if (e.rif & segnoApplicazione) return static_cast<std::int32_t>(static_cast<std::uint32_t>(e.rif));
    const auto* elemento = modello.ax.elemento(e);
    return elemento ? elemento->pid : std::nullopt;
}

int Desktop::azioneAX(ElementoAX e, const std::string& azione) {
    if (!modello.accessibilita) return erroreAXDisabilitato;
    const auto* elemento = modello.ax.elemento(e);
    if (!elemento) return erroreAXNonValido;
    modello.ax.azioni.push_back(AzioneSimulata{e, azione});
    if (azione == "AXRaise" && elemento->finestra) sollevaNellaPila(modello.finestre, *elemento->finestra);
    return 0;
}

void leggiAccessibilita(const Valore&, const LettoreScenario&, Accessibilita&) {}

}  // namespace controllo::simulata
