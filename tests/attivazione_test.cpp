#include <gtest/gtest.h>

#include "activation/attivazione.h"
#include "base/errore.h"
#include "finestre_supporto.h"

namespace controllo::prova {
namespace {

constexpr Rettangolo r{0, 0, 400, 300};
const std::string pannelli = "com.apple.appkit.xpc.openAndSavePanelService";

std::optional<Errore> esito(Scena& scena, const Target& t) {
    try {
        attiva(Richiesta(scena.contesto), t);
    } catch (const Errore& e) {
        return e;
    }
    return std::nullopt;
}

// Program 10 with windows 1 and 2; program 20 owns window 7; 30 is the panel service.
struct Attivazione : testing::Test {
    Scrivania s;
    std::string chiave = s.programma(10);
    Attivazione() {
        s.programma(20);
        s.finestra(1, 10, r, "Primo");
        s.finestra(2, 10, r, "Caffè");
        s.finestra(7, 20, r, "Caffè");
    }
    std::vector<std::uint32_t> pila(Scena& scena) {
        std::vector<std::uint32_t> n;
        for (const auto& d : *scena.modello().finestre.elenco) n.push_back(d["kCGWindowNumber"].get<std::uint32_t>());
        return n;
    }
    std::vector<std::uint64_t> sollevati(Scena& scena) {
        std::vector<std::uint64_t> e;
        for (const auto& a : scena.modello().ax.azioni)
            if (a.azione == "AXRaise") e.push_back(a.elemento.rif);
        return e;
    }
};

TEST_F(Attivazione, SenzaPermessoNonCercaNulla) {
    s.modello.accessibilita = false;
    Scena scena(s.modello);
    const auto e = esito(scena, Target{chiaveDi("/bin/nessuno"), std::nullopt, ""});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->codice, "accessibilita");
    EXPECT_EQ(e->messaggio,
              "Su macOS serve il permesso Accessibilità per Tamrin. Aprilo dalle impostazioni del controllo sul PC.");
    EXPECT_TRUE(scena.modello().attivazioni.empty());
    EXPECT_TRUE(scena.modello().pause.empty());
}

TEST_F(Attivazione, ProgrammaNonApertoSenzaPausa) {
    Scena scena(s.modello);
    const auto e = esito(scena, Target{chiaveDi("/bin/nessuno"), std::nullopt, ""});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->codice, "finestra_chiusa");
    EXPECT_EQ(e->messaggio, "Il programma scelto non è più aperto.");
    EXPECT_TRUE(scena.modello().pause.empty());
    EXPECT_TRUE(scena.modello().attivazioni.empty());
}

TEST_F(Attivazione, PausaSulTempoVirtualeEFuoco) {
    s.modello.programmi.insert(s.modello.programmi.begin(), programmaSimulato(11, "/bin/p10"));
    s.modello.frontale = 20;
    Scena scena(s.modello);
    const auto prima = scena.modello().orologio;
    EXPECT_FALSE(esito(scena, Target{chiave, std::nullopt, ""}));
    EXPECT_EQ(scena.modello().pause, std::vector<std::int64_t>{180000});
    EXPECT_EQ(scena.modello().orologio - prima, 180000);
    EXPECT_EQ(scena.modello().attivazioni, std::vector<std::int32_t>{11});
    EXPECT_TRUE(sollevati(scena).empty());
}

TEST_F(Attivazione, SollevaPerTitoloEquivalente) {
    s.finestraAX(10, r, "Primo", {}, 1);
    const auto giusta = s.finestraAX(10, r, "Caffe\u0300", {}, 2);
    Scena scena(s.modello);
    EXPECT_FALSE(esito(scena, Target{chiave, 2, ""}));
    EXPECT_EQ(sollevati(scena), std::vector<std::uint64_t>{giusta.rif});
    EXPECT_EQ(pila(scena), (std::vector<std::uint32_t>{2, 1, 7}));
    EXPECT_EQ(scena.modello().pause, std::vector<std::int64_t>{180000});
}

TEST_F(Attivazione, TitoloVuotoSollevaIlPrimoSenzaTitolo) {
    s.modello.finestre.elenco->push_back(dizionario(3, 10, r, nullptr));
    s.finestraAX(10, r, "Primo");
    const auto senza = s.finestraAX(10, r);
    s.finestraAX(10, r, "");
    Scena scena(s.modello);
    EXPECT_FALSE(esito(scena, Target{chiave, 3, ""}));
    EXPECT_EQ(sollevati(scena), std::vector<std::uint64_t>{senza.rif});
}

TEST_F(Attivazione, NienteDaSollevare) {
    s.finestraAX(10, r, "Caffè");
    s.finestraAX(20, r, "Caffè");
    for (const std::uint32_t numero : {99u, 7u}) {
        Scena scena(s.modello);
        EXPECT_FALSE(esito(scena, Target{chiave, numero, ""}));
        EXPECT_TRUE(sollevati(scena).empty()) << numero;
        EXPECT_EQ(scena.modello().pause, std::vector<std::int64_t>{180000});
    }
}

// Who is frontmost once the program was asked to come forward.
struct CasoFuoco {
    const char* nome;
    std::int32_t frontale;
    bool riesce;
};

class Fuoco : public testing::TestWithParam<CasoFuoco> {};

TEST_P(Fuoco, DopoLAttivazione) {
    Scrivania s;
    const std::string chiave = s.programma(10);
    s.programma(20);
    s.modello.programmi.back().app.identificatoreBundle = "org.esempio.altro";
    s.programma(30);
    s.modello.programmi.back().app.identificatoreBundle = pannelli;
    const auto pannello = s.finestraAX(30, r, "Salva");
    s.elemento(pannello).attributi["AXParent"] = {ErroreAX::nessuno, s.finestraAX(10, r, "Documento")};
    s.modello.programmi.front().frontaleDopoAttivazione = GetParam().frontale;
    Scena scena(s.modello);
    const auto e = esito(scena, Target{chiave, std::nullopt, ""});
    EXPECT_EQ(!e, GetParam().riesce);
    if (e) {
        EXPECT_EQ(e->codice, "fuoco_cambiato");
        EXPECT_EQ(e->messaggio, "Il programma scelto non è in primo piano.");
    }
    EXPECT_EQ(scena.modello().pause, std::vector<std::int64_t>{180000});
}

INSTANTIATE_TEST_SUITE_P(Attivazione, Fuoco,
                         testing::Values(CasoFuoco{"IlProgramma", 10, true}, CasoFuoco{"PannelloAllegato", 30, true},
                                         CasoFuoco{"UnAltroProgramma", 20, false}, CasoFuoco{"Nessuno", -1, false}),
                         NomeCaso());

TEST(Attiva, ComandoRispondeSoloOk) {
    Scrivania s;
    const std::string chiave = s.programma(10);
    s.finestra(1, 10, r);
    Scena scena(s.modello);
    const auto risposta = scena.chiedi(
        Valore{{"richiesta", "a"}, {"comando", "attiva"}, {"programma", chiave}, {"consentiti", {chiave}}});
    EXPECT_EQ(risposta, (Valore{{"id", "a"}, {"ok", true}}));
}

}  // namespace
}  // namespace controllo::prova
