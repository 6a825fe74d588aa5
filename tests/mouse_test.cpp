#include <gtest/gtest.h>

#include "input_supporto.h"

namespace controllo::prova {
namespace {

using T = TipoEvento;

// Events start after the 180 ms that activation waits.
constexpr std::int64_t dopoAttiva = 180000;

struct CasoAzione {
    const char* nome;
    Valore campi;
    std::vector<Visto> attesi;
    bool torna;  // the pointer is put back at its start
};

constexpr Punto p500{500, 350};  // (500, 500) over areaEditor

class Azioni : public testing::TestWithParam<CasoAzione> {};

TEST_P(Azioni, SequenzaPostataEPuntatoreFinale) {
    const auto& caso = GetParam();
    Scena scena(scrivaniaInput());
    const auto inizio = scena.modello().orologio;
    const auto r = scena.chiedi(comandoSu("mouse", caso.campi));
    ASSERT_EQ(codiceDi(r), "") << r.dump();
    const auto& m = scena.modello();
    EXPECT_EQ(visti(m, inizio), caso.attesi);
    const Punto fine = caso.torna ? puntatoreIniziale : p500;
    EXPECT_EQ(scena.desktop.posizionePuntatore(), fine);
    EXPECT_EQ(m.eventi.salti.size(), caso.torna ? 1u : 0u);
    EXPECT_DOUBLE_EQ(scena.contesto.ultimoInputSintetico, scena.desktop.adesso());
    EXPECT_TRUE(m.eventi.sorgentiAperte.empty());
    for (const auto& p : m.eventi.postati) EXPECT_EQ(p.evento.sorgente, Sorgente{1});
}

INSTANTIATE_TEST_SUITE_P(Mouse, Azioni,
                         testing::Values(CasoAzione{"clic",
                                                    {{"azione", "clic"}, {"x", 500}, {"y", 500}},
                                                    {{T::spostamento, p500, 0, 0, dopoAttiva},
                                                     {T::sinistroGiu, p500, 0, 1, dopoAttiva + 25000},
                                                     {T::sinistroSu, p500, 0, 1, dopoAttiva + 25000}},
                                                    true},
                                         CasoAzione{"destro",
                                                    {{"azione", "destro"}, {"x", 500}, {"y", 500}},
                                                    {{T::spostamento, p500, 1, 0, dopoAttiva},
                                                     {T::destroGiu, p500, 1, 1, dopoAttiva + 25000},
                                                     {T::destroSu, p500, 1, 1, dopoAttiva + 25000}},
                                                    true},
                                         CasoAzione{"doppio",
                                                    {{"azione", "doppio"}, {"x", 500}, {"y", 500}},
                                                    {{T::spostamento, p500, 0, 0, dopoAttiva},
                                                     {T::sinistroGiu, p500, 0, 1, dopoAttiva + 25000},
                                                     {T::sinistroSu, p500, 0, 1, dopoAttiva + 25000},
                                                     {T::sinistroGiu, p500, 0, 2, dopoAttiva + 95000},
                                                     {T::sinistroSu, p500, 0, 2, dopoAttiva + 95000}},
                                                    true},
                                         CasoAzione{"muovi",
                                                    {{"azione", "muovi"}, {"x", 500}, {"y", 500}},
                                                    {{T::spostamento, p500, 0, 0, dopoAttiva}},
                                                    false},
                                         CasoAzione{"scorri",
                                                    {{"azione", "scorri"}, {"x", 500}, {"y", 500}, {"deltaY", 3}},
                                                    {{T::rotella, p500, 0, 0, dopoAttiva}},
                                                    true}),
                         NomeCaso{});

TEST(Trascina, DodiciPassiVersoLaFine) {
    Scena scena(scrivaniaInput({0, 0, 1000, 1000}));
    const auto inizio = scena.modello().orologio;
    const auto r =
        scena.chiedi(comandoSu("mouse", {{"azione", "trascina"}, {"x", 100}, {"y", 100}, {"aX", 220}, {"aY", 100}}));
    ASSERT_EQ(codiceDi(r), "") << r.dump();
    std::vector<Visto> attesi = {{T::spostamento, {100, 100}, 0, 0, dopoAttiva},
                                 {T::sinistroGiu, {100, 100}, 0, 1, dopoAttiva + 25000}};
    for (int i = 1; i <= 12; ++i)
        attesi.push_back({T::trascinaSinistro, {100.0 + 10 * i, 100}, 0, 0, dopoAttiva + 105000 + 12000 * (i - 1)});
    attesi.push_back({T::sinistroSu, {220, 100}, 0, 1, dopoAttiva + 249000});
    EXPECT_EQ(visti(scena.modello(), inizio), attesi);
    EXPECT_EQ(scena.desktop.posizionePuntatore(), puntatoreIniziale);
}

struct CasoRuote {
    const char* nome;
    Valore campi;
    std::int32_t verticale;
    std::int32_t orizzontale;
};

class Ruote : public testing::TestWithParam<CasoRuote> {};

TEST_P(Ruote, DeltaTroncatiELimitati) {
    Scena scena(scrivaniaInput());
    Valore campi = GetParam().campi;
    campi.update(Valore{{"azione", "scorri"}, {"x", 500}, {"y", 500}});
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("mouse", campi))), "");
    const auto& postati = scena.modello().eventi.postati;
    ASSERT_EQ(postati.size(), 1u);
    EXPECT_EQ(postati[0].evento.ruote[0], GetParam().verticale);
    EXPECT_EQ(postati[0].evento.ruote[1], GetParam().orizzontale);
    EXPECT_EQ(postati[0].evento.ruote[2], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, Ruote,
    testing::Values(CasoRuote{"giu", {{"deltaY", 3.9}}, 3, 0}, CasoRuote{"su", {{"deltaY", -3.9}}, -3, 0},
                    CasoRuote{"testo", {{"deltaX", "7"}, {"deltaY", "niente"}}, 0, 7},
                    CasoRuote{"nonFiniti", {{"deltaX", "nan"}, {"deltaY", "-inf"}}, 0, 0},
                    CasoRuote{"oltreIlMassimo", {{"deltaY", 1e12}, {"deltaX", 2147483647.9}}, 2147483647, 2147483647},
                    CasoRuote{"oltreIlMinimo", {{"deltaY", -1e12}}, -2147483648, 0}),
    NomeCaso{});

