#include <gtest/gtest.h>

#include <stop_token>
#include <vector>

#include "input_supporto.h"
#include "protocol/esegui.h"

namespace controllo::prova {

namespace {

using T = TipoEvento;

// Something happens to the desktop half-way through an action: another program takes the
// focus, or the process is asked to end. The action stops at its next event, lets go of
// what it holds and puts the pointer back.
struct CasoVigilanza {
    const char* nome;
    Valore campi;
    const char* comando;
    bool furto;              // else the process is asked to end
    std::size_t dopoEventi;  // posted events before it happens
    const char* codice;
    std::size_t eventiMassimi;  // events posted in all
};

class Vigilanza : public testing::TestWithParam<CasoVigilanza> {};

TEST_P(Vigilanza, SiFermaELasciaTutto) {
    const auto& caso = GetParam();
    auto modello = scrivaniaInput({0, 0, 1000, 1000});
    modello.programmi.push_back(programmaSimulato(200, "/bin/p200", "Intruso"));
    const simulata::Accadimento quando{.dopoEventi = caso.dopoEventi};
    if (caso.furto)
        modello.furtoFuoco = simulata::FurtoFuoco{quando, 200};
    else
        modello.fine = quando;
    Scena scena(std::move(modello));
    const auto r = scena.chiedi(comandoSu(caso.comando, caso.campi));
    EXPECT_EQ(codiceDi(r), caso.codice) << r.dump();
    if (caso.furto) {
        EXPECT_EQ(r.value("errore", ""), "Il programma scelto non è in primo piano.");
    }
    const auto& postati = scena.modello().eventi.postati;
    EXPECT_LE(postati.size(), caso.eventiMassimi);
    int premuti = 0;
    for (const auto& p : postati) {
        premuti += p.evento.tipo == T::sinistroGiu || p.evento.tipo == T::tastoGiu;
        premuti -= p.evento.tipo == T::sinistroSu || p.evento.tipo == T::tastoSu;
    }
    EXPECT_EQ(premuti, 0) << "a button or key is left held";
    EXPECT_EQ(scena.desktop.posizionePuntatore(), puntatoreIniziale);
}

const Valore trascina = {{"azione", "trascina"}, {"x", 100}, {"y", 100}, {"aX", 220}, {"aY", 100}};
const Valore doppio = {{"azione", "doppio"}, {"x", 100}, {"y", 100}};
const Valore testoLungo = {{"testo", std::string(500, 'a')}};

INSTANTIATE_TEST_SUITE_P(
    Casi, Vigilanza,
    testing::Values(CasoVigilanza{"furtoATrascinamentoIniziato", trascina, "mouse", true, 4, "fuoco_cambiato", 5},
                    CasoVigilanza{"furtoDopoLaPressione", trascina, "mouse", true, 2, "fuoco_cambiato", 3},
                    CasoVigilanza{"furtoFraIDueClic", doppio, "mouse", true, 3, "fuoco_cambiato", 3},
                    CasoVigilanza{"furtoDuranteLaDigitazione", testoLungo, "digita", true, 20, "fuoco_cambiato", 22},
                    CasoVigilanza{"fineATrascinamentoIniziato", trascina, "mouse", false, 6, "nativo", 7},
                    CasoVigilanza{"fineDuranteLaDigitazione", testoLungo, "digita", false, 40, "nativo", 42}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// A front end's stop, asked after the tenth character, ends the text before the eleventh; every
// key typed is released, and the count of typed characters went out after each one.
TEST(Vigilanza, UnArrestoFermaIlTestoPrimaDelCarattereSeguente) {
    Scena scena(scrivaniaInput({0, 0, 1000, 1000}));
    std::stop_source arresto;
    std::vector<std::size_t> contati;
    scena.contesto.seguito = Seguito{arresto.get_token(), [&](std::size_t fatti, std::size_t totale) {
                                         contati.push_back(fatti);
                                         EXPECT_EQ(totale, 500u);
                                         if (fatti == 10) arresto.request_stop();
                                     }};
    const auto r = scena.chiedi(comandoSu("digita", testoLungo));
    EXPECT_EQ(codiceDi(r), "annullata") << r.dump();
    EXPECT_EQ(r.value("errore", ""), "L'azione è stata annullata prima di finire.");
    const auto& postati = scena.modello().eventi.postati;
    ASSERT_EQ(postati.size(), 20u);
    EXPECT_EQ(postati.back().evento.tipo, T::tastoSu);
    EXPECT_EQ(contati, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A request to end lets the reply in progress out, and the loop reads no further line.
TEST(Vigilanza, LaFineChiudeIlCiclo) {
    auto modello = scrivaniaInput();
    modello.fine = simulata::Accadimento{.istante = 0};
    Scena scena(std::move(modello));
    std::FILE* ingresso = std::tmpfile();
    std::FILE* uscita = std::tmpfile();
    std::fputs("{\"comando\":\"finestre\"}\n{\"comando\":\"finestre\"}\n", ingresso);
    std::rewind(ingresso);
    EXPECT_EQ(cicloRichieste(scena.contesto, ingresso, uscita, esegui), 0);
    EXPECT_EQ(std::ftell(uscita), 0L);
    std::fclose(ingresso);
    std::fclose(uscita);
}

}  // namespace

}  // namespace controllo::prova
