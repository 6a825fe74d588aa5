#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "base/errore.h"
#include "finestre_supporto.h"
#include "platform/simulata/scenario.h"

namespace controllo::prova {
namespace {

simulata::Modello carica(const char* json) { return simulata::modelloDaScenario(Valore::parse(json), {"."}); }

std::string erroreDi(const char* json) {
    try {
        carica(json);
    } catch (const ErroreNativo& e) {
        return e.what();
    }
    return "";
}

TEST(ScenarioFinestre, DizionariComeScritti) {
    const auto m = carica(R"({
        "programmi": [{"pid": 7, "eseguibile": "/bin/x", "nome": "Ics"}],
        "finestre": [
          {"numero": 1, "pid": 7, "titolo": "A", "bounds": {"x": 1, "y": 2, "larghezza": 3, "altezza": 4}},
          {"numero": "2", "pid": 8, "livello": " 0", "alfa": null, "titolo": 5, "bounds": "nessuno",
           "kCGWindowSharingState": 1},
          {"numero": 3, "pid": 7, "livello": null, "proprietario": null, "alfa": 0, "bounds": {"x": 0, "Width": "1"}}
        ]})");
    ASSERT_TRUE(m.finestre.elenco);
    EXPECT_EQ(*m.finestre.elenco, Valore::parse(R"([
        {"kCGWindowNumber": 1, "kCGWindowOwnerPID": 7, "kCGWindowName": "A", "kCGWindowLayer": 0,
         "kCGWindowAlpha": 1, "kCGWindowOwnerName": "Ics",
         "kCGWindowBounds": {"X": 1, "Y": 2, "Width": 3, "Height": 4}},
        {"kCGWindowNumber": "2", "kCGWindowOwnerPID": 8, "kCGWindowName": 5, "kCGWindowLayer": " 0",
         "kCGWindowBounds": "nessuno", "kCGWindowSharingState": 1},
        {"kCGWindowNumber": 3, "kCGWindowOwnerPID": 7, "kCGWindowAlpha": 0,
         "kCGWindowBounds": {"X": 0, "Width": "1"}}])"));
}

TEST(ScenarioFinestre, ServerMutoEVociErrate) {
    EXPECT_FALSE(carica(R"({"finestreAssenti": true, "finestre": [{"numero": 1}]})").finestre.elenco);
    EXPECT_EQ(erroreDi(R"({"finestre": [3]})"), "Lo scenario non è valido: finestre[0]: serve un oggetto.");
    EXPECT_EQ(erroreDi(R"({"finestre": {}})"), "Lo scenario non è valido: finestre: serve un elenco.");
}

TEST(ScenarioAccessibilita, AlberoEAttributi) {
    simulata::Desktop d(carica(R"({
        "processiAX": [
          {"pid": 7, "nome": "app", "finestraFocalizzata": "b", "finestre": ["a", "b"],
           "elementi": [
             {"nome": "a", "titolo": "Uno", "posizione": [1, 2], "dimensione": [3, 4], "genitore": "app",
              "finestra": 11, "sottoruolo": {"errore": -25204}},
             {"nome": "b", "pid": null, "genitore": "c", "titolo": null,
              "attributi": {"AXRole": "AXWindow", "AXSize": {"punto": [5, 6]}, "AXChildren": {"elementi": ["a"]}}}
           ]},
          {"pid": 8, "elementi": [{"nome": "c", "titolo": 9}]}
        ]})"));
    const ElementoAX app = d.applicazioneAX(7);
    const auto finestre = d.attributoAX(app, "AXWindows");
    ASSERT_TRUE(std::holds_alternative<std::vector<ElementoAX>>(finestre.valore));
    const auto ab = std::get<std::vector<ElementoAX>>(finestre.valore);
    ASSERT_EQ(ab.size(), 2u);
    const ElementoAX a = ab[0], b = ab[1];
    EXPECT_EQ(std::get<ElementoAX>(d.attributoAX(app, "AXFocusedWindow").valore), b);
    EXPECT_EQ(d.pidAX(app), 7);
    EXPECT_EQ(d.pidAX(a), 7);
    EXPECT_EQ(d.pidAX(b), std::nullopt);
    EXPECT_EQ(std::get<std::string>(d.attributoAX(a, "AXTitle").valore), "Uno");
    const auto pos = std::get<ValoreGeometricoAX>(d.attributoAX(a, "AXPosition").valore);
    EXPECT_EQ(pos.tipo, tipoPuntoAX);
    EXPECT_EQ(pos.b, 2);
    EXPECT_EQ(std::get<ValoreGeometricoAX>(d.attributoAX(a, "AXSize").valore).tipo, tipoDimensioneAX);
    EXPECT_EQ(std::get<ElementoAX>(d.attributoAX(a, "AXParent").valore), app);
    EXPECT_EQ(d.attributoAX(a, "AXSubrole").errore, ErroreAX::nonCompletato);
    EXPECT_EQ(d.attributoAX(a, "AXRole").errore, ErroreAX::attributoNonSupportato);
    const auto nulla = d.attributoAX(b, "AXTitle");
    EXPECT_EQ(nulla.errore, ErroreAX::nessuno);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(nulla.valore));
    EXPECT_EQ(std::get<std::string>(d.attributoAX(b, "AXRole").valore), "AXWindow");
    EXPECT_EQ(std::get<ValoreGeometricoAX>(d.attributoAX(b, "AXSize").valore).tipo, tipoPuntoAX);
    EXPECT_EQ(std::get<std::vector<ElementoAX>>(d.attributoAX(b, "AXChildren").valore), std::vector<ElementoAX>{a});
    const ElementoAX c = std::get<ElementoAX>(d.attributoAX(b, "AXParent").valore);
    EXPECT_EQ(d.pidAX(c), 8);
    EXPECT_EQ(std::get<double>(d.attributoAX(c, "AXTitle").valore), 9.0);
    EXPECT_EQ(d.attributoAX(d.applicazioneAX(9), "AXWindows").errore, ErroreAX::nonCompletato);
    EXPECT_EQ(d.pidAX(d.applicazioneAX(9)), 9);
    d.modello.accessibilita = false;
    EXPECT_EQ(d.attributoAX(a, "AXTitle").errore, ErroreAX::apiDisabilitata);
}

