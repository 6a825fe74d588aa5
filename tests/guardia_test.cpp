#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "input/guardia.h"
#include "input_supporto.h"

namespace controllo::prova {
namespace {

Errore erroreDi(const std::function<void()>& fai) {
    try {
        fai();
    } catch (const Errore& e) {
        return e;
    }
    return Errore{"", ""};
}

struct CasoGuardia {
    const char* nome;
    bool tastiera;
    int tipo;             // the person's gesture
    double eta;           // how old the gesture is
    double etaSintetico;  // how old the helper's last input is
    bool bloccato;
};

using T = TipoEvento;
constexpr int n(T t) { return static_cast<int>(t); }

class Guardia : public testing::TestWithParam<CasoGuardia> {};

// On a clock at zero the helper's own last input, which the core keeps in seconds, is an
// exact difference too; on a clock of hundreds of millions of seconds it would land a few ulps
// either side.
TEST_P(Guardia, PersonaLibera) {
    const auto& caso = GetParam();
    simulata::Modello modello;
    modello.orologio = 0;
    modello.eventi.persona = {{caso.tipo, simulata::inMicrosecondi(-caso.eta)}};
    Scena scena(modello);
    scena.contesto.ultimoInputSintetico = -caso.etaSintetico;
    const Errore e = erroreDi([&] { personaLibera(scena.contesto, caso.tastiera); });
    EXPECT_EQ(e.codice, caso.bloccato ? "persona_attiva" : "");
    EXPECT_EQ(e.messaggio, caso.bloccato ? "La persona sta usando il mouse o la tastiera: aspetta che abbia finito "
                                           "prima di riprovare."
                                         : "");
}

INSTANTIATE_TEST_SUITE_P(
    Input, Guardia,
    testing::Values(CasoGuardia{"dopoLAvvio", false, n(T::spostamento), 0.1, 10, true},
                    CasoGuardia{"graziaDopoSintetico", false, n(T::spostamento), 0.1, 0.3, false},
                    CasoGuardia{"graziaFinita", false, n(T::spostamento), 0.1, 0.4, true},
                    CasoGuardia{"quieteEsatta", false, n(T::spostamento), 0.65, 10, false},
                    CasoGuardia{"quieteQuasi", false, n(T::spostamento), 0.649, 10, true},
                    CasoGuardia{"tastoBloccaTastiera", true, n(T::tastoGiu), 0.2, 10, true},
                    CasoGuardia{"tastoSuBloccaTastiera", true, n(T::tastoSu), 0.2, 10, true},
                    CasoGuardia{"modificatoriBloccanoTastiera", true, n(T::modificatori), 0.2, 10, true},
                    CasoGuardia{"tastoNonBloccaMouse", false, n(T::tastoGiu), 0.2, 10, false},
                    CasoGuardia{"rotellaBloccaMouse", false, n(T::rotella), 0.2, 10, true},
                    CasoGuardia{"trascinaDestroBloccaMouse", false, n(T::trascinaDestro), 0.2, 10, true},
                    CasoGuardia{"destroSuBloccaMouse", false, n(T::destroSu), 0.2, 10, true},
                    CasoGuardia{"rotellaNonBloccaTastiera", true, n(T::rotella), 0.2, 10, false},
                    CasoGuardia{"spostamentoNonBloccaTastiera", true, n(T::spostamento), 0.1, 10, false},
                    CasoGuardia{"centraleNonBloccaMouse", false, simulata::altroGiu, 0.1, 10, false},
                    CasoGuardia{"centraleNonBloccaTastiera", true, simulata::trascinaAltro, 0.1, 10, false},
                    CasoGuardia{"gestoFuturo", false, n(T::spostamento), -0.1, 10, false}),
    NomeCaso{});

// The event state counts the helper's own events, which the grace interval is there for.
TEST(Guardia, GliEventiDelProgrammaContano) {
    Scena scena(scrivaniaInput());
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("mouse", {{"azione", "muovi"}, {"x", 1}, {"y", 1}}))), "");
    scena.desktop.dormi(500000);
    EXPECT_EQ(codiceDi(scena.chiedi(comandoSu("mouse", {{"azione", "muovi"}, {"x", 1}, {"y", 1}}))), "persona_attiva");
    EXPECT_EQ(codiceDi(scena.chiedi(comandoSu("digita", {{"testo", "a"}}))), "");
}

TEST(Guardia, DopoLaTastieraLaPersonaBloccaSoloLaTastiera) {
    auto modello = scrivaniaInput();
    modello.eventi.persona = {{n(T::tastoGiu), modello.orologio - 200000}};
    Scena scena(modello);
    EXPECT_EQ(codiceDi(scena.chiedi(comandoSu("tasti", {{"tasti", {"a"}}}))), "persona_attiva");
    EXPECT_EQ(codiceDi(scena.chiedi(comandoSu("mouse", {{"azione", "muovi"}, {"x", 1}, {"y", 1}}))), "");
}

struct CasoPuntatore {
    const char* nome;
    Punto misurato;
    Punto atteso;
    std::string messaggio;  // "" passes
};

class Verifica : public testing::TestWithParam<CasoPuntatore> {};

