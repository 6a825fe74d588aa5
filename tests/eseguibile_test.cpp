#include <gtest/gtest.h>

#include <sstream>

#include "platform/scelta.h"
#include "processo.h"
#include "protocol/avvio.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

const std::string esempio = std::string(CONTROLLO_RADICE) + "/examples/scrivania.json";

TEST(Eseguibile, IngressoVuotoEsceSubitoConZero) {
    const auto esito = eseguiHelper({}, "");
    EXPECT_EQ(esito.uscita, "");
    EXPECT_EQ(esito.errori, "");
    EXPECT_EQ(esito.stato, 0);
}

TEST(Eseguibile, BustaByteperByteSenzaScenarioNeDisplay) {
    const std::string ingresso =
        "\n[1]\n{}\n{\"richiesta\":\"a\",\"comando\":\"Finestre\"}\n"
        "{\"richiesta\":\"b\",\"comando\":\"vola\",\"programma\":\"linux:x\",\"consentiti\":[\"linux:x\"]}\n"
        "{\"richiesta\":\"c\",\"comando\":\"vola\",\"programma\":\"linux:x\"}\n"
        "{\"richiesta\":\"d\",\"comando\":\"finestre\"}\n"
        "{\"richiesta\":\"e\",\"comando\":\"programmi\"}\r\n"
        "{\"richiesta\":\"f\",\"comando\":\"richiedi-schermo\"}";
    const auto esito = eseguiHelper({"--genitore", "1"}, ingresso);
    EXPECT_EQ(esito.errori, "");
    EXPECT_EQ(esito.stato, 0);
    const std::string finestra = R"({"codice":"finestra","errore":"La finestra scelta non è valida.",)";
    const std::string atteso =
        R"({"codice":"nativo","errore":"[json.exception.parse_error.101] parse error at line 1, column 1: )"
        R"(syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal","id":"","ok":false})"
        "\n"
        R"({"codice":"protocollo","errore":"Richiesta non valida.","id":"","ok":false})"
        "\n" +
        finestra +
        R"("id":"","ok":false})"
        "\n" +
        finestra +
        R"("id":"a","ok":false})"
        "\n"
        R"({"codice":"comando","errore":"Comando non riconosciuto.","id":"b","ok":false})"
        "\n"
        R"({"codice":"non_consentito","errore":"Questo programma non è stato autorizzato in questa chat.","id":"c","ok":false})"
        "\n"
        R"({"finestre":[],"id":"d","ok":true})"
        "\n"
        R"({"id":"e","ok":true,"programmi":[]})"
        "\n"
        R"({"concesso":false,"id":"f","ok":true})"
        "\n";
    EXPECT_EQ(esito.uscita, atteso);
}

TEST(Eseguibile, RigaDiSessantaquattroMegabyte) {
    const std::string lunga =
        "{\"richiesta\":\"l\",\"x\":\"" + std::string(64 << 20, 'a') + "\"}\n{\"richiesta\":\"m\"}\n";
    const auto esito = eseguiHelper({}, lunga);
    EXPECT_EQ(esito.errori, "");
    ASSERT_EQ(std::count(esito.uscita.begin(), esito.uscita.end(), '\n'), 2);
    EXPECT_NE(esito.uscita.find("\"id\":\"m\""), std::string::npos);
}

TEST(Eseguibile, UscitaChiusaDalLettoreFinisceInSilenzio) {
    std::string ingresso;
    for (int i = 0; i < 20000; ++i) ingresso += "{\"comando\":\"identifica\",\"avvio\":\"/usr/bin/x\"}\n";
    const auto esito = eseguiHelper({}, ingresso, 100);
    EXPECT_FALSE(esito.segnale);
    EXPECT_EQ(esito.errori, "");
}

// The input runs dry in the middle of lines, and the slow reader fills the output pipe in
// the middle of every reply (a capture is over 200 KB): each request still gets one whole line.
TEST(Eseguibile, TubiNonBloccantiOgniRispostaIntera) {
    std::string ingresso;
    for (int i = 1; i <= 50; ++i)
        ingresso +=
            R"({"richiesta":")" + std::to_string(i) +
            R"(","comando":"cattura","programma":"mac:org.esempio.Editor","consentiti":["mac:org.esempio.Editor"]})"
            "\n";
    const auto esito =
        eseguiHelperNonBloccante({"--simulazione", esempio}, ingresso, 50, 16384, std::chrono::microseconds(1000));
    EXPECT_EQ(esito.stato, 0);
    EXPECT_EQ(esito.errori, "");
    ASSERT_TRUE(esito.uscita.ends_with("\n"));
    std::size_t inizio = 0;
    int numero = 0;
    for (std::size_t fine; (fine = esito.uscita.find('\n', inizio)) != std::string::npos; inizio = fine + 1) {
        const Valore r = Valore::parse(esito.uscita.substr(inizio, fine - inizio));
        EXPECT_EQ(r["id"], std::to_string(++numero));
        EXPECT_EQ(r["ok"], true) << r.dump().substr(0, 300);
        EXPECT_TRUE(r.contains("immagine"));
    }
    EXPECT_EQ(numero, 50);
}

