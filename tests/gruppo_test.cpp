#include <gtest/gtest.h>

#include "activation/gruppo.h"
#include "base/errore.h"
#include "finestre_supporto.h"

namespace controllo::prova {
namespace {

std::vector<std::uint32_t> numeri(const std::vector<FinestraGrezza>& finestre) {
    std::vector<std::uint32_t> n;
    for (const auto& f : finestre) n.push_back(f.id);
    return n;
}

Errore erroreDi(Scena& scena, const Target& t) {
    try {
        gruppo(Richiesta(scena.contesto), t);
    } catch (const Errore& e) {
        return e;
    }
    return Errore{"nessuno", ""};
}

// The chosen window 5 of program 10 sits at (100,100) 200x100, centre (200,150); the
// windows of a case lie behind it, front to back.
enum class Scelta { menu, foglio, dialogo, finestra };

struct CasoPrincipale {
    const char* nome;
    Scelta scelta;
    std::vector<Valore> dietro;
    std::vector<std::uint32_t> elementi;
    Rettangolo area;
};

constexpr Rettangolo sceltaR{100, 100, 200, 100};
constexpr Rettangolo documentoR{0, 0, 800, 600};

class Principale : public testing::TestWithParam<CasoPrincipale> {};

TEST_P(Principale, ElementiEArea) {
    const auto& caso = GetParam();
    Scrivania s;
    const std::string chiave = s.programma(10);
    s.finestra(5, 10, sceltaR, "Scelta", caso.scelta == Scelta::menu ? 101 : 0);
    for (const auto& d : caso.dietro) s.finestra(d);
    if (caso.scelta == Scelta::foglio || caso.scelta == Scelta::dialogo || caso.scelta == Scelta::finestra) {
        const char* sotto = caso.scelta == Scelta::foglio    ? "AXSheet"
                            : caso.scelta == Scelta::dialogo ? "AXDialog"
                                                             : "AXStandardWindow";
        s.focalizza(10, s.finestraAX(10, sceltaR, "Scelta", sotto));
    }
    Scena scena(s.modello);
    const auto g = gruppo(Richiesta(scena.contesto), Target{chiave, std::nullopt, ""});
    EXPECT_EQ(numeri(g.elementi), caso.elementi);
    EXPECT_EQ(g.area, caso.area);
    EXPECT_EQ(g.attiva.id, 5u);
    EXPECT_EQ(g.tutte.size(), caso.dietro.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Gruppo, Principale,
    testing::Values(
        CasoPrincipale{"MenuSopraDocumento", Scelta::menu, {dizionario(1, 10, documentoR)}, {5, 1}, documentoR},
        CasoPrincipale{"Foglio", Scelta::foglio, {dizionario(1, 10, documentoR)}, {5, 1}, documentoR},
        CasoPrincipale{"Dialogo", Scelta::dialogo, {dizionario(1, 10, documentoR)}, {5, 1}, documentoR},
        CasoPrincipale{"FinestraStandardStaDaSola", Scelta::finestra, {dizionario(1, 10, documentoR)}, {5}, sceltaR},
        CasoPrincipale{"AreaUgualeNonBasta",
                       Scelta::menu,
                       {dizionario(2, 10, {100, 100, 200, 100}), dizionario(1, 10, documentoR)},
                       {5, 2, 1},
                       documentoR},
        CasoPrincipale{
            "LivelloNonZeroNonBasta", Scelta::menu, {dizionario(2, 10, {0, 0, 1000, 1000}, "P", 3)}, {5}, sceltaR},
        CasoPrincipale{"SenzaIlCentroNonBasta", Scelta::menu, {dizionario(2, 10, {201, 0, 800, 600})}, {5}, sceltaR},
        CasoPrincipale{"BordoMassimoFuori", Scelta::menu, {dizionario(2, 10, {0, 0, 200, 150})}, {5}, sceltaR},
        CasoPrincipale{"VinceLaPrimaDavanti",
                       Scelta::menu,
                       {dizionario(2, 10, {50, 50, 400, 300}), dizionario(1, 10, {0, 0, 1600, 1200})},
                       {5, 2},
                       {50, 50, 400, 300}},
        CasoPrincipale{"LivelloTestoZero", Scelta::menu, {dizionario(1, 10, documentoR, "D", "0")}, {5, 1}, documentoR},
        CasoPrincipale{"LivelloTestoConSpazio", Scelta::menu, {dizionario(1, 10, documentoR, "D", " 0")}, {5}, sceltaR},
        CasoPrincipale{
            "LivelloTestoNonNumero", Scelta::menu, {dizionario(1, 10, documentoR, "D", "abc")}, {5}, sceltaR},
        CasoPrincipale{"LivelloAssente", Scelta::menu, {dizionario(1, 10, documentoR, "D", nullptr)}, {5}, sceltaR}),
    NomeCaso());

// The parent (pid 400) and a second instance (401) of the same program.
struct CasoProva {
    const char* nome;
    std::vector<Valore> finestre;
    std::vector<std::uint32_t> tutte;
};

class RegolaDiProva : public testing::TestWithParam<CasoProva> {};

TEST_P(RegolaDiProva, FinestreTenute) {
    simulata::Modello m;
    m.programmi = {programmaSimulato(400, "/bin/tamrin"), programmaSimulato(401, "/bin/tamrin")};
    for (const auto& d : GetParam().finestre) m.finestre.elenco->push_back(d);
    Scena scena(m, {"controllo", "--genitore", "400"});
    const auto g = gruppo(Richiesta(scena.contesto), Target{chiaveDi("/bin/tamrin"), std::nullopt, ""});
    EXPECT_EQ(numeri(g.tutte), GetParam().tutte);
}

constexpr Rettangolo r{0, 0, 300, 200};

INSTANTIATE_TEST_SUITE_P(
    Gruppo, RegolaDiProva,
    testing::Values(
        CasoProva{"ConLaProva",
                  {dizionario(1, 400, r, "Impostazioni"), dizionario(2, 400, r, "Tamrin · prova del controllo (2)"),
                   dizionario(3, 400, r, ""), dizionario(4, 400, r, nullptr), dizionario(5, 401, r, "Altro"),
                   dizionario(6, 400, r, 7)},
                  {2, 3, 4, 5, 6}},
        CasoProva{"ProvaEquivalente",
                  {dizionario(1, 400, r, "Impostazioni"), dizionario(2, 400, r, "Tamrin \u0387 prova del controllo")},
                  {2}},
        CasoProva{"ProvaDiUnAltroProcesso",
                  {dizionario(1, 400, r, "Impostazioni"), dizionario(2, 401, r, "Tamrin · prova del controllo")},
                  {1, 2}},
        CasoProva{"SenzaProva", {dizionario(1, 400, r, "Impostazioni"), dizionario(3, 400, r, "")}, {1, 3}}),
    NomeCaso());

struct CasoScelta {
    const char* nome;
    std::optional<std::uint32_t> finestra;
    std::uint32_t attiva;
    std::vector<std::uint32_t> elementi;
};

class FinestraScelta : public testing::TestWithParam<CasoScelta> {};

TEST_P(FinestraScelta, Attiva) {
    Scrivania s;
    const std::string chiave = s.programma(10);
    s.programma(20);
    s.finestra(7, 20, documentoR, "Estranea");
    s.finestra(1, 10, documentoR, "Davanti");
    s.finestra(2, 10, documentoR, "Dietro");
    Scena scena(s.modello);
    const auto g = gruppo(Richiesta(scena.contesto), Target{chiave, GetParam().finestra, ""});
    EXPECT_EQ(g.attiva.id, GetParam().attiva);
    EXPECT_EQ(numeri(g.elementi), GetParam().elementi);
    EXPECT_EQ(numeri(g.tutte), (std::vector<std::uint32_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Gruppo, FinestraScelta,
                         testing::Values(CasoScelta{"Assente", std::nullopt, 1, {1}},
                                         CasoScelta{"Nominata", 2, 2, {1, 2}}, CasoScelta{"Chiusa", 999, 1, {1}},
                                         CasoScelta{"DiUnAltroProgramma", 7, 1, {1}}),
                         NomeCaso());

TEST(Gruppo, SenzaFinestreVisibili) {
    Scrivania s;
    const std::string chiave = s.programma(10);
    s.programma(20);
    s.finestra(1, 20, documentoR);
    Scena scena(s.modello);
    const auto e = erroreDi(scena, Target{chiave, std::nullopt, ""});
    EXPECT_EQ(e.codice, "finestra_chiusa");
    EXPECT_EQ(e.messaggio, "Il programma non ha finestre visibili: aprine una e riprova.");
    const auto nonAperto = erroreDi(scena, Target{chiaveDi("/bin/nessuno"), std::nullopt, ""});
    EXPECT_EQ(nonAperto.messaggio, e.messaggio);
}

TEST(Gruppo, PrincipaleNonPiuNellElenco) {
    const std::vector<FinestraGrezza> finestre{FinestraGrezza{1, 10, documentoR, {}}};
    try {
        finoA(finestre, 2);
        FAIL();
    } catch (const Errore& e) {
        EXPECT_EQ(e.codice, "finestra_chiusa");
        EXPECT_EQ(e.messaggio, "La finestra attiva non è più disponibile.");
    }
}

}  // namespace
}  // namespace controllo::prova