TEST_P(Verifica, TolleranzaDiTrePunti) {
    const auto& caso = GetParam();
    simulata::Modello modello;
    modello.eventi.puntatore = caso.misurato;
    Scena scena(modello);
    const Errore e = erroreDi([&] { verificaPuntatore(scena.contesto, caso.atteso); });
    EXPECT_EQ(e.codice, caso.messaggio.empty() ? "" : "puntatore");
    EXPECT_EQ(e.messaggio, caso.messaggio);
}

INSTANTIATE_TEST_SUITE_P(
    Input, Verifica,
    testing::Values(
        CasoPuntatore{"alMargine", {503.0, 197.0}, {500.0, 200.0}, ""},
        CasoPuntatore{"alMargineOpposto", {497.0, 203.0}, {500.0, 200.0}, ""},
        CasoPuntatore{
            "oltreX",
            {503.1, 200.0},
            {500.0, 200.0},
            "Il puntatore non è sul bersaglio: atteso (500.0, 200.0), misurato (503.1, 200.0). Non faccio clic."},
        CasoPuntatore{
            "oltreY",
            {500.0, 196.9},
            {500.0, 200.0},
            "Il puntatore non è sul bersaglio: atteso (500.0, 200.0), misurato (500.0, 196.9). Non faccio clic."},
        CasoPuntatore{
            "lontano",
            {512.3, 200},
            {500, 200},
            "Il puntatore non è sul bersaglio: atteso (500.0, 200.0), misurato (512.3, 200.0). Non faccio clic."},
        CasoPuntatore{
            "nan",
            {500, 200},
            {std::nan(""), 200},
            "Il puntatore non è sul bersaglio: atteso (nan, 200.0), misurato (500.0, 200.0). Non faccio clic."}),
    NomeCaso{});

// A locale whose decimal separator is a comma: an installed one, or one built for the test.
class LocaleConVirgola {
public:
    LocaleConVirgola() {
        for (const char* nome : {"it_IT.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
            if (attiva(nome)) return;
        const std::string sorgente = cartella_.file("virgola.src",
                                                    "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                                    "grouping 3\nEND LC_NUMERIC\n");
        const std::string comando =
            "localedef -c -f UTF-8 -i '" + sorgente + "' '" + (cartella_ / "virgola.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(comando.c_str()) == -1) return;
        ::setenv("LOCPATH", cartella_.percorso().c_str(), 1);
        propria_ = true;
        attiva("virgola.UTF-8");
    }
    ~LocaleConVirgola() {
        std::setlocale(LC_NUMERIC, "C");
        if (propria_) ::unsetenv("LOCPATH");
    }
    bool pronta() const { return pronta_; }

private:
    bool attiva(const char* nome) {
        if (!std::setlocale(LC_NUMERIC, nome)) return false;
        char prova[16];
        std::snprintf(prova, sizeof prova, "%.1f", 1.5);
        pronta_ = std::string(prova) == "1,5";
        return pronta_;
    }
    CartellaTemporanea cartella_;
    bool propria_ = false;
    bool pronta_ = false;
};

TEST(Verifica, MessaggioConIlPuntoInOgniLocale) {
    const LocaleConVirgola locale;
    ASSERT_TRUE(locale.pronta()) << "no comma locale installed, and localedef (package locales) did not build one";
    simulata::Modello modello;
    modello.eventi.puntatore = {503.1, 200.0};
    Scena scena(modello);
    const Errore e = erroreDi([&] { verificaPuntatore(scena.contesto, {500.0, 200.0}); });
    EXPECT_EQ(e.messaggio,
              "Il puntatore non è sul bersaglio: atteso (500.0, 200.0), misurato (503.1, 200.0). Non faccio clic.");
}

TEST(Verifica, NumeriEnormiScrittiPerIntero) {
    simulata::Modello modello;
    modello.eventi.puntatore = {-1.7976931348623157e308, 0};
    Scena scena(modello);
    const Errore e = erroreDi([&] { verificaPuntatore(scena.contesto, {1e300, 0}); });
    char atteso[400], misurato[400];
    std::snprintf(atteso, sizeof atteso, "%.1f", 1e300);
    std::snprintf(misurato, sizeof misurato, "%.1f", -1.7976931348623157e308);
    EXPECT_EQ(e.messaggio, std::string("Il puntatore non è sul bersaglio: atteso (") + atteso + ", 0.0), misurato (" +
                               misurato + ", 0.0). Non faccio clic.");
}

TEST(PostaMouse, EventoNonCreabileSaltato) {
    simulata::Modello modello;
    modello.eventi.nonCreabili = {n(T::destroGiu)};
    Scena scena(modello);
    postaMouse(scena.contesto, T::destroGiu, {5, 5}, pulsanteDestro, std::nullopt);
    postaMouse(scena.contesto, T::destroSu, {5, 6}, pulsanteDestro, Sorgente{7});
    const auto& postati = scena.modello().eventi.postati;
    ASSERT_EQ(postati.size(), 1u);
    EXPECT_EQ(postati[0].evento.tipo, T::destroSu);
    EXPECT_EQ(postati[0].evento.punto, (Punto{5, 6}));
    EXPECT_EQ(postati[0].evento.pulsante, pulsanteDestro);
    EXPECT_EQ(postati[0].evento.sorgente, Sorgente{7});
}

}  // namespace
}  // namespace controllo::prova
