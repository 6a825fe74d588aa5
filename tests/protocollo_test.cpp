#include <gtest/gtest.h>

#include <cstdio>

#include "protocol/avvio.h"
#include "protocol/ciclo.h"
#include "protocol/esegui.h"
#include "supporto.h"

namespace controllo::prova {
namespace {

struct CasoBusta {
    const char* nome;
    std::string riga;
    std::string risposta;
};

const std::string finestraNonValida = R"({"codice":"finestra","errore":"La finestra scelta non è valida.",)";

// Replies are compared byte for byte: the parent reads them as they stand.
class Busta : public ::testing::TestWithParam<CasoBusta> {};

TEST_P(Busta, Risposta) {
    Scena scena;
    EXPECT_EQ(scena.rispostaGrezza(GetParam().riga), GetParam().risposta);
}

INSTANTIATE_TEST_SUITE_P(
    Righe, Busta,
    ::testing::Values(
        CasoBusta{"matrice", "[1,2]", R"({"codice":"protocollo","errore":"Richiesta non valida.","id":"","ok":false})"},
        CasoBusta{"oggettoVuoto", "{}", finestraNonValida + R"("id":"","ok":false})"},
        CasoBusta{"richiestaNumerica", R"({"richiesta":7})", finestraNonValida + R"("id":"","ok":false})"},
        CasoBusta{"richiestaTesto", R"({"richiesta":"r-1"})", finestraNonValida + R"("id":"r-1","ok":false})"},
        CasoBusta{"crlf", "{\"richiesta\":\"a\"}\r\n", finestraNonValida + R"("id":"a","ok":false})"},
        CasoBusta{"chiaviDoppie", R"({"richiesta":"prima","richiesta":"ultima"})",
                  finestraNonValida + R"("id":"ultima","ok":false})"},
        CasoBusta{"menoZero", R"({"richiesta":"z","id":-0,"processo":1})",
                  finestraNonValida + R"("id":"z","ok":false})"},
        CasoBusta{"comandoSconosciuto",
                  R"({"richiesta":"c","comando":"boh","programma":"mac:x","consentiti":["mac:x"]})",
                  R"({"codice":"comando","errore":"Comando non riconosciuto.","id":"c","ok":false})"},
        CasoBusta{"concesso", R"({"richiesta":"s","comando":"richiedi-schermo"})",
                  R"({"concesso":true,"id":"s","ok":true})"}),
    [](const auto& caso) { return std::string(caso.param.nome); });

TEST(Busta, RigheNonJsonSonoErroriNativi) {
    Scena scena;
    for (const std::string& riga :
         std::vector<std::string>{"", " ", "5", "\"testo\"", "null", "{", "{\"a\":\x01}",
                                  std::string("{\"a\":\"\0\"}", 9), std::string(1000000, '[')}) {
        const auto r = scena.chiedi(riga);
        EXPECT_EQ(r["id"], "");
        EXPECT_EQ(r["ok"], false);
        EXPECT_EQ(r["codice"], "nativo") << riga.substr(0, 20);
        EXPECT_FALSE(r["errore"].get<std::string>().empty());
    }
}

TEST(Busta, MilioniDiMatriciAnnidateChiuse) {
    Scena scena;
    const std::string riga = std::string(1000000, '[') + std::string(1000000, ']');
    EXPECT_EQ(scena.chiedi(riga)["codice"], "protocollo");
}

TEST(Busta, Utf8NonValidoDiventaCarattereDiSostituzione) {
    Scena scena;
    const auto r = scena.chiedi(
        "{\"richiesta\":\"a\xff"
        "b\xe2\x82\"}");
    EXPECT_EQ(r["id"],
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

TEST(Busta, IChiaviDelRisultatoVinconoSullaBusta) {
    Scena scena;
    const Esecutore esecutore = [](Contesto&, const Valore&) { return Valore{{"id", "mio"}, {"x", 1}}; };
    EXPECT_EQ(rispondi(scena.contesto, R"({"richiesta":"r"})", esecutore), R"({"id":"mio","ok":true,"x":1})");
}

TEST(Busta, UnaRispostaConTestoNonValidoNonVaPersa) {
    Scena scena;
    const Esecutore esecutore = [](Contesto&, const Valore&) { return Valore{{"nome", "a\xff"}}; };
    EXPECT_EQ(rispondi(scena.contesto, "{}", esecutore), "{\"id\":\"\",\"nome\":\"a\xEF\xBF\xBD\",\"ok\":true}");
}

std::string eseguiCiclo(Scena& scena, const std::string& ingresso) {
    std::FILE* in = fmemopen(const_cast<char*>(ingresso.data()), ingresso.size(), "r");
    char* dati = nullptr;
    std::size_t lunghezza = 0;
    std::FILE* out = open_memstream(&dati, &lunghezza);
    EXPECT_EQ(cicloRichieste(scena.contesto, in, out, esegui), 0);
    std::fclose(in);
    std::fclose(out);
    std::string uscita(dati, lunghezza);
    std::free(dati);
    return uscita;
}

TEST(Ciclo, UnaRispostaPerRigaInOrdine) {
    Scena scena;
    const std::string uscita =
        eseguiCiclo(scena, "{\"richiesta\":\"1\"}\n\n{\"richiesta\":\"3\"}\r\n{\"richiesta\":\"4\"}");
    std::vector<Valore> risposte;
    std::size_t inizio = 0;
    for (std::size_t fine; (fine = uscita.find('\n', inizio)) != std::string::npos; inizio = fine + 1)
        risposte.push_back(Valore::parse(uscita.substr(inizio, fine - inizio)));
    ASSERT_EQ(risposte.size(), 4u);
    EXPECT_EQ(inizio, uscita.size());
    EXPECT_EQ(risposte[0]["id"], "1");
    EXPECT_EQ(risposte[1]["codice"], "nativo");
    EXPECT_EQ(risposte[2]["id"], "3");
    EXPECT_EQ(risposte[3]["id"], "4");
}

TEST(Ciclo, IngressoVuotoNessunaUscita) {
    Scena scena;
    EXPECT_EQ(eseguiCiclo(scena, ""), "");
}

TEST(Ciclo, UnByteNulNonSpezzaLaRiga) {
    Scena scena;
    const std::string uscita = eseguiCiclo(scena, std::string("{\"a\":\"\0\"}\n{}\n", 13));
    EXPECT_EQ(std::count(uscita.begin(), uscita.end(), '\n'), 2);
}

struct CasoGenitore {
    std::vector<std::string> argomenti;
    std::int32_t atteso;
};

class Genitore : public ::testing::TestWithParam<CasoGenitore> {};

TEST_P(Genitore, PrimaOccorrenzaSoltanto) {
    simulata::Desktop desktop;
    std::vector<std::string> argomenti = {"controllo"};
    argomenti.insert(argomenti.end(), GetParam().argomenti.begin(), GetParam().argomenti.end());
    EXPECT_EQ(avvio(desktop, argomenti).genitore, GetParam().atteso);
}

INSTANTIATE_TEST_SUITE_P(
    Argomenti, Genitore,
    ::testing::Values(CasoGenitore{{"--genitore", "812"}, 812}, CasoGenitore{{"--genitore", "+42"}, 42},
                      CasoGenitore{{"--genitore", "-2147483648"}, INT32_MIN},
                      CasoGenitore{{"--genitore", "2147483647"}, INT32_MAX},
                      CasoGenitore{{"--genitore", "2147483648"}, -1}, CasoGenitore{{"--genitore", "12x"}, -1},
                      CasoGenitore{{"--genitore", " 12"}, -1}, CasoGenitore{{"--genitore", "-"}, -1},
                      CasoGenitore{{"--genitore", ""}, -1}, CasoGenitore{{"--genitore"}, -1},
                      CasoGenitore{{"--genitore", "5", "--genitore", "6"}, 5},
                      CasoGenitore{{"--simulazione", "x", "--genitore", "7"}, 7}, CasoGenitore{{"--GENITORE", "5"}, -1},
                      CasoGenitore{{}, -1}));

TEST(Avvio, UltimoInputSinteticoDieciSecondiFa) {
    simulata::Modello modello;
    modello.orologio = 1000000000;
    Scena scena(std::move(modello));
    EXPECT_DOUBLE_EQ(scena.contesto.ultimoInputSintetico, 990.0);
}

}  // namespace
}  // namespace controllo::prova
