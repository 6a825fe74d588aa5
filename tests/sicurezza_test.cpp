#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "activation/gruppo.h"
#include "base/bundle.h"
#include "base/errore.h"
#include "finestre_supporto.h"
#include "input_supporto.h"
#include "platform/simulata/scenario.h"

namespace controllo::prova {
namespace {

// --- The error text a person reads is cut at a character boundary.

struct CasoErrore {
    const char* nome;
    std::string messaggio;
    std::string atteso;
};

std::string ripeti(const std::string& pezzo, std::size_t volte) {
    std::string testo;
    for (std::size_t i = 0; i < volte; ++i) testo += pezzo;
    return testo;
}

class TestoErrore : public testing::TestWithParam<CasoErrore> {};

TEST_P(TestoErrore, TagliatoAlCarattere) {
    Scena scena;
    const Esecutore esecutore = [](Contesto&, const Valore&) -> Valore { throw ErroreNativo(GetParam().messaggio); };
    EXPECT_EQ(Valore::parse(rispondi(scena.contesto, "{}", esecutore))["errore"], GetParam().atteso);
}

INSTANTIATE_TEST_SUITE_P(Sicurezza, TestoErrore,
                         testing::Values(CasoErrore{"breve", "Non va.", "Non va."},
                                         CasoErrore{"trecento", std::string(300, 'x'), std::string(300, 'x')},
                                         CasoErrore{"lungo", std::string(5000, 'x'), std::string(300, 'x') + "…"},
                                         // 300 characters of two code points each take 600 bytes: none is split.
                                         CasoErrore{"combinati", ripeti("e\u0301", 400), ripeti("e\u0301", 300) + "…"},
                                         CasoErrore{"emoji", ripeti("\U0001F44D\U0001F3FD", 301),
                                                    ripeti("\U0001F44D\U0001F3FD", 300) + "…"}),
                         NomeCaso());

TEST(TestoErrore, UnaRigaEnormeNonVieneRipetuta) {
    Scena scena;
    const auto r = scena.chiedi("{\"a\":\"" + std::string(5'000'000, 'x'));
    EXPECT_EQ(r["codice"], "nativo");
    const std::string errore = r["errore"];
    EXPECT_LE(errore.size(), 300u + std::string("…").size());
    EXPECT_TRUE(errore.ends_with("…")) << errore;
}

// --- A text is bounded by the key events it costs as well as by its characters.

struct CasoUnita {
    const char* nome;
    std::string testo;
    bool accettato;
};

class UnitaDelTesto : public testing::TestWithParam<CasoUnita> {};

TEST_P(UnitaDelTesto, Digita) {
    Scena scena(scrivaniaInput());
    const auto r = scena.chiedi(comandoSu("digita", {{"testo", GetParam().testo}}));
    if (GetParam().accettato) {
        EXPECT_EQ(codiceDi(r), "") << r.dump();
        return;
    }
    EXPECT_EQ(codiceDi(r), "testo");
    EXPECT_EQ(r["errore"], "Il testo è troppo lungo da digitare: al massimo 80.000 unità UTF-16.");
    EXPECT_TRUE(scena.modello().eventi.postati.empty());
}

INSTANTIATE_TEST_SUITE_P(Sicurezza, UnitaDelTesto,
                         testing::Values(CasoUnita{"ventimilaBandiere", ripeti("\U0001F1EE\U0001F1F9", 20000), true},
                                         CasoUnita{"unCarattereAlLimite", "a" + ripeti("\u0301", 79999), true},
                                         CasoUnita{"unCarattereOltre", "a" + ripeti("\u0301", 80000), false},
                                         CasoUnita{"unMilioneDiAccenti", "a" + ripeti("\u0301", 1000000), false}),
                         NomeCaso());

// --- Keys and paths under the platform's rule: two files café (NFC) and cafe\u0301 (NFD).

const std::string nfc = "/x/caf\u00e9";
const std::string nfd = "/x/cafe\u0301";

// The NFD program comes first in the workspace and in front on screen.
simulata::Modello dueCaffe(bool canoniche) {
    Scrivania s;
    s.modello.chiaviCanoniche = canoniche;
    s.modello.programmi.push_back(programmaSimulato(20, nfd, "NFD"));
    s.modello.programmi.push_back(programmaSimulato(10, nfc, "NFC"));
    s.finestra(2, 20, {0, 0, 400, 300}, "Di NFD");
    s.finestra(1, 10, {500, 0, 400, 300}, "Di NFC");
    s.modello.lanci.push_back(simulata::Lancio{nfd, std::nullopt, 0, std::nullopt});
    s.modello.lanci.push_back(simulata::Lancio{nfc, std::nullopt, 0, std::nullopt});
    return s.modello;
}

Valore suCaffe(const std::string& comando, const std::string& programma, Valore campi = Valore::object()) {
    campi["comando"] = comando;
    campi["programma"] = chiaveDi(programma);
    campi["consentiti"] = {chiaveDi(nfc)};
    return campi;
}

TEST(ChiaviEsatte, LaFinestraDelFileGiusto) {
    Scena scena(dueCaffe(false));
    EXPECT_EQ(scena.chiedi(suCaffe("posizione", nfc))["finestra"]["id"], "1");
    EXPECT_EQ(scena.chiedi(suCaffe("posizione", nfd))["codice"], "non_consentito");
    EXPECT_EQ(scena.chiedi(suCaffe("cattura", nfd))["codice"], "non_consentito");
}

TEST(ChiaviEsatte, ApriNonAvviaLAltroFile) {
    Scena scena(dueCaffe(false));
    EXPECT_EQ(scena.chiedi(suCaffe("apri", nfc, {{"avvio", nfd}}))["codice"], "non_consentito");
    EXPECT_TRUE(scena.modello().aperture.empty());
    EXPECT_EQ(scena.chiedi(suCaffe("apri", nfc, {{"avvio", nfc}}))["ok"], true);
    ASSERT_EQ(scena.modello().aperture.size(), 1u);
    EXPECT_EQ(scena.modello().aperture[0].percorso, nfc);
}

TEST(ChiaviCanoniche, LeDueFormeSonoLoStessoFile) {
    Scena scena(dueCaffe(true));
    EXPECT_EQ(scena.chiedi(suCaffe("posizione", nfd))["finestra"]["id"], "2");
    EXPECT_EQ(scena.chiedi(suCaffe("apri", nfc, {{"avvio", nfd}}))["ok"], true);
}

// --- One panel service process showing a panel for program 10 and one for program 20.

const Rettangolo finestraA{0, 0, 800, 600};
const Rettangolo finestraB{900, 0, 800, 600};
const std::string pannelli = "com.apple.appkit.xpc.openAndSavePanelService";

struct CasoPannelli {
    const char* nome;
    Rettangolo dialogoB;
    std::vector<std::uint32_t> gruppoA;
    std::vector<std::uint32_t> gruppoB;
};

// Windows front to back: B's panel 4, A's panel 3 (focused), A's window 1, B's window 2.
simulata::Modello pannelliCondivisi(Rettangolo dialogoA, Rettangolo dialogoB) {
    Scrivania s;
    s.programma(10);
    s.programma(20);
    s.programma(30);
    s.modello.programmi.back().app.identificatoreBundle = pannelli;
    s.finestra(4, 30, dialogoB, "Apri");
    s.finestra(3, 30, dialogoA, "Apri");
    s.finestra(1, 10, finestraA);
    s.finestra(2, 20, finestraB);
    const auto a = s.finestraAX(10, finestraA, "Documento");
    const auto b = s.finestraAX(20, finestraB, "Documento");
    const auto pannelloA = s.finestraAX(30, dialogoA, "Apri");
    const auto pannelloB = s.finestraAX(30, dialogoB, "Apri");
    s.elemento(pannelloA).attributi["AXParent"] = {ErroreAX::nessuno, a};
    s.elemento(pannelloB).attributi["AXParent"] = {ErroreAX::nessuno, b};
    s.focalizza(30, pannelloA);
    s.modello.frontale = 30;
    return s.modello;
}

std::vector<std::uint32_t> numeri(const std::vector<FinestraGrezza>& finestre) {
    std::vector<std::uint32_t> n;
    for (const auto& f : finestre) n.push_back(f.id);
    return n;
}

class PannelliCondivisi : public testing::TestWithParam<CasoPannelli> {};

TEST_P(PannelliCondivisi, OgniPannelloColSuoProgramma) {
    Scena scena(pannelliCondivisi({100, 100, 400, 300}, GetParam().dialogoB));
    const Target a{chiaveDi("/bin/p10"), std::nullopt, ""};
    const Target b{chiaveDi("/bin/p20"), std::nullopt, ""};
    EXPECT_EQ(numeri(gruppo(Richiesta(scena.contesto), a).tutte), GetParam().gruppoA);
    EXPECT_EQ(numeri(gruppo(Richiesta(scena.contesto), b).tutte), GetParam().gruppoB);
    const Valore posizione = {{"comando", "posizione"}, {"programma", a.chiave}, {"consentiti", {a.chiave}}};
    EXPECT_EQ(scena.chiedi(posizione)["finestra"]["id"], std::to_string(GetParam().gruppoA.front()));
}

INSTANTIATE_TEST_SUITE_P(Sicurezza, PannelliCondivisi,
                         testing::Values(CasoPannelli{"postiDiversi", {1000, 100, 400, 300}, {3, 1}, {4, 2}},
                                         // Two panels in one place cannot be told apart: neither joins a program.
                                         CasoPannelli{"nelloStessoPosto", {100, 100, 400, 300}, {1}, {2}}),
                         NomeCaso());

// --- A chosen window of the parent is refused, save its test window.

struct CasoScelta {
    const char* nome;
    std::vector<std::string> argomenti;
    std::uint32_t id;
    std::int32_t processo;
    bool accettata;
};

simulata::Modello conGenitore() {
    Scrivania s;
    s.programma(400, "Tamrin");
    s.programma(42, "Editor");
    s.finestra(7, 400, {0, 0, 400, 300}, "Tamrin");
    s.finestra(8, 400, {0, 400, 400, 300}, std::string(titoloProva) + " 2");
    s.finestra(5, 42, {500, 0, 400, 300}, "Documento");
    return s.modello;
}

class SceltaDelGenitore : public testing::TestWithParam<CasoScelta> {};

TEST_P(SceltaDelGenitore, Target) {
    const auto& caso = GetParam();
    Scena scena(conGenitore(), caso.argomenti);
    const Valore richiesta = {{"comando", "posizione"}, {"id", caso.id}, {"processo", caso.processo}};
    const Valore r = scena.chiedi(richiesta);
    if (caso.accettata) {
        EXPECT_EQ(r["ok"], true) << r.dump();
        return;
    }
    EXPECT_EQ(r["codice"], "finestra");
    EXPECT_EQ(r["errore"], "La finestra scelta non è valida.");
}

const std::vector<std::string> genitore400 = {"controllo", "--genitore", "400"};

INSTANTIATE_TEST_SUITE_P(Sicurezza, SceltaDelGenitore,
                         testing::Values(CasoScelta{"finestraDelGenitore", genitore400, 7, 400, false},
                                         CasoScelta{"finestraDiProva", genitore400, 8, 400, true},
                                         CasoScelta{"finestraDelGenitoreConAltroProcesso", genitore400, 7, 42, false},
                                         CasoScelta{"finestraInesistenteDelGenitore", genitore400, 99, 400, false},
                                         CasoScelta{"finestraDiUnAltro", genitore400, 5, 42, true},
                                         CasoScelta{"senzaGenitore", {"controllo"}, 7, 400, true}),
                         NomeCaso());

// --- An Info.plist is read only when it is a small regular file.

struct CasoInfo {
    const char* nome;
    std::function<void(const std::string& info)> crea;
    bool letto;
};

const std::string plistMinimo =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
    "<string>org.esempio.a</string></dict></plist>";

class InfoDelBundle : public testing::TestWithParam<CasoInfo> {};

TEST_P(InfoDelBundle, LettoSoloSeRegolareEPiccolo) {
    CartellaTemporanea cartella;
    const std::string bundle = cartella / "A.app";
    std::filesystem::create_directories(bundle + "/Contents");
    GetParam().crea(bundle + "/Contents/Info.plist");
    const auto letto = apriBundle(bundle);
    EXPECT_EQ(letto && letto->identificatore == "org.esempio.a", GetParam().letto);
}

void scrivi(const std::string& file, const std::string& contenuto) {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(contenuto.data(), 1, contenuto.size(), f);
    std::fclose(f);
}

INSTANTIATE_TEST_SUITE_P(
    Sicurezza, InfoDelBundle,
    testing::Values(
        CasoInfo{"regolare", [](const std::string& f) { scrivi(f, plistMinimo); }, true},
        CasoInfo{"grandeFinoAlLimite",
                 [](const std::string& f) {
                     scrivi(f, plistMinimo + std::string(4 * 1024 * 1024 - plistMinimo.size(), ' '));
                 },
                 true},
        CasoInfo{"oltreIlLimite",
                 [](const std::string& f) { scrivi(f, plistMinimo + std::string(4 * 1024 * 1024, ' ')); }, false},
        CasoInfo{"fifo", [](const std::string& f) { ::mkfifo(f.c_str(), 0600); }, false},
        CasoInfo{"collegamentoADevZero", [](const std::string& f) { ::symlink("/dev/zero", f.c_str()); }, false},
        CasoInfo{"collegamentoAUnFile",
                 [](const std::string& f) {
                     scrivi(f + ".vero", plistMinimo);
                     ::symlink((f + ".vero").c_str(), f.c_str());
                 },
                 true}),
    NomeCaso());

// --- Numbers of a scenario that do not fit their member make it invalid.

struct CasoNumero {
    const char* nome;
    const char* scenario;
    const char* messaggio;  // empty: the scenario loads
};

class NumeriDelloScenario : public testing::TestWithParam<CasoNumero> {};

TEST_P(NumeriDelloScenario, NelRango) {
    std::string errore;
    try {
        simulata::modelloDaScenario(Valore::parse(GetParam().scenario), {"."});
    } catch (const ErroreNativo& e) {
        errore = e.what();
    }
    EXPECT_EQ(errore, GetParam().messaggio);
}

INSTANTIATE_TEST_SUITE_P(
    Sicurezza, NumeriDelloScenario,
    testing::Values(
        CasoNumero{"pidValido", R"({"programmi":[{"pid":-2147483648}],"frontale":2147483647})", ""},
        CasoNumero{"pidEnorme", R"({"programmi":[{"pid":1e20}]})",
                   "Lo scenario non è valido: programmi[0].pid: serve un intero da -2147483648 a 2147483647."},
        CasoNumero{"pidDecimale", R"({"programmi":[{"pid":1.5}]})",
                   "Lo scenario non è valido: programmi[0].pid: serve un intero da -2147483648 a 2147483647."},
        CasoNumero{"frontaleEnorme", R"({"frontale":1e300})",
                   "Lo scenario non è valido: scenario.frontale: serve un intero da -2147483648 a 2147483647."},
        CasoNumero{"frontaleDopoAttivazione", R"({"programmi":[{"pid":1,"frontaleDopoAttivazione":-3e9}]})",
                   "Lo scenario non è valido: programmi[0].frontaleDopoAttivazione: serve un intero da -2147483648 "
                   "a 2147483647."},
        CasoNumero{"pidDelLancio", R"({"lanci":[{"percorso":"/a","programma":{"pid":4294967296}}]})",
                   "Lo scenario non è valido: lanci[0].programma.pid: serve un intero da -2147483648 a 2147483647."},
        CasoNumero{"pidAX", R"({"processiAX":[{"pid":3e9}]})",
                   "Lo scenario non è valido: processiAX[0].pid: serve un intero da -2147483648 a 2147483647."},
        CasoNumero{"pidDiElementoAX", R"({"processiAX":[{"pid":1,"elementi":[{"pid":1e20}]}]})",
                   "Lo scenario non è valido: processiAX[0].elementi[0].pid: serve un intero da -2147483648 a "
                   "2147483647."},
        CasoNumero{"finestraAXNegativa", R"({"processiAX":[{"pid":1,"elementi":[{"finestra":-1}]}]})",
                   "Lo scenario non è valido: processiAX[0].elementi[0].finestra: serve un intero da 0 a 4294967295."},
        CasoNumero{"erroreAX", R"({"processiAX":[{"pid":1,"attributi":{"AXTitle":{"errore":10000000000}}}]})",
                   "Lo scenario non è valido: processiAX[0].attributi.AXTitle.errore: serve un intero da -2147483648 "
                   "a 2147483647."},
        CasoNumero{"tipoDiEvento", R"({"eventiNonCreabili":[99999999999]})",
                   "Lo scenario non è valido: eventiNonCreabili[0]: serve un intero da 0 a 2147483647."}),
    NomeCaso());

}  // namespace
}  // namespace controllo::prova
