#include <gtest/gtest.h>

#include <functional>

#include "finestre_supporto.h"
#include "inventory/finestre.h"
#include "inventory/memo.h"
#include "inventory/ruolo.h"

namespace controllo::prova {
namespace {

constexpr Rettangolo r{100, 100, 400, 300};
const std::string pannelli = "com.apple.appkit.xpc.openAndSavePanelService";

std::vector<std::uint32_t> numeriGrezzi(Scena& scena) {
    std::vector<std::uint32_t> n;
    for (const auto& f : grezze(scena.contesto)) n.push_back(f.id);
    return n;
}

Valore conBounds(Valore d, Valore bounds) {
    d["kCGWindowBounds"] = std::move(bounds);
    return d;
}

Valore con(Valore d, const char* chiave, Valore valore) {
    if (valore.is_null())
        d.erase(chiave);
    else
        d[chiave] = std::move(valore);
    return d;
}

struct CasoGrezza {
    const char* nome;
    Valore finestra;
    bool tenuta;
};

class Grezze : public testing::TestWithParam<CasoGrezza> {};

// Window 1 before and window 3 after the case's entry show that a bad entry skips alone.
TEST_P(Grezze, VoceTenutaOScartata) {
    simulata::Modello m;
    *m.finestre.elenco = Valore::array({dizionario(1, 10, r), GetParam().finestra, dizionario(3, 10, r)});
    Scena scena(m);
    const auto numeri = numeriGrezzi(scena);
    const std::vector<std::uint32_t> attesi =
        GetParam().tenuta ? std::vector<std::uint32_t>{1, 2, 3} : std::vector<std::uint32_t>{1, 3};
    EXPECT_EQ(numeri, attesi);
}

const Valore base = dizionario(2, 10, r);

INSTANTIATE_TEST_SUITE_P(
    Inventario, Grezze,
    testing::Values(
        CasoGrezza{"Ordinaria", base, true}, CasoGrezza{"AlfaZero", con(base, "kCGWindowAlpha", 0), false},
        CasoGrezza{"AlfaNegativo", con(base, "kCGWindowAlpha", -0.1), false},
        CasoGrezza{"AlfaNaN", con(base, "kCGWindowAlpha", "nan"), false},
        CasoGrezza{"AlfaAssente", con(base, "kCGWindowAlpha", nullptr), true},
        CasoGrezza{"AlfaTestoNonNumero", con(base, "kCGWindowAlpha", "opaca"), true},
        CasoGrezza{"AlfaTesto", con(base, "kCGWindowAlpha", "0.5"), true},
        CasoGrezza{"NumeroTesto", con(base, "kCGWindowNumber", "2"), true},
        CasoGrezza{"SenzaNumero", con(base, "kCGWindowNumber", nullptr), false},
        CasoGrezza{"SenzaPid", con(base, "kCGWindowOwnerPID", nullptr), false},
        CasoGrezza{"SenzaBounds", con(base, "kCGWindowBounds", nullptr), false},
        CasoGrezza{"BoundsNonDizionario", conBounds(base, "100,100,400,300"), false},
        CasoGrezza{"BoundsIncompleti", conBounds(base, {{"X", 0}, {"Y", 0}, {"Width", 10}}), false},
        CasoGrezza{"BoundsConTesto", conBounds(base, {{"X", 0}, {"Y", 0}, {"Width", "10"}, {"Height", 10}}), false},
        CasoGrezza{"LarghezzaZero", conBounds(base, {{"X", 0}, {"Y", 0}, {"Width", 0}, {"Height", 10}}), false},
        CasoGrezza{"AltezzaZero", conBounds(base, {{"X", 0}, {"Y", 0}, {"Width", 10}, {"Height", 0}}), false},
        CasoGrezza{"LarghezzaNegativa", conBounds(base, {{"X", 0}, {"Y", 0}, {"Width", -10}, {"Height", 10}}), true},
        CasoGrezza{"AltroLivelloESenzaTitolo", con(con(base, "kCGWindowLayer", 25), "kCGWindowName", nullptr), true},
        CasoGrezza{"NonDizionario", Valore::array({1, 2}), false}),
    NomeCaso());

TEST(Grezze, ServerMutoOStrano) {
    for (const auto& elenco : {std::optional<Valore>{}, std::optional<Valore>{Valore::object()}}) {
        simulata::Modello m;
        m.finestre.elenco = elenco;
        Scena scena(m);
        EXPECT_TRUE(grezze(scena.contesto).empty());
    }
}

TEST(Grezze, OgniChiamataRilegge) {
    simulata::Modello m;
    m.finestre.elenco->push_back(dizionario(1, 10, r));
    Scena scena(m);
    EXPECT_EQ(numeriGrezzi(scena), std::vector<std::uint32_t>{1});
    scena.modello().finestre.elenco->push_back(dizionario(2, 10, r));
    EXPECT_EQ(numeriGrezzi(scena), (std::vector<std::uint32_t>{1, 2}));
    const auto f = grezze(scena.contesto).front();
    EXPECT_EQ(f.pid, 10);
    EXPECT_EQ(f.bounds, r);
    EXPECT_EQ(f.info, dizionario(1, 10, r));
}

TEST(FinestreAX, FocalizzataDaSolaAltrimentiTutte) {
    Scrivania s;
    const auto a = s.finestraAX(10, r, "A");
    const auto b = s.finestraAX(10, r, "B");
    {
        Scena scena(s.modello);
        EXPECT_EQ(finestreAX(scena.contesto, 10), (std::vector<ElementoAX>{a, b}));
        EXPECT_TRUE(finestreAX(scena.contesto, 99).empty());
    }
    s.focalizza(10, b);
    Scena scena(s.modello);
    EXPECT_EQ(finestreAX(scena.contesto, 10), std::vector<ElementoAX>{b});
    scena.modello().ax.elementi[scena.modello().ax.applicazioni[10] - 1].attributi["AXFocusedWindow"] = {
        ErroreAX::nessuno, "b"};
    EXPECT_EQ(finestreAX(scena.contesto, 10), (std::vector<ElementoAX>{a, b}));
    scena.modello().accessibilita = false;
    EXPECT_TRUE(finestreAX(scena.contesto, 10).empty());
}

TEST(TitoloAX, SoloTesto) {
    Scrivania s;
    const auto e = s.finestraAX(10, r, "Lettera");
    Scena scena(s.modello);
    EXPECT_EQ(titoloAX(scena.contesto, e), "Lettera");
    auto& titolo = scena.modello().ax.elementi[e.rif - 1].attributi["AXTitle"];
    titolo = {ErroreAX::nessuno, 5.0};
    EXPECT_EQ(titoloAX(scena.contesto, e), "");
    titolo = {ErroreAX::nessunValore, std::string("nascosto")};
    EXPECT_EQ(titoloAX(scena.contesto, e), "");
    EXPECT_FALSE(attributoAX(scena.contesto, e, "AXTitle"));
    titolo = {ErroreAX::nessuno, {}};
    EXPECT_FALSE(attributoAX(scena.contesto, e, "AXTitle"));
    EXPECT_FALSE(attributoAX(scena.contesto, e, "AXNessuno"));
}

// Window 1 of program 10 at r; the case sets up the program's accessibility windows.
struct CasoRuolo {
    const char* nome;
    Valore livello;
    std::function<void(Scrivania&)> prepara;
    std::string ruolo;
};

class Ruolo : public testing::TestWithParam<CasoRuolo> {};

TEST_P(Ruolo, DellaFinestra) {
    Scrivania s;
    s.programma(10);
    GetParam().prepara(s);
    Scena scena(s.modello);
    const FinestraGrezza finestra{1, 10, r, dizionario(1, 10, r, "D", GetParam().livello)};
    EXPECT_EQ(ruolo(scena.contesto, finestra), GetParam().ruolo);
    if (GetParam().ruolo == "menu") {
        EXPECT_EQ(scena.modello().ax.letture, 0);
    }
    MemoIdentita memo(scena.contesto);
    EXPECT_EQ(ruolo(memo, finestra), GetParam().ruolo) << "the request's memo of the owner's elements";
}

void focalizzata(Scrivania& s, Rettangolo q, std::optional<std::string> sottoruolo) {
    s.focalizza(10, s.finestraAX(10, q, "D", std::move(sottoruolo)));
}

INSTANTIATE_TEST_SUITE_P(
    Inventario, Ruolo,
    testing::Values(
        CasoRuolo{"Livello25", 25, [](Scrivania& s) { focalizzata(s, r, "AXSheet"); }, "menu"},
        CasoRuolo{"LivelloNegativo", -1, [](Scrivania& s) { focalizzata(s, r, "AXSheet"); }, "menu"},
        CasoRuolo{"LivelloMezzo", 0.5, [](Scrivania& s) { focalizzata(s, r, "AXSheet"); }, "foglio"},
        CasoRuolo{"LivelloAssente", nullptr, [](Scrivania& s) { focalizzata(s, r, "AXDialog"); }, "dialogo"},
        CasoRuolo{"SenzaAccessibilita", 0, [](Scrivania&) {}, "finestra"},
        CasoRuolo{"TolleranzaTre", 0,
                  [](Scrivania& s) {
                      focalizzata(s, {103, 97, 403, 297}, "AXDialog");
                  },
                  "dialogo"},
        CasoRuolo{"TreEMezzoInX", 0,
                  [](Scrivania& s) {
                      focalizzata(s, {103.5, 100, 400, 300}, "AXDialog");
                  },
                  "finestra"},
        CasoRuolo{"TreEMezzoInAltezza", 0,
                  [](Scrivania& s) {
                      focalizzata(s, {100, 100, 400, 296.5}, "AXDialog");
                  },
                  "finestra"},
        CasoRuolo{"FoglioMaiuscolo", 0, [](Scrivania& s) { focalizzata(s, r, "UNSHEETTO"); }, "foglio"},
        CasoRuolo{"SottoruoloVuoto", 0, [](Scrivania& s) { focalizzata(s, r, ""); }, "finestra"},
        CasoRuolo{"SottoruoloAssente", 0, [](Scrivania& s) { focalizzata(s, r, std::nullopt); }, "finestra"},
        CasoRuolo{"SottoruoloNonTesto", 0,
                  [](Scrivania& s) {
                      const auto e = s.finestraAX(10, r);
                      s.elemento(e).attributi["AXSubrole"] = {ErroreAX::nessuno, 3.0};
                  },
                  "finestra"},
        CasoRuolo{"StandardNonChiudeLaRicerca", 0,
                  [](Scrivania& s) {
                      s.finestraAX(10, r, "D", "AXStandardWindow");
                      s.finestraAX(10, {0, 0, 10, 10}, "X", "AXSheet");
                      s.finestraAX(10, r, "D", "AXDialog");
                  },
                  "dialogo"},
        CasoRuolo{"SoloLaFocalizzata", 0,
                  [](Scrivania& s) {
                      focalizzata(s, {0, 0, 50, 50}, "AXStandardWindow");
                      s.finestraAX(10, r, "D", "AXDialog");
                  },
                  "finestra"},
        CasoRuolo{"PosizioneIlleggibile", 0,
                  [](Scrivania& s) {
                      const auto e = s.finestraAX(10, r, "D", "AXDialog");
                      s.elemento(e).attributi["AXPosition"].errore = ErroreAX::nonCompletato;
                  },
                  "finestra"},
        CasoRuolo{
            "DimensioneDelTipoSbagliato", 0,
            [](Scrivania& s) {
                const auto e = s.finestraAX(10, r, "D", "AXDialog");
                s.elemento(e).attributi["AXSize"] = {ErroreAX::nessuno, ValoreGeometricoAX{tipoPuntoAX, 400, 300}};
            },
            "finestra"}),
    NomeCaso());

// The panel service 30 shows a window whose chain of parents reaches program 10 `sopra`
// levels above it.
struct CasoAllegata {
    const char* nome;
    int sopra;
    std::optional<std::string> identificatore;
    bool allegata;
};

class Allegata : public testing::TestWithParam<CasoAllegata> {};

TEST_P(Allegata, CatenaDeiGenitori) {
    Scrivania s;
    const std::string chiave = s.programma(10);
    s.programma(30);
    s.modello.programmi.back().app.identificatoreBundle = GetParam().identificatore;
    auto e = s.finestraAX(30, r, "Apri");
    for (int i = 0; i < GetParam().sopra; ++i) {
        simulata::ElementoSimulato genitore;
        genitore.pid = i + 1 == GetParam().sopra ? 10 : 30;
        const auto g = s.modello.ax.aggiungi(std::move(genitore));
        s.elemento(e).attributi["AXParent"] = {ErroreAX::nessuno, g};
        e = g;
    }
    if (GetParam().sopra == 0) s.elemento(e).pid = 10;
    Scena scena(s.modello);
    EXPECT_EQ(allegata(Richiesta(scena.contesto), 30, chiave), GetParam().allegata);
    EXPECT_EQ(stessoProgramma(Richiesta(scena.contesto), FinestraGrezza{9, 30, r, dizionario(9, 30, r)}, chiave),
              GetParam().allegata);
    if (GetParam().identificatore != pannelli) {
        EXPECT_EQ(scena.modello().ax.letture, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Inventario, Allegata,
                         testing::Values(CasoAllegata{"LaFinestraStessa", 0, pannelli, true},
                                         CasoAllegata{"UnLivelloSopra", 1, pannelli, true},
                                         CasoAllegata{"UndiciLivelliSopra", 11, pannelli, true},
                                         CasoAllegata{"DodiciLivelliSopra", 12, pannelli, false},
                                         CasoAllegata{"AltroServizio", 1, "com.apple.altro", false},
                                         CasoAllegata{"MaiuscoleDiverse", 1,
                                                      "com.apple.appkit.xpc.OpenAndSavePanelService", false},
                                         CasoAllegata{"SenzaIdentificatore", 1, std::nullopt, false}),
                         NomeCaso());

TEST(Allegata, PidIlleggibileNonFermaLaRicerca) {
    Scrivania s;
    const std::string chiave = s.programma(10);
    s.programma(30);
    s.modello.programmi.back().app.identificatoreBundle = pannelli;
    const auto e = s.finestraAX(30, r, "Apri");
    s.elemento(e).pid.reset();
    s.applicazioneAX(10);
    s.elemento(e).attributi["AXParent"] = {ErroreAX::nessuno, ElementoAX{s.modello.ax.applicazioni[10]}};
    Scena scena(s.modello);
    EXPECT_TRUE(allegata(Richiesta(scena.contesto), 30, chiave));
    EXPECT_FALSE(allegata(Richiesta(scena.contesto), 99, chiave));
}

TEST(StessoProgramma, FinestraPropriaSenzaLettureAX) {
    Scrivania s;
    const std::string chiave = s.programma(10);
    Scena scena(s.modello);
    EXPECT_TRUE(stessoProgramma(Richiesta(scena.contesto), FinestraGrezza{1, 10, r, dizionario(1, 10, r)}, chiave));
    EXPECT_FALSE(stessoProgramma(Richiesta(scena.contesto), FinestraGrezza{1, 11, r, dizionario(1, 11, r)}, chiave));
    EXPECT_EQ(scena.modello().ax.letture, 0);
}

}  // namespace
}  // namespace controllo::prova
