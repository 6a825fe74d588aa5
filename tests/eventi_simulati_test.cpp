#include <gtest/gtest.h>

#include <fstream>

#include "base/errore.h"
#include "platform/simulata/scenario.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

using T = TipoEvento;

simulata::Modello daScenario(const char* json) { return simulata::modelloDaScenario(Valore::parse(json), {"."}); }

TEST(ScenarioPeriferiche, LettoTutto) {
    const auto m = daScenario(R"({"tempo": 1000, "puntatore": {"x": 3, "y": 4.5, "trattenuto": true},
        "sorgenti": false, "eventiNonCreabili": ["rotella", 3],
        "persona": [{"tipo": "tastoGiu", "prima": 0.2}, {"tipo": 25, "dopo": 5}]})");
    const auto& p = m.eventi;
    EXPECT_EQ(p.puntatore, (Punto{3, 4.5}));
    EXPECT_TRUE(p.trattenuto);
    EXPECT_TRUE(p.puntatoreLeggibile);
    EXPECT_FALSE(p.sorgenti);
    EXPECT_EQ(p.nonCreabili, (std::vector<int>{22, 3}));
    ASSERT_EQ(p.persona.size(), 2u);
    EXPECT_EQ(p.persona[0].tipo, 10);
    EXPECT_EQ(p.persona[0].istante, 999800000);
    EXPECT_EQ(p.persona[1].tipo, 25);
    EXPECT_EQ(p.persona[1].istante, 1005000000);
}

TEST(ScenarioPeriferiche, Predefiniti) {
    const auto m = daScenario("{}");
    EXPECT_EQ(m.eventi.puntatore, (Punto{0, 0}));
    EXPECT_TRUE(m.eventi.sorgenti);
    EXPECT_TRUE(m.eventi.persona.empty());
}

struct CasoErrato {
    const char* nome;
    const char* scenario;
    const char* messaggio;
};

class ScenarioErrato : public testing::TestWithParam<CasoErrato> {};