TEST(Eseguibile, ScenarioDiEsempio) {
    const auto esito = eseguiHelper({"--simulazione", esempio, "--genitore", "400"}, "{\"comando\":\"programmi\"}\n");
    EXPECT_EQ(esito.errori, "");
    const auto r = Valore::parse(esito.uscita);
    ASSERT_EQ(r["ok"], true) << esito.uscita;
    EXPECT_EQ(r["programmi"][0]["chiave"], "mac:org.esempio.Editor");
    EXPECT_EQ(r["programmi"][0]["attivo"], true);
}

// "piattaforma" says which backend start-up chose and why; a --piattaforma that names none
// leaves every other request failing with the reason.
TEST(Eseguibile, LaPiattaformaDiceQualeEPerche) {
    struct Caso {
        std::vector<std::string> argomenti;
        std::string piattaforma, motivo, errore;
    };
    const Caso casi[] = {
        {{"--simulazione", esempio}, "simulata", "--simulazione chiede il desktop simulato di " + esempio + ".", ""},
        {{"--piattaforma", "nessuna"}, "nessuna", "--piattaforma nessuna lo impone.", ""},
        {{"--piattaforma", "x11"},
         "nessuna",
         "--piattaforma x11 lo impone, ma il display X non risponde (DISPLAY non è impostata).",
         ""},
        {{"--piattaforma", "marte"},
         "nessuna",
         "--piattaforma marte lo impone, ma non è una piattaforma: x11, wayland o nessuna.",
         "Piattaforma sconosciuta: \"marte\" (si può chiedere x11, wayland o nessuna)."},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.argomenti.back());
        const auto esito = eseguiHelper(c.argomenti, "{\"comando\":\"piattaforma\"}\n{\"comando\":\"programmi\"}\n");
        EXPECT_EQ(esito.errori, "");
        std::istringstream righe(esito.uscita);
        std::string prima, seconda;
        std::getline(righe, prima);
        std::getline(righe, seconda);
        const auto r = Valore::parse(prima);
        EXPECT_EQ(r.value("piattaforma", ""), c.piattaforma) << prima;
        EXPECT_EQ(r.value("motivo", ""), c.motivo) << prima;
        EXPECT_EQ(Valore::parse(seconda).value("errore", ""), c.errore) << seconda;
    }
}

TEST(Eseguibile, ScenarioIllegibileOgniRichiestaNeDiceIlMotivo) {
    CartellaTemporanea cartella;
    const std::string rotto = cartella.file("rotto.json", R"({"programmi":[{"nome":"senza pid"}]})");
    const auto esito = eseguiHelper({"--simulazione", rotto}, "{\"richiesta\":\"1\"}\n{}\n");
    EXPECT_EQ(esito.errori, "");
    EXPECT_EQ(esito.uscita,
              R"({"codice":"nativo","errore":"Lo scenario non è valido: programmi[0].pid: manca.","id":"1","ok":false})"
              "\n"
              R"({"codice":"nativo","errore":"Lo scenario non è valido: programmi[0].pid: manca.","id":"","ok":false})"
              "\n");
}

}  // namespace
}  // namespace controllo::prova

namespace controllo::prova {
namespace {

TEST(SessioneDaScenario, NonTieneTracciaDiQuelloCheFa) {
    auto scelta = scegliPiattaforma({"controllo", "--simulazione", esempio});
    ASSERT_FALSE(scelta.errore);
    auto& desktop = dynamic_cast<simulata::Desktop&>(*scelta.piattaforma);
    EXPECT_FALSE(desktop.modello.registra);
    auto contesto = avvio(desktop, {"controllo"});
    for (int i = 0; i < 3; ++i) {
        rispondi(
            contesto,
            R"({"comando":"attiva","programma":"mac:org.esempio.Editor","consentiti":["mac:org.esempio.Editor"]})");
        rispondi(
            contesto,
            R"({"comando":"apri","programma":"mac:org.esempio.Calcolatrice","consentiti":["mac:org.esempio.Calcolatrice"],"avvio":")" +
                std::string(CONTROLLO_RADICE) + R"(/examples/programmi/Calcolatrice.app"})");
    }
    EXPECT_TRUE(desktop.modello.pause.empty());
    EXPECT_TRUE(desktop.modello.attivazioni.empty());
    EXPECT_TRUE(desktop.modello.aperture.empty());
    EXPECT_EQ(desktop.modello.programmi.size(), 5u);
}

}  // namespace
}  // namespace controllo::prova
