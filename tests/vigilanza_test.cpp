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

int premutiRimasti(const simulata::Modello& m) {
    int premuti = 0;
    for (const auto& p : m.eventi.postati) {
        premuti += p.evento.tipo == T::sinistroGiu || p.evento.tipo == T::tastoGiu;
        premuti -= p.evento.tipo == T::sinistroSu || p.evento.tipo == T::tastoSu;
    }
    return premuti;
}

// The person moves the mouse half-way through a text or a drag: the action stops at the next
// step with "persona_attiva", lets go of the button and does not put the pointer back over the
// person's move.
TEST(Vigilanza, LaPersonaFermaLAzione) {
    for (const bool trascinando : {false, true}) {
        auto modello = scrivaniaInput({0, 0, 1000, 1000});
        const auto dopo = simulata::inMicrosecondi(trascinando ? 0.25 : 0.3);
        modello.eventi.persona.push_back({static_cast<int>(T::spostamento), modello.orologio + dopo});
        Scena scena(std::move(modello));
        const auto r = scena.chiedi(trascinando ? comandoSu("mouse", trascina) : comandoSu("digita", testoLungo));
        EXPECT_EQ(codiceDi(r), "persona_attiva") << r.dump();
        const auto& m = scena.modello();
        EXPECT_EQ(premutiRimasti(m), 0);
        EXPECT_LT(m.eventi.postati.size(), trascinando ? 14u : 500u);
        for (const auto& salto : m.eventi.salti) EXPECT_NE(salto.punto, puntatoreIniziale) << "put back over the move";
        if (trascinando) {
            EXPECT_NE(scena.desktop.posizionePuntatore(), puntatoreIniziale);
        }
    }
}

// Another program holds the keyboard or the pointer, from the start or from half-way through.
struct CasoPresa {
    const char* nome;
    Valore campi;
    const char* comando;
    Dispositivo dispositivo;
    std::optional<std::size_t> dopoEventi;  // else held from the start
    std::size_t eventiMassimi;
};

class Prese : public testing::TestWithParam<CasoPresa> {};

TEST_P(Prese, NienteArrivaAlProgrammaCheHaPreso) {
    const auto& caso = GetParam();
    auto modello = scrivaniaInput({0, 0, 1000, 1000});
    modello.presa = simulata::PresaAltrui{
        caso.dopoEventi ? simulata::Accadimento{.dopoEventi = caso.dopoEventi} : simulata::Accadimento{.istante = 0},
        caso.dispositivo};
    Scena scena(std::move(modello));
    const auto r = scena.chiedi(comandoSu(caso.comando, caso.campi));
    EXPECT_EQ(codiceDi(r), "fuoco_cambiato") << r.dump();
    EXPECT_NE(r.value("errore", "").find(caso.dispositivo == Dispositivo::tastiera ? "tastiera" : "mouse"),
              std::string::npos);
    EXPECT_LE(scena.modello().eventi.postati.size(), caso.eventiMassimi);
    EXPECT_EQ(premutiRimasti(scena.modello()), 0);
}

const Valore clic = {{"azione", "clic"}, {"x", 100}, {"y", 100}};

INSTANTIATE_TEST_SUITE_P(
    Casi, Prese,
    testing::Values(CasoPresa{"tastieraPrima", testoLungo, "digita", Dispositivo::tastiera, {}, 0},
                    CasoPresa{"tastieraDurante", testoLungo, "digita", Dispositivo::tastiera, 20, 22},
                    CasoPresa{"tastiPrima", {{"tasti", {"control", "a"}}}, "tasti", Dispositivo::tastiera, {}, 0},
                    CasoPresa{"puntatorePrima", clic, "mouse", Dispositivo::puntatore, {}, 1},
                    CasoPresa{"puntatoreAlTrascinamento", trascina, "mouse", Dispositivo::puntatore, {}, 1},
                    CasoPresa{"puntatoreFraIDueClic", doppio, "mouse", Dispositivo::puntatore, 3, 3}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// Another program's window over the point takes the press: nothing is pressed there, and a point
// it does not cover is pressed as usual.
TEST(Vigilanza, UnaFinestraAltruiSulPunto) {
    Scrivania s;
    s.modello = scrivaniaInput({0, 0, 1000, 1000});
    s.programma(200, "Avvisi");
    s.modello.finestre.elenco->insert(s.modello.finestre.elenco->begin(),
                                      dizionario(9, 200, {80, 80, 40, 40}, "Avviso", 101));
    Scena scena(std::move(s.modello));
    const auto r = scena.chiedi(comandoSu("mouse", clic));
    EXPECT_EQ(codiceDi(r), "puntatore") << r.dump();
    for (const auto& p : scena.modello().eventi.postati) EXPECT_NE(p.evento.tipo, T::sinistroGiu);
    const auto accanto = scena.chiedi(comandoSu("mouse", {{"azione", "clic"}, {"x", 500}, {"y", 500}}));
    EXPECT_EQ(codiceDi(accanto), "") << accanto.dump();
}

// Another helper holds the turn at the input: a short turn is waited for, a long one refused
// with "occupato" before any event; every turn taken is given back.
TEST(Vigilanza, UnHelperAllaVolta) {
    for (const double secondi : {0.3, 5.0}) {
        auto modello = scrivaniaInput({0, 0, 1000, 1000});
        modello.turnoAltruiFino = modello.orologio + simulata::inMicrosecondi(secondi);
        Scena scena(std::move(modello));
        const auto r = scena.chiedi(comandoSu("digita", {{"testo", "ciao"}}));
        const auto& m = scena.modello();
        if (secondi < 1) {
            EXPECT_EQ(codiceDi(r), "") << r.dump();
        } else {
            EXPECT_EQ(codiceDi(r), "occupato") << r.dump();
            EXPECT_TRUE(m.eventi.postati.empty());
        }
        EXPECT_EQ(m.turniPresi, m.turniLasciati);
    }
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