TEST(ScenarioAccessibilita, NomiErrati) {
    EXPECT_EQ(erroreDi(R"({"processiAX": [{"pid": 1, "finestre": ["x"]}]})"),
              "Lo scenario non è valido: processiAX[0].finestre[0]: nessun elemento si chiama \"x\".");
    EXPECT_EQ(erroreDi(R"({"processiAX": [{"pid": 1, "nome": "x", "elementi": [{"nome": "x"}]}]})"),
              "Lo scenario non è valido: processiAX[0].elementi[0].nome: il nome \"x\" è già usato.");
    EXPECT_EQ(erroreDi(R"({"processiAX": [{"nome": "x"}]})"), "Lo scenario non è valido: processiAX[0].pid: manca.");
    EXPECT_EQ(erroreDi(R"({"processiAX": [{"pid": 1, "elementi": [{"titolo": [1]}]}]})"),
              "Lo scenario non è valido: processiAX[0].elementi[0].titolo: valore di attributo non riconosciuto.");
}

std::vector<int> pila(const simulata::Desktop& d) {
    std::vector<int> n;
    for (const auto& f : *d.modello.finestre.elenco) n.push_back(f["kCGWindowNumber"].get<int>());
    return n;
}

TEST(ScenarioFinestre, LaPilaCambia) {
    simulata::Desktop d(carica(R"({
        "programmi": [{"pid": 7, "eseguibile": "/bin/a"}, {"pid": 8, "eseguibile": "/bin/b"}],
        "finestre": [{"numero": 1, "pid": 8}, {"numero": 2, "pid": 7}, {"numero": 3, "pid": 8}, {"numero": 4, "pid": 7}],
        "processiAX": [{"pid": 7, "elementi": [{"nome": "quarta", "finestra": 4}, {"nome": "nessuna"}]}]})"));
    const ElementoAX quarta{d.modello.ax.applicazioni[7] + 1};
    EXPECT_EQ(d.azioneAX(quarta, "AXRaise"), ErroreAX::nessuno);
    EXPECT_EQ(pila(d), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(d.azioneAX(ElementoAX{quarta.rif + 1}, "AXRaise"), ErroreAX::nessuno);
    EXPECT_EQ(pila(d), (std::vector<int>{1, 4, 2, 3}));
    d.attivaApplicazione(7);
    EXPECT_EQ(pila(d), (std::vector<int>{4, 2, 1, 3}));
    d.modello.accessibilita = false;
    EXPECT_EQ(d.azioneAX(quarta, "AXRaise"), ErroreAX::apiDisabilitata);
}

// The built helper over the example desktop: a document with a sheet, a terminal with a menu.
std::vector<Valore> sessione(const std::vector<std::string>& righe) {
    CartellaTemporanea cartella;
    std::string testo;
    for (const auto& r : righe) testo += r + "\n";
    const std::string ingresso = cartella.file("richieste", testo);
    const std::string comando = std::string("cd '") + CONTROLLO_RADICE + "' && '" + CONTROLLO_ESEGUIBILE +
                                "' --simulazione examples/scrivania.json --genitore 400 < '" + ingresso + "'";
    std::FILE* uscita = ::popen(comando.c_str(), "r");
    std::vector<Valore> risposte;
    char riga[65536];
    while (uscita && std::fgets(riga, sizeof riga, uscita)) risposte.push_back(Valore::parse(riga));
    if (uscita) ::pclose(uscita);
    return risposte;
}

TEST(Esempio, FinestrePosizioneAttiva) {
    const std::string editor = R"("programma":"mac:org.esempio.Editor","consentiti":["mac:org.esempio.Editor"])";
    const std::string terminale =
        R"("programma":"mac:exec:/usr/local/bin/terminale","consentiti":["mac:exec:/usr/local/bin/terminale"])";
    const auto r = sessione({R"({"richiesta":"1","comando":"finestre"})",
                             R"({"richiesta":"2","comando":"posizione",)" + editor + "}",
                             R"({"richiesta":"3","comando":"posizione",)" + terminale + "}",
                             R"({"richiesta":"4","comando":"attiva",)" + terminale + R"(,"finestra":21})",
                             R"({"richiesta":"5","comando":"finestre","includiProva":true})"});
    ASSERT_EQ(r.size(), 5u);
    std::vector<std::string> elencate;
    for (const auto& f : r[0]["finestre"])
        elencate.push_back(f["id"].get<std::string>() + " " + f["ruolo"].get<std::string>());
    EXPECT_EQ(elencate, (std::vector<std::string>{"12 foglio", "11 finestra", "21 finestra"}));
    EXPECT_EQ(r[1]["finestra"]["id"], "12");
    EXPECT_EQ(r[1]["finestra"]["ruolo"], "foglio");
    EXPECT_EQ(r[1]["finestra"]["larghezza"], 800.0);
    EXPECT_EQ(r[2]["finestra"]["id"], "31");
    EXPECT_EQ(r[2]["finestra"]["ruolo"], "menu");
    EXPECT_EQ(r[2]["finestra"]["altezza"], 450.0);
    EXPECT_EQ(r[3], (Valore{{"id", "4"}, {"ok", true}}));
    EXPECT_EQ(r[4]["finestre"][0]["id"], "21");
    EXPECT_EQ(r[4]["finestre"].back()["titolo"], "Tamrin · prova del controllo");
}

}  // namespace
}  // namespace controllo::prova