TEST_P(ScenarioErrato, NominaIlMembro) {
    try {
        daScenario(GetParam().scenario);
        FAIL() << "accettato";
    } catch (const ErroreNativo& e) {
        EXPECT_STREQ(e.what(), GetParam().messaggio);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Simulata, ScenarioErrato,
    testing::Values(
        CasoErrato{"tipoIgnoto", R"({"persona": [{"tipo": "clic", "prima": 1}]})",
                   "Lo scenario non è valido: persona[0].tipo: serve il nome o il numero di un tipo di evento."},
        CasoErrato{"primaEDopo", R"({"persona": [{"tipo": 5, "prima": 1, "dopo": 1}]})",
                   "Lo scenario non è valido: persona[0]: serve \"prima\" oppure \"dopo\"."},
        CasoErrato{"senzaTipo", R"({"persona": [{"prima": 1}]})", "Lo scenario non è valido: persona[0].tipo: manca."},
        CasoErrato{"puntatoreTesto", R"({"puntatore": {"x": "3"}})",
                   "Lo scenario non è valido: puntatore.x: serve un numero."},
        CasoErrato{"tempoOltreIlContatore", R"({"tempo": 1e13})",
                   "Lo scenario non è valido: scenario.tempo: serve un numero di secondi fino a 10^12."},
        CasoErrato{"primaOltreIlContatore", R"({"persona": [{"tipo": 5, "prima": -2e12}]})",
                   "Lo scenario non è valido: persona[0].prima: serve un numero di secondi fino a 10^12."},
        CasoErrato{"nonCreabiliOggetto", R"({"eventiNonCreabili": {}})",
                   "Lo scenario non è valido: eventiNonCreabili: serve un elenco."}),
    [](const auto& p) { return std::string(p.param.nome); });

TEST(Periferiche, IlPuntatoreSegueSpostamentiETrascinamenti) {
    simulata::Desktop d;
    const auto posta = [&](T tipo, Punto p) { d.posta(*d.eventoMouse(std::nullopt, tipo, p, pulsanteSinistro)); };
    posta(T::spostamento, {5, 6});
    EXPECT_EQ(d.posizionePuntatore(), (Punto{5, 6}));
    posta(T::trascinaSinistro, {7, 8});
    EXPECT_EQ(d.posizionePuntatore(), (Punto{7, 8}));
    posta(T::sinistroSu, {9, 9});
    d.posta(*d.eventoRotella(std::nullopt, 1, 0));
    EXPECT_EQ(d.posizionePuntatore(), (Punto{7, 8}));
    d.spostaPuntatore({1, 2});
    EXPECT_EQ(d.posizionePuntatore(), (Punto{1, 2}));
    EXPECT_EQ(d.modello.eventi.postati[3].evento.punto, (Punto{7, 8}));  // a new scroll sits at the pointer
}

TEST(Periferiche, TrattenutoOIlleggibile) {
    simulata::Modello m;
    m.eventi.puntatore = {3, 3};
    m.eventi.trattenuto = true;
    simulata::Desktop d(m);
    d.posta(*d.eventoMouse(std::nullopt, T::spostamento, {50, 50}, pulsanteSinistro));
    d.spostaPuntatore({60, 60});
    EXPECT_EQ(d.posizionePuntatore(), (Punto{3, 3}));
    d.modello.eventi.puntatoreLeggibile = false;
    EXPECT_EQ(d.posizionePuntatore(), std::nullopt);
}

TEST(Periferiche, SecondiDallaPersonaEDalProgramma) {
    simulata::Modello m;
    m.orologio = 100000000;
    m.eventi.persona = {{5, 99000000}, {5, 99500000}, {5, 100500000}, {10, 98000000}};
    simulata::Desktop d(m);
    EXPECT_DOUBLE_EQ(d.secondiDallUltimoEvento(T::spostamento), 0.5);
    EXPECT_DOUBLE_EQ(d.secondiDallUltimoEvento(T::tastoGiu), 2.0);
    EXPECT_GE(d.secondiDallUltimoEvento(T::rotella), 1e6);
    d.dormi(250000);
    d.posta(*d.eventoTastiera(std::nullopt, 0, true));
    d.dormi(100000);
    EXPECT_DOUBLE_EQ(d.secondiDallUltimoEvento(T::tastoGiu), 0.1);
    EXPECT_DOUBLE_EQ(d.secondiDallUltimoEvento(T::spostamento), 0.85);
    d.dormi(1000000);
    EXPECT_DOUBLE_EQ(d.secondiDallUltimoEvento(T::spostamento), 0.85);  // the person at 100.5
}

// On the usual clock of hundreds of millions of seconds the subtraction alone would give
// 0.64999998 and block the person who stopped exactly 0.65 s ago.
TEST(Periferiche, SecondiInMicrosecondiInteri) {
    const auto m =
        daScenario(R"({"persona": [{"tipo": "rotella", "prima": 0.65}, {"tipo": "tastoSu", "prima": 0.649}]})");
    simulata::Desktop d(m);
    EXPECT_EQ(d.secondiDallUltimoEvento(T::rotella), 0.65);
    EXPECT_EQ(d.secondiDallUltimoEvento(T::tastoSu), 0.649);
}

TEST(Periferiche, SorgentiCreateERilasciate) {
    simulata::Desktop d;
    const auto a = d.creaSorgente();
    const auto b = d.creaSorgente();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    d.rilasciaSorgente(*a);
    EXPECT_EQ(d.modello.eventi.sorgentiAperte, std::vector<Sorgente>{*b});
    EXPECT_EQ(d.eventoTastiera(b, 3, false)->sorgente, b);
}

TEST(Registro, UnaRigaPerEventoEPerSalto) {
    CartellaTemporanea cartella;
    const std::string file = cartella.file("registro.jsonl", "{\"prima\":true}\n");
    simulata::Modello m;
    m.orologio = 10000000;
    m.eventi.registro = file;
    simulata::Desktop d(m);
    const auto s = d.creaSorgente();
    d.posta(*d.eventoMouse(s, T::destroGiu, {1.5, 2}, pulsanteDestro));
    d.dormi(1500);
    auto tasto = *d.eventoTastiera(std::nullopt, 0, true);
    tasto.unicode = u"\U0001F600";
    tasto.bandiere = 0x20000;
    d.posta(tasto);
    d.posta(*d.eventoRotella(s, -3, 4));
    d.spostaPuntatore({7, 8});
    const auto v = righe(file);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0], Valore({{"prima", true}}));
    EXPECT_EQ(v[1], Valore({{"tempo", 10.0},
                            {"evento", "destroGiu"},
                            {"tipo", 3},
                            {"sorgente", 1},
                            {"x", 1.5},
                            {"y", 2.0},
                            {"pulsante", 1},
                            {"statoClic", 1}}));
    EXPECT_EQ(v[2], Valore({{"tempo", 10.0015},
                            {"evento", "tastoGiu"},
                            {"tipo", 10},
                            {"codice", 0},
                            {"bandiere", 0x20000},
                            {"testo", "\U0001F600"},
                            {"unita", 2}}));
    EXPECT_EQ(v[3], Valore({{"tempo", 10.0015},
                            {"evento", "rotella"},
                            {"tipo", 22},
                            {"sorgente", 1},
                            {"x", 0.0},
                            {"y", 0.0},
                            {"verticale", -3},
                            {"orizzontale", 4}}));
    EXPECT_EQ(v[4], Valore({{"tempo", 10.0015}, {"evento", "salto"}, {"x", 7.0}, {"y", 8.0}}));
}

TEST(Registro, FileInaccessibileIgnorato) {
    simulata::Modello m;
    m.eventi.registro = "/nonesiste/registro.jsonl";
    simulata::Desktop d(m);
    d.posta(*d.eventoMouse(std::nullopt, T::spostamento, {1, 1}, pulsanteSinistro));
    EXPECT_EQ(d.modello.eventi.postati.size(), 1u);
}

}  // namespace
}  // namespace controllo::prova