struct CasoChiusura {
    const char* nome;
    Valore campi;
    std::string codice;
    bool timbrato;  // ultimoInputSintetico stamped and pointer put back
};

class Chiusura : public testing::TestWithParam<CasoChiusura> {};

TEST_P(Chiusura, TimbroERitornoDelPuntatore) {
    const auto& caso = GetParam();
    Scena scena(scrivaniaInput());
    const double prima = scena.contesto.ultimoInputSintetico;
    const auto r = scena.chiedi(comandoSu("mouse", caso.campi));
    EXPECT_EQ(codiceDi(r), caso.codice);
    const auto& m = scena.modello();
    EXPECT_TRUE(m.eventi.postati.empty());
    EXPECT_DOUBLE_EQ(scena.contesto.ultimoInputSintetico, caso.timbrato ? scena.desktop.adesso() : prima);
    EXPECT_EQ(m.eventi.salti.size(), caso.timbrato ? 1u : 0u);
    EXPECT_TRUE(m.eventi.sorgentiAperte.empty());
    EXPECT_EQ(m.eventi.sorgentiCreate, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, Chiusura,
    testing::Values(CasoChiusura{"maiuscola", {{"azione", "Clic"}, {"x", 1}, {"y", 1}}, "azione", true},
                    CasoChiusura{"senzaAzione", {{"x", 1}, {"y", 1}}, "azione", true},
                    CasoChiusura{"azioneSenzaX", {{"azione", "Clic"}, {"y", 1}}, "coordinate", false},
                    CasoChiusura{"clicSenzaY", {{"azione", "clic"}, {"x", 1}}, "coordinate", false},
                    CasoChiusura{
                        "trascinaSenzaAX", {{"azione", "trascina"}, {"x", 1}, {"y", 1}, {"aY", 1}}, "coordinate", true},
                    CasoChiusura{"trascinaFuori",
                                 {{"azione", "trascina"}, {"x", 1}, {"y", 1}, {"aX", 1}, {"aY", 1001}},
                                 "coordinate",
                                 true}),
    NomeCaso{});

struct CasoCoordinate {
    const char* nome;
    Valore x;
    Valore y;
    std::optional<Punto> punto;  // absent: the coordinate error
};

class Coordinate : public testing::TestWithParam<CasoCoordinate> {};

TEST_P(Coordinate, PuntoSulloSchermo) {
    const auto& caso = GetParam();
    Scena scena(scrivaniaInput());
    Valore campi = {{"azione", "muovi"}};
    if (!caso.x.is_null()) campi["x"] = caso.x;
    if (!caso.y.is_null()) campi["y"] = caso.y;
    const auto r = scena.chiedi(comandoSu("mouse", campi));
    if (!caso.punto) {
        EXPECT_EQ(codiceDi(r), "coordinate");
        EXPECT_EQ(r["errore"], "Le coordinate devono essere fra 0 e 1000, relative alla finestra.");
        return;
    }
    ASSERT_EQ(codiceDi(r), "") << r.dump();
    EXPECT_EQ(scena.modello().eventi.postati.at(0).evento.punto, *caso.punto);
}

INSTANTIATE_TEST_SUITE_P(Mouse, Coordinate,
                         testing::Values(CasoCoordinate{"angoloAlto", 0, 0, Punto{100, 50}},
                                         CasoCoordinate{"angoloBasso", 1000, 1000, Punto{900, 650}},
                                         CasoCoordinate{"testo", "250", 250, Punto{300, 200}},
                                         CasoCoordinate{"sottoZero", -0.001, 0, std::nullopt},
                                         CasoCoordinate{"oltreMille", 0, 1000.001, std::nullopt},
                                         CasoCoordinate{"testoNonNumero", "12px", 0, std::nullopt},
                                         CasoCoordinate{"nan", "nan", 0, std::nullopt},
                                         CasoCoordinate{"senzaY", 500, nullptr, std::nullopt}),
                         NomeCaso{});

TEST(Coordinate, ErroreDelleCoordinatePrimaDelleFinestre) {
    auto modello = scrivaniaInput();
    modello.finestre.elenco = Valore::array();
    Scena scena(modello);
    EXPECT_EQ(codiceDi(scena.chiedi(comandoSu("mouse", {{"azione", "clic"}, {"x", 1000.001}, {"y", 1}}))),
              "coordinate");
    EXPECT_EQ(codiceDi(scena.chiedi(comandoSu("mouse", {{"azione", "clic"}, {"x", 1000}, {"y", 1}}))),
              "finestra_chiusa");
}

TEST(Coordinate, IlPuntoSegueLaFinestra) {
    Scena scena(scrivaniaInput());
    const Valore muovi = comandoSu("mouse", {{"azione", "muovi"}, {"x", 500}, {"y", 500}});
    scena.chiedi(muovi);
    scena.modello().finestre.elenco = Valore::array({dizionario(1, 100, {130, 10, 800, 600})});
    scena.desktop.dormi(1000000);
    ASSERT_EQ(codiceDi(scena.chiedi(muovi)), "");
    const auto& postati = scena.modello().eventi.postati;
    ASSERT_EQ(postati.size(), 2u);
    EXPECT_EQ(postati[1].evento.punto, (Punto{postati[0].evento.punto.x + 30, postati[0].evento.punto.y - 40}));
}

TEST(Puntatore, TrattenutoDallaPersonaNessunPulsante) {
    auto modello = scrivaniaInput();
    modello.eventi.trattenuto = true;
    Scena scena(modello);
    const auto r = scena.chiedi(comandoSu("mouse", {{"azione", "clic"}, {"x", 500}, {"y", 500}}));
    EXPECT_EQ(codiceDi(r), "puntatore");
    EXPECT_EQ(r["errore"],
              "Il puntatore non è sul bersaglio: atteso (500.0, 350.0), misurato (10.0, 20.0). Non faccio clic.");
    const auto& m = scena.modello();
    ASSERT_EQ(m.eventi.postati.size(), 1u);
    EXPECT_EQ(m.eventi.postati[0].evento.tipo, TipoEvento::spostamento);
    ASSERT_EQ(m.eventi.salti.size(), 1u);
    EXPECT_EQ(m.eventi.salti[0].punto, puntatoreIniziale);
    EXPECT_DOUBLE_EQ(scena.contesto.ultimoInputSintetico, scena.desktop.adesso());
}

TEST(Puntatore, IlleggibileNessunClicNessunRitorno) {
    auto modello = scrivaniaInput();
    modello.eventi.puntatoreLeggibile = false;
    Scena scena(modello);
    const auto r = scena.chiedi(comandoSu("mouse", {{"azione", "destro"}, {"x", 500}, {"y", 500}}));
    EXPECT_EQ(codiceDi(r), "puntatore");
    EXPECT_EQ(r["errore"], "Non riesco a verificare la posizione del puntatore: non faccio clic.");
    EXPECT_EQ(scena.modello().eventi.postati.size(), 1u);
    EXPECT_TRUE(scena.modello().eventi.salti.empty());
}

TEST(Piattaforma, EventiNonCreabiliESenzaSorgente) {
    auto modello = scrivaniaInput();
    modello.eventi.sorgenti = false;
    modello.eventi.nonCreabili = {static_cast<int>(TipoEvento::sinistroGiu)};
    Scena scena(modello);
    const auto inizio = scena.modello().orologio;
    ASSERT_EQ(codiceDi(scena.chiedi(comandoSu("mouse", {{"azione", "doppio"}, {"x", 500}, {"y", 500}}))), "");
    const std::vector<Visto> attesi = {{T::spostamento, p500, 0, 0, dopoAttiva},
                                       {T::sinistroSu, p500, 0, 1, dopoAttiva + 25000},
                                       {T::sinistroSu, p500, 0, 2, dopoAttiva + 95000}};
    EXPECT_EQ(visti(scena.modello(), inizio), attesi);
    for (const auto& p : scena.modello().eventi.postati) EXPECT_FALSE(p.evento.sorgente);
}

struct CasoPrologo {
    const char* nome;
    std::function<void(simulata::Modello&)> prepara;
    std::string codice;
};

class Prologo : public testing::TestWithParam<CasoPrologo> {};

TEST_P(Prologo, NessunEventoNessunTimbro) {
    auto modello = scrivaniaInput();
    GetParam().prepara(modello);
    Scena scena(modello);
    const double prima = scena.contesto.ultimoInputSintetico;
    for (const char* comando : {"mouse", "digita"}) {
        const auto r = scena.chiedi(comandoSu(comando, {{"azione", "clic"}, {"x", 1}, {"y", 1}, {"testo", "a"}}));
        EXPECT_EQ(codiceDi(r), GetParam().codice) << comando;
    }
    EXPECT_TRUE(scena.modello().eventi.postati.empty());
    EXPECT_EQ(scena.modello().eventi.sorgentiCreate, 0u);
    EXPECT_EQ(scena.contesto.ultimoInputSintetico, prima);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, Prologo,
    testing::Values(
        CasoPrologo{"senzaAccessibilita", [](simulata::Modello& m) { m.accessibilita = false; }, "accessibilita"},
        CasoPrologo{"fuocoCambiato", [](simulata::Modello& m) { m.programmi[0].frontaleDopoAttivazione = -1; },
                    "fuoco_cambiato"},
        CasoPrologo{"personaAttiva",
                    [](simulata::Modello& m) {
                        m.eventi.persona = {{static_cast<int>(TipoEvento::spostamento), m.orologio - 100000},
                                            {static_cast<int>(TipoEvento::tastoGiu), m.orologio - 100000}};
                    },
                    "persona_attiva"}),
    NomeCaso{});

}  // namespace
}  // namespace controllo::prova
