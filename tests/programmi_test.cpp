#include <gtest/gtest.h>

#include "base/errore.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

simulata::Programma conPolitica(simulata::Programma p, int politica) {
    p.app.politica = politica;
    return p;
}

TEST(Programmi, UnaVocePerChiaveSenzaGenitoreNeAccessori) {
    simulata::Modello m;
    m.programmi = {programmaSimulato(400, "/app/tamrin", "Tamrin"),
                   programmaSimulato(10, "/usr/bin/ed", "Ed uno"),
                   conPolitica(programmaSimulato(11, "/usr/bin/dock", "Dock"), 1),
                   conPolitica(programmaSimulato(12, "/usr/bin/agente", "Agente"), 2),
                   programmaSimulato(13, "/usr/bin/ed", "Ed due"),
                   programmaSimulato(14, "/usr/bin/shell")};
    m.frontale = 13;
    Scena scena(std::move(m), {"controllo", "--genitore", "400"});
    const auto r = scena.chiedi(R"({"comando":"programmi"})");
    EXPECT_EQ(r["programmi"], Valore::parse(R"([
        {"chiave":"mac:exec:/usr/bin/ed","nome":"Ed uno","avvio":"/usr/bin/ed","aperto":true,"attivo":false},
        {"chiave":"mac:exec:/usr/bin/shell","nome":"shell","avvio":"/usr/bin/shell","aperto":true,"attivo":false}])"));
}

TEST(Programmi, SenzaGenitoreNienteEscluso) {
    simulata::Modello m;
    m.programmi = {programmaSimulato(400, "/app/tamrin", "Tamrin")};
    m.frontale = 400;
    Scena scena(std::move(m));
    const auto r = scena.chiedi(R"({"comando":"programmi"})");
    ASSERT_EQ(r["programmi"].size(), 1u);
    EXPECT_EQ(r["programmi"][0]["attivo"], true);
}

TEST(Programmi, NessunFrontaleNessunoAttivo) {
    simulata::Modello m;
    m.programmi = {programmaSimulato(1, "/a"), programmaSimulato(2, "/b")};
    Scena scena(std::move(m));
    const auto r = scena.chiedi(R"({"comando":"programmi"})");
    ASSERT_EQ(r["programmi"].size(), 2u);
    for (const auto& voce : r["programmi"]) EXPECT_EQ(voce["attivo"], false);
}

// "apri" over the simulated workspace, whose launch completions arrive on another thread.
class Apri : public ::testing::Test {
protected:
    CartellaTemporanea cartella;
    std::string editor = cartella.bundle("Editor.app", {{"CFBundleIdentifier", "ab.Editor"}});
    std::string consentito = R"("programma":"mac:ab.Editor","consentiti":["mac:ab.Editor"])";

    Scena scena{[this] {
        simulata::Modello m;
        m.lanci.push_back(simulata::Lancio{editor, std::nullopt, 250000});
        m.lanci.push_back(simulata::Lancio{"/usr/bin/rotto", std::string("Impossibile avviare rotto.")});
        return m;
    }()};

    Valore apri(const std::string& resto) { return scena.chiedi("{\"comando\":\"apri\"," + resto + "}"); }
};

TEST_F(Apri, LancioRiuscitoPoiSettecentoMillisecondi) {
    const auto prima = scena.modello().orologio;
    EXPECT_EQ(apri(consentito + ",\"avvio\":\"" + editor + "\""), Valore::parse(R"({"id":"","ok":true})"));
    ASSERT_EQ(scena.modello().aperture.size(), 1u);
    const auto& apertura = scena.modello().aperture[0];
    EXPECT_EQ(apertura.percorso, editor);
    EXPECT_EQ(apertura.completata, prima + 250000);
    EXPECT_EQ(scena.modello().pause, std::vector<std::int64_t>{700000});
    EXPECT_EQ(scena.modello().orologio, apertura.completata + 700000);
}

TEST_F(Apri, SenzaAvvioApreIlProgrammaInEsecuzione) {
    scena.modello().programmi.push_back(programmaSimulato(5, editor + "/Contents/MacOS/editor", "Editor", editor));
    EXPECT_EQ(apri(consentito)["ok"], true);
    ASSERT_EQ(scena.modello().aperture.size(), 1u);
    EXPECT_EQ(scena.modello().aperture[0].percorso, editor);
}

TEST_F(Apri, SenzaAvvioNeProgrammaNonSiApreNulla) {
    const auto r = apri(consentito);
    EXPECT_EQ(r["codice"], "programma");
    EXPECT_EQ(r["errore"], "Non conosco il programma da aprire.");
    EXPECT_TRUE(scena.modello().aperture.empty());
    EXPECT_TRUE(scena.modello().pause.empty());
}

TEST_F(Apri, ErroreDelWorkspaceSenzaPausa) {
    const auto r = apri(
        R"("programma":"mac:exec:/usr/bin/rotto","consentiti":["mac:exec:/usr/bin/rotto"],"avvio":"/usr/bin/rotto")");
    EXPECT_EQ(r["codice"], "nativo");
    EXPECT_EQ(r["errore"], "Impossibile avviare rotto.");
    EXPECT_EQ(scena.modello().aperture.size(), 1u);
    EXPECT_TRUE(scena.modello().pause.empty());
}

TEST_F(Apri, UnPercorsoEstraneoSottoUnaChiaveConsentitaNonSiApre) {
    const auto r = apri(consentito + R"(,"avvio":"/usr/bin/rotto")");
    EXPECT_EQ(r["codice"], "non_consentito");
    EXPECT_EQ(r["errore"], "Questo programma non è stato autorizzato in questa chat.");
    EXPECT_TRUE(scena.modello().aperture.empty());
}

TEST_F(Apri, IlPercorsoDiUnaSchedaSiApreSempre) {
    const std::string avvio =
        scena.chiedi(R"({"comando":"identifica","avvio":")" + editor + "/\"}")["programma"]["avvio"];
    EXPECT_EQ(apri(consentito + ",\"avvio\":\"" + avvio + "\"")["ok"], true);
}

}  // namespace
}  // namespace controllo::prova
