#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

#include <algorithm>
#include <iterator>

namespace controllo::simulata {

std::optional<Valore> Desktop::elencoFinestre() { return modello.finestre.elenco; }

namespace {

std::optional<double> lato(const Valore& bounds, const char* nome) {
    const auto it = bounds.find(nome);
    if (it == bounds.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

bool contienePunto(const Valore& finestra, Punto p) {
    const auto b = finestra.find(chiaveBounds);
    if (b == finestra.end() || !b->is_object()) return false;
    const auto x = lato(*b, latoX), y = lato(*b, latoY), l = lato(*b, latoLarghezza), a = lato(*b, latoAltezza);
    return x && y && l && a && p.x >= *x && p.y >= *y && p.x < *x + *l && p.y < *y + *a;
}

double livelloDi(const Valore& finestra) {
    const auto it = finestra.find(chiaveLivello);
    return it != finestra.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

// Bringing a program forward reorders the list whatever the layers, so a higher layer (menus,
// notifications) stays in front as the window server keeps it; within a layer the list's order.
std::optional<FinestraSotto> Desktop::finestraSotto(Punto punto) {
    const auto& elenco = modello.finestre.elenco;
    if (!elenco || !elenco->is_array()) return std::nullopt;
    const Valore* davanti = nullptr;
    for (const auto& f : *elenco)
        if (f.is_object() && contienePunto(f, punto) && (!davanti || livelloDi(f) > livelloDi(*davanti))) davanti = &f;
    if (!davanti) return FinestraSotto{};
    const auto numero = davanti->value(chiaveNumero, Valore());
    const auto pid = davanti->value(chiavePid, Valore());
    return FinestraSotto{numero.is_number() ? numero.get<std::uint32_t>() : 0,
                         pid.is_number() ? pid.get<std::int32_t>() : -1};
}

void portaDavanti(ServerFinestre& server, std::int32_t pid) {
    if (!server.elenco || !server.elenco->is_array()) return;
    const auto delProgramma = [pid](const Valore& d) {
        const auto it = d.is_object() ? d.find(chiavePid) : d.end();
        return it != d.end() && it->is_number() && it->get<double>() == pid;
    };
    auto& pila = server.elenco->get_ref<Valore::array_t&>();
    std::stable_partition(pila.begin(), pila.end(), delProgramma);
}

namespace {

// Each member a window dictionary can be given by; the value goes in unchanged.
struct Voce {
    const char* membro;
    const char* chiave;
};
constexpr Voce voci[] = {{"numero", chiaveNumero},   {"pid", chiavePid},   {"titolo", chiaveTitolo},
                         {"livello", chiaveLivello}, {"alfa", chiaveAlfa}, {"proprietario", chiaveProprietario}};

Valore boundsDa(const Valore& bounds) {
    if (!bounds.is_object()) return bounds;
    constexpr Voce lati[] = {{"x", latoX}, {"y", latoY}, {"larghezza", latoLarghezza}, {"altezza", latoAltezza}};
    Valore d = Valore::object();
    for (const auto& elemento : bounds.items()) {
        const std::string& membro = elemento.key();
        const auto lato =
            std::find_if(std::begin(lati), std::end(lati), [&](const Voce& v) { return membro == v.membro; });
        d[lato == std::end(lati) ? membro : std::string(lato->chiave)] = elemento.value();
    }
    return d;
}

// The localized name of the program with that pid, as the window server names owners.
Valore nomeDelProprietario(const Valore& scenario, const Valore& pid) {
    const auto programmi = scenario.find("programmi");
    if (programmi == scenario.end() || !programmi->is_array()) return nullptr;
    for (const auto& p : *programmi)
        if (p.is_object() && p.value("pid", Valore()) == pid && p.contains("nome")) return p["nome"];
    return nullptr;
}

Valore predefiniti(const Valore& scenario, const Valore& voce) {
    Valore d{{chiaveLivello, 0}, {chiaveAlfa, 1}};
    if (auto nome = nomeDelProprietario(scenario, voce.value("pid", Valore())); !nome.is_null())
        d[chiaveProprietario] = std::move(nome);
    return d;
}

// Members left out take the server's usual values; null leaves the entry out altogether.
Valore dizionarioDa(const Valore& scenario, const Valore& voce, const std::string& dove) {
    if (!voce.is_object()) scenarioErrato(dove, "serve un oggetto");
    Valore d = predefiniti(scenario, voce);
    for (const auto& v : voci)
        if (const auto it = voce.find(v.membro); it != voce.end()) d[v.chiave] = *it;
    if (const auto it = voce.find("bounds"); it != voce.end()) d[chiaveBounds] = boundsDa(*it);
    for (const auto& [membro, valore] : voce.items())
        if (membro.rfind("kCGWindow", 0) == 0) d[membro] = valore;
    for (auto it = d.begin(); it != d.end();) it = it->is_null() ? d.erase(it) : std::next(it);
    return d;
}

}  // namespace

void leggiServerFinestre(const Valore& scenario, const LettoreScenario&, ServerFinestre& server) {
    if (booleanoScenario(scenario, "finestreAssenti", "scenario").value_or(false)) server.elenco.reset();
    const auto it = scenario.find("finestre");
    if (it == scenario.end()) return;
    if (!it->is_array()) scenarioErrato("finestre", "serve un elenco");
    if (!server.elenco) return;
    for (std::size_t i = 0; i < it->size(); ++i)
        server.elenco->push_back(dizionarioDa(scenario, (*it)[i], "finestre[" + std::to_string(i) + "]"));
}

}  // namespace controllo::simulata
