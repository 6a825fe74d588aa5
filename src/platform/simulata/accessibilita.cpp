#include "platform/simulata/desktop.h"
#include "platform/simulata/scenario.h"

#include <algorithm>
#include <limits>

namespace controllo::simulata {

namespace {

// Application elements of processes without a tree are of this kind, numbered by their pid.
constexpr std::uint64_t specieApplicazione = 1;

Valore voce(const Valore& dizionario, const char* chiave) {
    return dizionario.is_object() ? dizionario.value(chiave, Valore()) : Valore();
}

// azioneSolleva brings the window in front of the other windows of its owner.
void sollevaNellaPila(ServerFinestre& server, std::uint32_t numero) {
    if (!server.elenco || !server.elenco->is_array()) return;
    auto& pila = server.elenco->get_ref<Valore::array_t&>();
    const auto finestra =
        std::find_if(pila.begin(), pila.end(), [&](const Valore& d) { return voce(d, chiaveNumero) == numero; });
    if (finestra == pila.end()) return;
    const Valore pid = voce(*finestra, chiavePid);
    const auto primo = std::find_if(pila.begin(), finestra, [&](const Valore& d) { return voce(d, chiavePid) == pid; });
    std::rotate(primo, finestra, finestra + 1);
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
    return ElementoAX{rifAX(specieApplicazione, static_cast<std::uint32_t>(pid))};
}

RispostaAX Desktop::attributoAX(ElementoAX e, const std::string& nome) {
    ++modello.ax.letture;
    if (!modello.accessibilita) return RispostaAX{ErroreAX::apiDisabilitata, {}};
    if (specieAX(e.rif) == specieApplicazione) return RispostaAX{ErroreAX::nonCompletato, {}};
    const auto* elemento = modello.ax.elemento(e);
    if (!elemento) return RispostaAX{ErroreAX::elementoNonValido, {}};
    const auto it = elemento->attributi.find(nome);
    if (it == elemento->attributi.end()) return RispostaAX{ErroreAX::attributoNonSupportato, {}};
    return RispostaAX{it->second.errore, it->second.errore == ErroreAX::nessuno ? it->second.valore : OggettoAX{}};
}

std::optional<std::int32_t> Desktop::pidAX(ElementoAX e) {
    ++modello.ax.letture;
    if (specieAX(e.rif) == specieApplicazione)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(numeroAX(e.rif)));
    const auto* elemento = modello.ax.elemento(e);
    return elemento ? elemento->pid : std::nullopt;
}

ErroreAX Desktop::azioneAX(ElementoAX e, const std::string& azione) {
    if (!modello.accessibilita) return ErroreAX::apiDisabilitata;
    const auto* elemento = modello.ax.elemento(e);
    if (!elemento) return ErroreAX::elementoNonValido;
    if (modello.registra) modello.ax.azioni.push_back(AzioneSimulata{e, azione});
    if (azione == azioneSolleva && elemento->finestra) sollevaNellaPila(modello.finestre, *elemento->finestra);
    return ErroreAX::nessuno;
}

namespace {

// Scenario members of an element and the attributes they stand for.
struct Membro {
    const char* nome;
    const char* attributo;
};
constexpr Membro membri[] = {{"titolo", attributoTitolo},         {"posizione", attributoPosizione},
                             {"dimensione", attributoDimensione}, {"sottoruolo", attributoSottoruolo},
                             {"genitore", attributoGenitore},     {"finestraFocalizzata", attributoFinestraFocalizzata},
                             {"finestre", attributoFinestre}};

using Nomi = std::map<std::string, ElementoAX>;

ElementoAX elementoDi(const Nomi& nomi, const Valore& nome, const std::string& dove) {
    if (!nome.is_string()) scenarioErrato(dove, "serve il nome di un elemento");
    const auto it = nomi.find(nome.get<std::string>());
    if (it == nomi.end()) scenarioErrato(dove, "nessun elemento si chiama \"" + nome.get<std::string>() + "\"");
    return it->second;
}

std::optional<ValoreGeometricoAX> geometria(const Valore& v, int tipo) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
    return ValoreGeometricoAX{tipo, v[0].get<double>(), v[1].get<double>()};
}

std::vector<ElementoAX> elementiDi(const Nomi& nomi, const Valore& v, const std::string& dove) {
    if (!v.is_array()) scenarioErrato(dove, "serve un elenco di nomi di elementi");
    std::vector<ElementoAX> elenco;
    for (std::size_t i = 0; i < v.size(); ++i)
        elenco.push_back(elementoDi(nomi, v[i], dove + "[" + std::to_string(i) + "]"));
    return elenco;
}

// The explicit forms: {"errore": n}, {"elemento": nome}, {"elementi": [...]}, {"punto": [x, y]},
// {"dimensione": [w, h]}.
AttributoSimulato formaEsplicita(const Nomi& nomi, const Valore& v, const std::string& dove) {
    if (v.size() == 1 && v.contains("errore") && v["errore"].is_number_integer())
        return AttributoSimulato{static_cast<ErroreAX>(interoNelRango(v["errore"], dove + ".errore",
                                                                      std::numeric_limits<std::int32_t>::min(),
                                                                      std::numeric_limits<std::int32_t>::max())),
                                 {}};
    if (v.size() == 1 && v.contains("elemento"))
        return AttributoSimulato{ErroreAX::nessuno, elementoDi(nomi, v["elemento"], dove)};
    if (v.size() == 1 && v.contains("elementi"))
        return AttributoSimulato{ErroreAX::nessuno, elementiDi(nomi, v["elementi"], dove)};
    if (v.size() == 1 && v.contains("punto"))
        if (const auto g = geometria(v["punto"], tipoPuntoAX)) return AttributoSimulato{ErroreAX::nessuno, *g};
    if (v.size() == 1 && v.contains("dimensione"))
        if (const auto g = geometria(v["dimensione"], tipoDimensioneAX))
            return AttributoSimulato{ErroreAX::nessuno, *g};
    scenarioErrato(dove, "valore di attributo non riconosciuto");
}

// A plain value reads as itself; each attribute also takes the short form natural to it.
AttributoSimulato attributoDa(const Nomi& nomi, const std::string& attributo, const Valore& v,
                              const std::string& dove) {
    if (v.is_null()) return AttributoSimulato{ErroreAX::nessuno, {}};
    if (v.is_object()) return formaEsplicita(nomi, v, dove);
    if (attributo == attributoPosizione || attributo == attributoDimensione)
        if (const auto g = geometria(v, attributo == attributoPosizione ? tipoPuntoAX : tipoDimensioneAX))
            return AttributoSimulato{ErroreAX::nessuno, *g};
    if ((attributo == attributoGenitore || attributo == attributoFinestraFocalizzata) && v.is_string())
        return AttributoSimulato{ErroreAX::nessuno, elementoDi(nomi, v, dove)};
    if (attributo == attributoFinestre && v.is_array())
        return AttributoSimulato{ErroreAX::nessuno, elementiDi(nomi, v, dove)};
    if (v.is_string()) return AttributoSimulato{ErroreAX::nessuno, v.get<std::string>()};
    if (v.is_number()) return AttributoSimulato{ErroreAX::nessuno, v.get<double>()};
    scenarioErrato(dove, "valore di attributo non riconosciuto");
}

void leggiAttributi(const Nomi& nomi, const Valore& voce, ElementoSimulato& e, const std::string& dove) {
    for (const auto& m : membri)
        if (const auto it = voce.find(m.nome); it != voce.end())
            e.attributi[m.attributo] = attributoDa(nomi, m.attributo, *it, dove + "." + m.nome);
    if (const auto altri = voce.find("attributi"); altri != voce.end()) {
        if (!altri->is_object()) scenarioErrato(dove + ".attributi", "serve un oggetto");
        for (const auto& [nome, valore] : altri->items())
            e.attributi[nome] = attributoDa(nomi, nome, valore, dove + ".attributi." + nome);
    }
}

std::optional<std::int32_t> pidDi(const Valore& voce, std::int32_t predefinito, const std::string& dove) {
    const auto it = voce.find("pid");
    if (it == voce.end()) return predefinito;
    return pidScenario(voce, "pid", dove);
}

struct VoceElemento {
    const Valore* voce;
    ElementoAX rif;
    std::string dove;
};

// Every element is named before any attribute is read, so references may point forward.
void registra(Accessibilita& ax, Nomi& nomi, std::vector<VoceElemento>& voci, const Valore& voce,
              std::optional<std::int32_t> pid, const std::string& dove) {
    if (!voce.is_object()) scenarioErrato(dove, "serve un oggetto");
    ElementoSimulato e;
    e.pid = pid;
    e.finestra = finestraScenario(voce, "finestra", dove);
    const ElementoAX rif = ax.aggiungi(std::move(e));
    if (auto nome = testoScenario(voce, "nome", dove); nome && !nomi.emplace(*nome, rif).second)
        scenarioErrato(dove + ".nome", "il nome \"" + *nome + "\" è già usato");
    voci.push_back(VoceElemento{&voce, rif, dove});
}

void registraProcesso(Accessibilita& ax, Nomi& nomi, std::vector<VoceElemento>& voci, const Valore& processo,
                      const std::string& dove) {
    if (!processo.is_object()) scenarioErrato(dove, "serve un oggetto");
    const auto pid = pidScenario(processo, "pid", dove);
    if (!pid) scenarioErrato(dove + ".pid", "manca");
    const std::int32_t p = *pid;
    registra(ax, nomi, voci, processo, p, dove);
    ax.applicazioni[p] = voci.back().rif.rif;
    const auto elementi = processo.find("elementi");
    if (elementi == processo.end()) return;
    if (!elementi->is_array()) scenarioErrato(dove + ".elementi", "serve un elenco");
    for (std::size_t i = 0; i < elementi->size(); ++i) {
        const std::string qui = dove + ".elementi[" + std::to_string(i) + "]";
        registra(ax, nomi, voci, (*elementi)[i], (*elementi)[i].is_object() ? pidDi((*elementi)[i], p, qui) : p, qui);
    }
}

}  // namespace

void leggiAccessibilita(const Valore& scenario, const LettoreScenario&, Accessibilita& ax) {
    const auto processi = scenario.find("processiAX");
    if (processi == scenario.end()) return;
    if (!processi->is_array()) scenarioErrato("processiAX", "serve un elenco");
    Nomi nomi;
    std::vector<VoceElemento> voci;
    for (std::size_t i = 0; i < processi->size(); ++i)
        registraProcesso(ax, nomi, voci, (*processi)[i], "processiAX[" + std::to_string(i) + "]");
    for (const auto& v : voci) leggiAttributi(nomi, *v.voce, ax.elementi[v.rif.rif - 1], v.dove);
}

}  // namespace controllo::simulata
