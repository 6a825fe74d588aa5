#include <gtest/gtest.h>

#include "finestre_supporto.h"
#include "inventory/descrizioni.h"

namespace controllo::prova {
namespace {

constexpr Rettangolo r{10, 20, 300, 200};
const char* const prova = "Tamrin · prova del controllo";

Valore chiediFinestre(Scena& scena, Valore includiProva = nullptr) {
    Valore richiesta{{"richiesta", "f"}, {"comando", "finestre"}};
    if (!includiProva.is_null()) richiesta["includiProva"] = includiProva;
    return scena.chiedi(richiesta)["finestre"];
}

// One window over a desktop of program 10, the parent 400 and a pid 50 that is not running.
struct CasoElenco {
    const char* nome;
    Valore finestra;
    bool includiProva;
    bool elencata;
};

class Elenco : public testing::TestWithParam<CasoElenco> {};

TEST_P(Elenco, FinestraElencata) {
    Scrivania s;
    s.programma(10);
    s.programma(400);
    s.finestra(GetParam().finestra);
    Scena scena(s.modello, {"controllo", "--genitore", "400"});
    const auto elenco = chiediFinestre(scena, GetParam().includiProva);
    ASSERT_EQ(elenco.size(), GetParam().elencata ? 1u : 0u);
    if (GetParam().elencata) {
        EXPECT_EQ(elenco[0]["titolo"], GetParam().finestra["kCGWindowName"]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Finestre, Elenco,
    testing::Values(CasoElenco{"Ordinaria", dizionario(1, 10, r), false, true},
                    CasoElenco{"DelGenitore", dizionario(1, 400, r), true, false},
                    CasoElenco{"ProvaSenzaIncludere", dizionario(1, 400, r, prova), false, false},
                    CasoElenco{"ProvaInclusa", dizionario(1, 400, r, prova), true, true},
                    CasoElenco{"ProvaEquivalente", dizionario(1, 400, r, "Tamrin \u0387 prova del controllo"), true,
                               true},
                    CasoElenco{"ProvaConSpazioInFondo", dizionario(1, 400, r, std::string(prova) + " "), true, false},
                    CasoElenco{"ProvaConSeguito", dizionario(1, 400, r, std::string(prova) + " 2"), true, false},
                    CasoElenco{"ProvaDiUnAltroProcesso", dizionario(1, 10, r, prova), false, true},
                    CasoElenco{"ProvaSuAltroLivello", dizionario(1, 400, r, prova, 3), true, false},
                    CasoElenco{"LivelloNonZero", dizionario(1, 10, r, "Menu", 25), false, false},
                    CasoElenco{"LivelloMezzo", dizionario(1, 10, r, "Mezzo", 0.5), false, true},
                    CasoElenco{"LivelloIlleggibile", dizionario(1, 10, r, "Strano", "abc"), false, true},
                    CasoElenco{"TitoloBianco", dizionario(1, 10, r, " \t\n\u3000\u2028"), false, false},
                    CasoElenco{"TitoloConSpaziInTesta", dizionario(1, 10, r, "  Lettera"), false, true},
                    CasoElenco{"TitoloAssente", dizionario(1, 10, r, nullptr), false, false},
                    CasoElenco{"TitoloNonTesto", dizionario(1, 10, r, 5), false, false},
                    CasoElenco{"MisuraMinima", dizionario(1, 10, {0, 0, 120, 100}), false, true},
                    CasoElenco{"TroppoStretta", dizionario(1, 10, {0, 0, 119.5, 100}), false, false},
                    CasoElenco{"TroppoBassa", dizionario(1, 10, {0, 0, 120, 99.5}), false, false},
                    CasoElenco{"ProprietarioSenzaIdentita", dizionario(1, 50, r), false, false}),
    NomeCaso());

TEST(Finestre, SenzaGenitoreNessunaEsclusa) {
    Scrivania s;
    s.programma(400);
    s.finestra(1, 400, r, "Impostazioni");
    Scena scena(s.modello);
    EXPECT_EQ(chiediFinestre(scena).size(), 1u);
}

TEST(Finestre, SchermoVuoto) {
    Scena scena;
    EXPECT_EQ(chiediFinestre(scena), Valore::array());
}

TEST(Finestre, DueIstanzePortanoLaSchedaDellaPrima) {
    Scrivania s;
    s.programma(10, "Primo");
    s.modello.programmi.push_back(programmaSimulato(11, "/bin/p10", "Secondo"));
    s.finestra(7, 11, r, "Dietro");
    s.finestra(8, 10, {0, 0, 500, 400}, "Davanti");
    Scena scena(s.modello);
    const Valore scheda{{"chiave", chiaveDi("/bin/p10")}, {"nome", "Primo"}, {"avvio", "/bin/p10"}};
    EXPECT_EQ(chiediFinestre(scena), (Valore{{{"id", "7"},
                                              {"processo", 11},
                                              {"nome", "Primo"},
                                              {"titolo", "Dietro"},
                                              {"x", 10.0},
                                              {"y", 20.0},
                                              {"larghezza", 300.0},
                                              {"altezza", 200.0},
                                              {"ruolo", "finestra"},
                                              {"programma", scheda}},
                                             {{"id", "8"},
                                              {"processo", 10},
                                              {"nome", "Primo"},
                                              {"titolo", "Davanti"},
                                              {"x", 0.0},
                                              {"y", 0.0},
                                              {"larghezza", 500.0},
                                              {"altezza", 400.0},
                                              {"ruolo", "finestra"},
                                              {"programma", scheda}}}));
    const auto testo = scena.rispostaGrezza(R"({"comando":"finestre"})");
    EXPECT_NE(testo.find(R"("id":"7")"), std::string::npos);
    EXPECT_NE(testo.find(R"("processo":11)"), std::string::npos);
}

TEST(Finestre, ChiaviEquivalentiPortanoLaSchedaDellaPrima) {
    Scrivania s;
    s.modello.programmi.push_back(programmaSimulato(10, "/bin/caf\u00e9", "Primo"));
    s.modello.programmi.push_back(programmaSimulato(11, "/bin/cafe\u0301", "Secondo"));
    s.finestra(1, 11, r, "Dietro");
    s.finestra(2, 10, r, "Davanti");
    Scena scena(s.modello);
    const auto elenco = chiediFinestre(scena);
    ASSERT_EQ(elenco.size(), 2u);
    for (const auto& f : elenco) EXPECT_EQ(f["programma"]["chiave"], "mac:exec:/bin/caf\u00e9") << f["id"];
    EXPECT_EQ(elenco[0]["nome"], "Primo");
}

TEST(Descrivi, SchedaSostitutivaDallElenco) {
    Scena scena;
    FinestraGrezza f{3, 10, r, dizionario(3, 10, r, "Senza")};
    const auto d = descrivi(Richiesta(scena.contesto), f, "mac:exec:/bin/sparito", Rettangolo{1, 2, 3, 4});
    EXPECT_EQ(d["programma"], (Valore{{"chiave", "mac:exec:/bin/sparito"}, {"nome", "Proprietario"}, {"avvio", ""}}));
    EXPECT_EQ(d["nome"], "Proprietario");
    EXPECT_EQ(d["x"], 1.0);
    EXPECT_EQ(d["altezza"], 4.0);
    f.info["kCGWindowOwnerName"] = 12;
    EXPECT_EQ(descrivi(Richiesta(scena.contesto), f, "mac:exec:/bin/sparito")["nome"], "");
}

// Program 10 shows a document, a sheet over it and, in front, a panel of the panel service 30.
struct Posizione : testing::Test {
    Scrivania s;
    std::string chiave = s.programma(10, "Editor");
    Posizione() {
        s.finestra(5, 10, {100, 0, 600, 300}, "Salvare?");
        s.finestra(1, 10, {0, 0, 800, 600}, "Lettera");
        s.focalizza(10, s.finestraAX(10, {100, 0, 600, 300}, "Salvare?", "AXSheet"));
    }
    Valore chiedi(Scena& scena, Valore extra = Valore::object()) {
        Valore richiesta{{"richiesta", "p"}, {"comando", "posizione"}, {"programma", chiave}, {"consentiti", {chiave}}};
        richiesta.update(extra);
        return scena.chiedi(richiesta);
    }
};

TEST_F(Posizione, FoglioSopraDocumento) {
    Scena scena(s.modello);
    const auto f = chiedi(scena)["finestra"];
    EXPECT_EQ(f["id"], "5");
    EXPECT_EQ(f["titolo"], "Salvare?");
    EXPECT_EQ(f["ruolo"], "foglio");
    EXPECT_EQ(f["x"], 0.0);
    EXPECT_EQ(f["larghezza"], 800.0);
    EXPECT_EQ(f["altezza"], 600.0);
    EXPECT_EQ(f["nome"], "Editor");
}

TEST_F(Posizione, PannelloDescrittoColProgramma) {
    s.programma(30, "Pannelli");
    s.modello.programmi.back().app.identificatoreBundle = "com.apple.appkit.xpc.openAndSavePanelService";
    s.modello.finestre.elenco->insert(s.modello.finestre.elenco->begin(),
                                      dizionario(9, 30, {200, 100, 300, 200}, "Apri"));
    const auto pannello = s.finestraAX(30, {200, 100, 300, 200}, "Apri");
    s.elemento(pannello).attributi["AXParent"] = {ErroreAX::nessuno, ElementoAX{s.modello.ax.applicazioni[10]}};
    Scena scena(s.modello);
    const auto f = chiedi(scena)["finestra"];
    EXPECT_EQ(f["id"], "9");
    EXPECT_EQ(f["processo"], 30);
    EXPECT_EQ(f["nome"], "Editor");
    EXPECT_EQ(f["programma"]["chiave"], chiave);
    EXPECT_EQ(f["ruolo"], "finestra");
}

TEST_F(Posizione, SenzaFinestre) {
    s.modello.finestre.elenco = Valore::array();
    Scena scena(s.modello);
    const auto risposta = chiedi(scena);
    EXPECT_EQ(risposta["codice"], "finestra_chiusa");
    EXPECT_EQ(risposta["errore"], "Il programma non ha finestre visibili: aprine una e riprova.");
}

}  // namespace
}  // namespace controllo::prova
