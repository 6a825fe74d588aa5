#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <xcb/xtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "contratto.h"
#include "platform/nessuna/assente.h"
#include "platform/nessuna/ripiego.h"
#include "platform/simulata/desktop.h"
#include "platform/wayland/wayland.h"
#include "platform/x11/x11.h"
#include "wayland_supporto.h"
#include "x11_supporto.h"

namespace controllo::prova {

const std::map<std::string, std::vector<std::string>>& coperturaContratto() {
    static const std::map<std::string, std::vector<std::string>> casi = {
        {"LeParoleDellaPiattaformaNonCambiano",
         {"prefissoChiave", "identificatorePannelli", "messaggioAccessibilita", "messaggioSchermo", "chiaviCanoniche"}},
        {"IlTempoAvanzaConLePause", {"adesso", "dormi", "daTerminare", "nuovaRichiesta"}},
        {"IProgrammiDelloSpazioDiLavoro", {"applicazioni", "applicazione", "frontale", "attivaApplicazione"}},
        {"IPermessiDellaScena", {"accessibilitaConcessa", "schermoConcesso", "richiediSchermo"}},
        {"ActivationChangesTheFrontmostProgramAndTheStacking", {"attivaApplicazione", "frontale", "elencoFinestre"}},
        {"TheWindowListHasWhatTheInventoryReads", {"elencoFinestre"}},
        {"AWindowsPictureHasTheWindowsSize", {"elencoFinestre", "immagineFinestra"}},
        {"IlServizioDiCatturaRispondeUnaVolta", {"versioneAlmeno", "contenutoCondivisibile", "catturaFinestra"}},
        {"LAccessibilitaDescriveLeFinestre", {"applicazioneAX", "attributoAX", "pidAX", "azioneAX"}},
        {"ALaunchHandlerRunsExactlyOnce", {"apriApplicazione"}},
        {"AprireUnProgrammaCheGiraLoPortaAvanti", {"apriApplicazione", "applicazioni", "frontale"}},
        {"TheHelpersOwnInputIsNotHeldAndAnExecutableNamesNoOtherProgram",
         {"eventoMouse", "eventoTastiera", "posta", "personaTiene", "programmaAvviato"}},
        {"UnTastoDellaPersonaContaComeTenuto", {"personaTiene"}},
        {"APostedMoveIsWhereThePointerIsRead", {"eventoMouse", "posta", "posizionePuntatore"}},
        {"IlPuntatoreDellaPersonaTornaAlSuoPosto", {"posizionePuntatore", "spostaPuntatore", "eventoMouse", "posta"}},
        {"GliEventiSonoValori",
         {"creaSorgente", "rilasciaSorgente", "eventoMouse", "eventoRotella", "eventoTastiera", "posta"}},
        {"ThePersonsEventsCountAndTheHelpersOwnAsTheBackendSays",
         {"secondiDallUltimoEvento", "eventoMouse", "posta", "dormi"}},
        {"TypingCharactersTheLayoutLacksLeavesTheKeyMapAsItWas",
         {"attivaApplicazione", "preparaDigitazione", "eventoTastiera", "posta", "concludiDigitazione",
          "dopoRisposta"}},
        {"UnDisplayPersoRispondeComeNessunDisplay", {"displayPerso"}},
        {"LaPressioneRaggiungeLaFinestraSottoIlPunto", {"finestraSotto", "elencoFinestre"}},
        {"LaPersonaLePreseEIlTurno", {"secondiDallaPersona", "afferrato", "prendiTurno", "lasciaTurno"}},
    };
    return casi;
}

void Contratto::SetUp() {
    banco_ = GetParam().crea();
    regole_ = banco_->regole();
    const std::string motivo = banco_->pronto();
    ASSERT_EQ(motivo, "");
    registrata_ = std::make_unique<PiattaformaRegistrata>(banco_->piattaforma());
}

void Contratto::TearDown() {
    if (!registrata_ || caso_.empty()) return;
    const auto fatte = registrata_->fatte();
    for (const auto& chiamata : coperturaContratto().at(caso_))
        EXPECT_TRUE(fatte.count(chiamata)) << caso_ << " stands for " << chiamata << " but did not call it";
}

void Contratto::copre(const std::string& caso) {
    ASSERT_TRUE(coperturaContratto().count(caso)) << caso;
    caso_ = caso;
}

namespace {

constexpr int tipoSpostamento = static_cast<int>(TipoEvento::spostamento);

// What a case sees: the backend through its recording, the fixture and the rules it declares.
struct Ambiente {
    Piattaforma& p;
    BancoContratto& banco;
    Regole regole;

    std::pair<int, int> posti() {
        const Valore elenco = p.elencoFinestre().value_or(Valore::array());
        int a = -1, b = -1;
        for (int i = 0; i < static_cast<int>(elenco.size()); ++i) {
            if (elenco[i][chiavePid] == banco.pidA()) a = i;
            if (elenco[i][chiavePid] == banco.pidB()) b = i;
        }
        return {a, b};
    }
    std::optional<Valore> finestraDi(std::int32_t pid) {
        for (const auto& f : p.elencoFinestre().value_or(Valore::array()))
            if (f[chiavePid] == pid) return f;
        return std::nullopt;
    }
};

// Counts the calls of a completion handler, whichever thread makes them.
class Conteggio {
public:
    CompletamentoApertura gestore() {
        return [this](std::optional<std::string> errore) {
            const std::lock_guard blocco(mutex_);
            ++chiamate_;
            errore_ = std::move(errore);
            cambiato_.notify_all();
        };
    }
    void conta() {
        const std::lock_guard blocco(mutex_);
        ++chiamate_;
        cambiato_.notify_all();
    }
    int dopo(std::chrono::milliseconds attesa) {
        std::unique_lock blocco(mutex_);
        cambiato_.wait_for(blocco, std::chrono::seconds(5), [&] { return chiamate_ > 0; });
        blocco.unlock();
        std::this_thread::sleep_for(attesa);
        blocco.lock();
        return chiamate_;
    }
    std::optional<std::string> errore() {
        const std::lock_guard blocco(mutex_);
        return errore_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cambiato_;
    int chiamate_ = 0;
    std::optional<std::string> errore_;
};

bool frase(const std::string& t) { return t.size() > 10 && t.back() == '.'; }

void leParoleDellaPiattaformaNonCambiano(Ambiente& a) {
    const std::string prefisso = a.p.prefissoChiave();
    EXPECT_TRUE(prefisso.size() > 1 && prefisso.back() == ':') << prefisso;
    const std::string pannelli = a.p.identificatorePannelli();
    const bool canoniche = a.p.chiaviCanoniche();
    for (int volta = 0; volta < 2; ++volta) {
        EXPECT_EQ(a.p.prefissoChiave(), prefisso);
        EXPECT_EQ(a.p.identificatorePannelli(), pannelli);
        EXPECT_EQ(a.p.chiaviCanoniche(), canoniche);
        EXPECT_TRUE(frase(a.p.messaggioAccessibilita())) << a.p.messaggioAccessibilita();
        EXPECT_TRUE(frase(a.p.messaggioSchermo())) << a.p.messaggioSchermo();
    }
    EXPECT_NE(a.p.messaggioAccessibilita(), a.p.messaggioSchermo());
}

void ilTempoAvanzaConLePause(Ambiente& a) {
    for (const std::int64_t pausa : {0, -5, 20'000}) {
        SCOPED_TRACE(pausa);
        const double prima = a.p.adesso();
        a.p.dormi(pausa);
        const double dopo = a.p.adesso();
        // The clock is a double of seconds since 2001: a microsecond is near its precision.
        EXPECT_GE(dopo - prima, static_cast<double>(std::max<std::int64_t>(pausa, 0)) / 1e6 - 1e-6);
        EXPECT_LT(dopo - prima, 2.0) << "a pause of " << pausa << " µs took longer than it asks";
    }
    EXPECT_GT(a.p.adesso(), 7e8) << "seconds since 2001";
    EXPECT_FALSE(a.p.daTerminare());
    const auto prima = a.p.applicazioni();
    a.p.nuovaRichiesta();
    EXPECT_EQ(a.p.applicazioni().size(), prima.size());
}

void iProgrammiDelloSpazioDiLavoro(Ambiente& a) {
    const auto elenco = a.p.applicazioni();
    for (const std::int32_t pid : {a.banco.pidA(), a.banco.pidB()}) {
        SCOPED_TRACE(pid);
        const auto voce = std::find_if(elenco.begin(), elenco.end(), [&](const auto& x) { return x.pid == pid; });
        ASSERT_NE(voce, elenco.end());
        EXPECT_EQ(voce->politica, politicaRegolare);
        EXPECT_TRUE(voce->eseguibile || voce->bundle);
        const auto una = a.p.applicazione(pid);
        ASSERT_TRUE(una);
        EXPECT_EQ(una->pid, pid);
        EXPECT_EQ(una->eseguibile, voce->eseguibile);
        EXPECT_EQ(una->nomeLocalizzato, voce->nomeLocalizzato);
    }
    constexpr std::int32_t nessuno = 0x3ffffff0;
    EXPECT_FALSE(a.p.applicazione(nessuno));
    EXPECT_EQ(a.p.frontale(), a.banco.pidA());
    a.p.attivaApplicazione(nessuno);
    EXPECT_EQ(a.p.frontale(), a.banco.pidA()) << "a pid that runs nothing is ignored";
}

void iPermessiDellaScena(Ambiente& a) {
    EXPECT_TRUE(a.p.accessibilitaConcessa());
    EXPECT_TRUE(a.p.schermoConcesso());
    EXPECT_EQ(a.p.richiediSchermo(), a.p.schermoConcesso());
}

void activationChangesTheFrontmostProgramAndTheStacking(Ambiente& a) {
    for (const std::int32_t pid : {a.banco.pidB(), a.banco.pidA(), a.banco.pidB()}) {
        a.p.attivaApplicazione(pid);
        EXPECT_TRUE(a.banco.attendi([&] { return a.p.frontale() == pid; })) << pid;
        const auto [pa, pb] = a.posti();
        ASSERT_GE(pa, 0);
        ASSERT_GE(pb, 0);
        EXPECT_EQ(pid == a.banco.pidA(), pa < pb);
    }
}

void theWindowListHasWhatTheInventoryReads(Ambiente& a) {
    const Valore elenco = a.p.elencoFinestre().value_or(Valore::array());
    ASSERT_EQ(elenco.size(), 2u) << elenco.dump();
    for (const auto& f : elenco) {
        SCOPED_TRACE(f.dump());
        EXPECT_TRUE(f[chiaveNumero].is_number_unsigned());
        EXPECT_TRUE(f[chiavePid].is_number_integer());
        EXPECT_EQ(f[chiaveLivello], 0);
        EXPECT_EQ(f[chiaveAlfa], 1);
        EXPECT_TRUE(f[chiaveTitolo].get<std::string>().starts_with("Contratto "));
        EXPECT_TRUE(f[chiaveProprietario].is_string());
        const auto& b = f[chiaveBounds];
        EXPECT_EQ(b[latoLarghezza], 300);
        EXPECT_EQ(b[latoAltezza], 200);
    }
}

void aWindowsPictureHasTheWindowsSize(Ambiente& a) {
    std::uint32_t massimo = 0;
    for (const auto& f : a.p.elencoFinestre().value_or(Valore::array())) {
        const std::uint32_t numero = f[chiaveNumero];
        massimo = std::max(massimo, numero);
        const auto immagine = a.p.immagineFinestra(numero);
        ASSERT_TRUE(immagine) << f.dump();
        EXPECT_EQ(immagine->larghezza, f[chiaveBounds][latoLarghezza]);
        EXPECT_EQ(immagine->altezza, f[chiaveBounds][latoAltezza]);
        EXPECT_GE(immagine->passo, 4 * immagine->larghezza);
        EXPECT_TRUE(immagine->pixel);
    }
    EXPECT_FALSE(a.p.immagineFinestra(massimo + 0x100000)) << "a window that does not exist has no picture";
}

// The capture service, where the backend has one, lists windows of the listing and captures them
// (at the configured size on the reference platform, at the window's own on the simulated
// desktop); where it has none, it fails. Either way each completion runs once.
void ilServizioDiCatturaRispondeUnaVolta(Ambiente& a) {
    if (a.p.versioneAlmeno(15, 0, 0)) {
        EXPECT_TRUE(a.p.versioneAlmeno(12, 3, 0)) << "a later version without an earlier";
    }
    Conteggio contenuti;
    std::optional<ContenutoCondivisibile> contenuto;
    a.p.contenutoCondivisibile([&](std::optional<ContenutoCondivisibile> c, std::optional<std::string>) {
        contenuto = std::move(c);
        contenuti.conta();
    });
    EXPECT_EQ(contenuti.dopo(std::chrono::milliseconds(20)), 1);
    const auto finestra = a.finestraDi(a.banco.pidA());
    ASSERT_TRUE(finestra);
    const std::uint32_t numero = (*finestra)[chiaveNumero];
    if (contenuto) {
        EXPECT_NE(std::find(contenuto->finestre.begin(), contenuto->finestre.end(), numero), contenuto->finestre.end());
    }
    Conteggio catture;
    std::optional<Immagine> immagine;
    a.p.catturaFinestra(numero, {.larghezza = 150, .altezza = 100},
                        [&](std::optional<Immagine> i, std::optional<std::string>) {
                            immagine = std::move(i);
                            catture.conta();
                        });
    EXPECT_EQ(catture.dopo(std::chrono::milliseconds(20)), 1);
    if (immagine) {
        const bool configurata = immagine->larghezza == 150 && immagine->altezza == 100;
        const bool propria = immagine->larghezza == 300 && immagine->altezza == 200;
        EXPECT_TRUE(configurata || propria) << immagine->larghezza << "×" << immagine->altezza;
        EXPECT_GE(immagine->passo, 4 * immagine->larghezza);
    }
    EXPECT_EQ(contenuto.has_value(), immagine.has_value()) << "a service that lists windows captures them";
}

template <typename T>
std::optional<T> valoreAX(Piattaforma& p, ElementoAX e, const std::string& nome) {
    const auto r = p.attributoAX(e, nome);
    if (r.errore != ErroreAX::nessuno) return std::nullopt;
    if (const auto* v = std::get_if<T>(&r.valore)) return *v;
    return std::nullopt;
}

void lAccessibilitaDescriveLeFinestre(Ambiente& a) {
    const ElementoAX app = a.p.applicazioneAX(a.banco.pidA());
    EXPECT_EQ(valoreAX<std::string>(a.p, app, attributoRuolo), std::string(ruoloApplicazione));
    EXPECT_EQ(a.p.pidAX(app), a.banco.pidA());
    const auto finestre = valoreAX<std::vector<ElementoAX>>(a.p, app, attributoFinestre);
    ASSERT_TRUE(finestre);
    ASSERT_EQ(finestre->size(), 1u);
    const ElementoAX finestra = finestre->front();
    // The frontmost program follows the input focus, which moves a moment before the window
    // manager names the active window.
    EXPECT_TRUE(
        a.banco.attendi([&] { return valoreAX<ElementoAX>(a.p, app, attributoFinestraFocalizzata) == finestra; }));
    EXPECT_EQ(a.p.pidAX(finestra), a.banco.pidA());
    const auto elencata = a.finestraDi(a.banco.pidA());
    ASSERT_TRUE(elencata);
    const auto& b = (*elencata)[chiaveBounds];
    struct Caso {
        std::string attributo;
        std::function<void(const RispostaAX&)> verifica;
    };
    const Caso casi[] = {
        {attributoRuolo, [](const RispostaAX& r) { EXPECT_EQ(std::get<std::string>(r.valore), ruoloFinestra); }},
        {attributoTitolo, [](const RispostaAX& r) { EXPECT_EQ(std::get<std::string>(r.valore), "Contratto A"); }},
        {attributoSottoruolo,
         [](const RispostaAX& r) { EXPECT_EQ(std::get<std::string>(r.valore), sottoruoloStandard); }},
        {attributoPosizione,
         [&](const RispostaAX& r) {
             const auto v = std::get<ValoreGeometricoAX>(r.valore);
             EXPECT_EQ(v.tipo, tipoPuntoAX);
             EXPECT_EQ(v.a, b[latoX]);
             EXPECT_EQ(v.b, b[latoY]);
         }},
        {attributoDimensione,
         [](const RispostaAX& r) {
             const auto v = std::get<ValoreGeometricoAX>(r.valore);
             EXPECT_EQ(v.tipo, tipoDimensioneAX);
             EXPECT_EQ(v.a, 300);
             EXPECT_EQ(v.b, 200);
         }},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.attributo);
        const auto r = a.p.attributoAX(finestra, c.attributo);
        ASSERT_EQ(r.errore, ErroreAX::nessuno);
        c.verifica(r);
    }
    EXPECT_NE(a.p.attributoAX(finestra, "AXContrattoInesistente").errore, ErroreAX::nessuno);
    EXPECT_NE(a.p.attributoAX(ElementoAX{}, attributoRuolo).errore, ErroreAX::nessuno) << "the empty reference";
    EXPECT_EQ(a.p.azioneAX(finestra, azioneSolleva), ErroreAX::nessuno);
    EXPECT_NE(a.p.azioneAX(ElementoAX{}, azioneSolleva), ErroreAX::nessuno) << "the empty reference";
    EXPECT_TRUE(a.banco.attendi([&] { return a.posti().first >= 0; })) << "AXRaise lost A's window";
}

void aLaunchHandlerRunsExactlyOnce(Ambiente& a) {
    struct Caso {
        std::string percorso;
        bool riesce;
    };
    for (const Caso& caso : {Caso{a.banco.avviabile(), true}, Caso{"/non/esiste/contratto", false}}) {
        SCOPED_TRACE(caso.percorso);
        Conteggio conteggio;
        a.p.apriApplicazione(caso.percorso, conteggio.gestore());
        EXPECT_EQ(conteggio.dopo(std::chrono::milliseconds(200)), 1);
        EXPECT_EQ(conteggio.errore().has_value(), !caso.riesce);
        if (const auto e = conteggio.errore()) {
            EXPECT_FALSE(e->empty());
        }
    }
}

// As on the reference platform: opening a program that runs activates it and starts nothing.
void aprireUnProgrammaCheGiraLoPortaAvanti(Ambiente& a) {
    a.p.attivaApplicazione(a.banco.pidB());
    ASSERT_TRUE(a.banco.attendi([&] { return a.p.frontale() == a.banco.pidB(); }));
    std::set<std::int32_t> prima;
    for (const auto& x : a.p.applicazioni()) prima.insert(x.pid);
    Conteggio conteggio;
    a.p.apriApplicazione(a.banco.percorsoDiA(), conteggio.gestore());
    ASSERT_EQ(conteggio.dopo(std::chrono::milliseconds(300)), 1);
    EXPECT_EQ(conteggio.errore(), std::nullopt);
    EXPECT_TRUE(a.banco.attendi([&] { return a.p.frontale() == a.banco.pidA(); })) << "A did not come forward";
    std::set<std::int32_t> dopo;
    for (const auto& x : a.p.applicazioni()) dopo.insert(x.pid);
    EXPECT_EQ(dopo, prima) << "opening a running program started another";
}

// After the helper's own keys and buttons nothing counts as held; an executable runs itself.
void theHelpersOwnInputIsNotHeldAndAnExecutableNamesNoOtherProgram(Ambiente& a) {
    for (const TipoEvento tipo : {TipoEvento::sinistroGiu, TipoEvento::sinistroSu})
        a.p.posta(*a.p.eventoMouse(std::nullopt, tipo, Punto{200, 150}, pulsanteSinistro));
    for (const bool giu : {true, false}) {
        auto evento = a.p.eventoTastiera(std::nullopt, 0x7A, giu);
        ASSERT_TRUE(evento);
        a.p.posta(*evento);
    }
    EXPECT_FALSE(a.p.personaTiene());
    EXPECT_FALSE(a.p.programmaAvviato(a.banco.avviabile()));
    EXPECT_FALSE(a.p.programmaAvviato("/non/esiste/contratto.desktop"));
}

void unTastoDellaPersonaContaComeTenuto(Ambiente& a) {
    EXPECT_FALSE(a.p.personaTiene());
    a.banco.personaTasto(true);
    if (a.regole.vedeTastiTenuti)
        EXPECT_TRUE(a.banco.attendi([&] { return a.p.personaTiene(); }));
    else
        EXPECT_FALSE(a.p.personaTiene());
    a.banco.personaTasto(false);
    EXPECT_TRUE(a.banco.attendi([&] { return !a.p.personaTiene(); }));
}

void aPostedMoveIsWhereThePointerIsRead(Ambiente& a) {
    for (const Punto punto : {Punto{123, 77}, Punto{600, 500}}) {
        const auto evento = a.p.eventoMouse(std::nullopt, TipoEvento::spostamento, punto, pulsanteSinistro);
        ASSERT_TRUE(evento);
        a.p.posta(*evento);
        EXPECT_EQ(a.p.posizionePuntatore(), punto);
    }
}

// What the input commands' guards do: the pointer read before, moved by the events, put back
// where it was. A backend that reaches only its own pointer neither claims the person's nor
// moves anything when asked to put it back.
void ilPuntatoreDellaPersonaTornaAlSuoPosto(Ambiente& a) {
    const Punto persona{700, 600};
    if (a.regole.puntatore == Puntatore::proprio) {
        a.p.posta(*a.p.eventoMouse(std::nullopt, TipoEvento::spostamento, Punto{150, 120}, pulsanteSinistro));
        a.banco.personaMuove();
        EXPECT_EQ(a.p.posizionePuntatore(), (Punto{150, 120}));
        a.p.spostaPuntatore(persona);
        EXPECT_EQ(a.p.posizionePuntatore(), (Punto{150, 120}));
        return;
    }
    a.banco.personaMuove();
    ASSERT_TRUE(a.banco.attendi([&] { return a.p.posizionePuntatore() == persona; }));
    const auto prima = a.p.posizionePuntatore();
    for (const TipoEvento tipo : {TipoEvento::spostamento, TipoEvento::sinistroGiu, TipoEvento::sinistroSu})
        a.p.posta(*a.p.eventoMouse(std::nullopt, tipo, Punto{150, 120}, pulsanteSinistro));
    EXPECT_EQ(a.p.posizionePuntatore(), (Punto{150, 120}));
    a.p.spostaPuntatore(*prima);
    EXPECT_EQ(a.p.posizionePuntatore(), prima);
}

void gliEventiSonoValori(Ambiente& a) {
    const auto sorgente = a.p.creaSorgente();
    const auto mouse = a.p.eventoMouse(sorgente, TipoEvento::destroGiu, Punto{10, 20}, pulsanteDestro);
    ASSERT_TRUE(mouse);
    EXPECT_EQ(mouse->tipo, TipoEvento::destroGiu);
    EXPECT_EQ(mouse->sorgente, sorgente);
    EXPECT_EQ(mouse->punto, (Punto{10, 20}));
    EXPECT_EQ(mouse->pulsante, pulsanteDestro);
    const auto rotella = a.p.eventoRotella(sorgente, -80, 40);
    ASSERT_TRUE(rotella);
    EXPECT_EQ(rotella->tipo, TipoEvento::rotella);
    EXPECT_EQ(rotella->ruote[0], -80);
    EXPECT_EQ(rotella->ruote[1], 40);
    for (const bool giu : {true, false}) {
        const auto tasto = a.p.eventoTastiera(sorgente, 0x31, giu);
        ASSERT_TRUE(tasto);
        EXPECT_EQ(tasto->tipo, giu ? TipoEvento::tastoGiu : TipoEvento::tastoSu);
        EXPECT_EQ(tasto->codiceTasto, 0x31);
    }
    a.p.posta(*a.p.eventoMouse(sorgente, TipoEvento::spostamento, Punto{200, 150}, pulsanteSinistro));
    a.p.posta(*rotella);
    if (sorgente) a.p.rilasciaSorgente(*sorgente);
    if (!sorgente) a.p.rilasciaSorgente(Sorgente{});
    EXPECT_FALSE(a.p.personaTiene()) << "the wheel's clicks are released";
}

void thePersonsEventsCountAndTheHelpersOwnAsTheBackendSays(Ambiente& a) {
    const double prima = a.p.secondiDallUltimoEvento(TipoEvento::spostamento);
    EXPECT_GT(prima, 0.65);
    a.p.posta(*a.p.eventoMouse(std::nullopt, TipoEvento::spostamento, Punto{300, 300}, pulsanteSinistro));
    a.p.dormi(50'000);
    const double dopoIlProprio = a.p.secondiDallUltimoEvento(TipoEvento::spostamento);
    if (a.regole.contaEventiPropri)
        EXPECT_LT(dopoIlProprio, 0.65);
    else
        EXPECT_GT(dopoIlProprio, 0.65);
    a.banco.personaMuove();
    EXPECT_TRUE(a.banco.attendi([&] { return a.p.secondiDallUltimoEvento(TipoEvento::spostamento) < 0.65; }));
}

// Where the backend can tell, a press in the middle of A's window reaches A's window, owned by A,
// and one in the middle of B's reaches B's.
void laPressioneRaggiungeLaFinestraSottoIlPunto(Ambiente& a) {
    for (const auto pid : {a.banco.pidA(), a.banco.pidB()}) {
        const auto f = a.finestraDi(pid);
        ASSERT_TRUE(f) << pid;
        const auto& b = (*f)[chiaveBounds];
        const Punto mezzo{b[latoX].get<double>() + b[latoLarghezza].get<double>() / 2,
                          b[latoY].get<double>() + b[latoAltezza].get<double>() / 2};
        const auto sotto = a.p.finestraSotto(mezzo);
        if (!sotto) continue;
        EXPECT_EQ(sotto->pid, pid) << mezzo.x << "," << mezzo.y;
        EXPECT_EQ(sotto->finestra, (*f).value(chiaveNumero, std::uint32_t{0})) << mezzo.x << "," << mezzo.y;
    }
}

// A fresh scene: nobody grabs the devices, the turn at the input is free and given back, the
// helper's own move is not the person's and the person's is.
void laPersonaLePreseEIlTurno(Ambiente& a) {
    EXPECT_FALSE(a.p.afferrato(Dispositivo::tastiera));
    EXPECT_FALSE(a.p.afferrato(Dispositivo::puntatore));
    EXPECT_TRUE(a.p.prendiTurno());
    a.p.lasciaTurno();
    EXPECT_TRUE(a.p.prendiTurno()) << "a turn given back can be taken again";
    a.p.lasciaTurno();
    if (!a.p.secondiDallaPersona()) return;
    a.p.posta(*a.p.eventoMouse(std::nullopt, TipoEvento::spostamento, Punto{300, 300}, pulsanteSinistro));
    a.p.dormi(50'000);
    EXPECT_GT(*a.p.secondiDallaPersona(), 0.04) << "the helper's own move counted as the person's";
    a.banco.personaMuove();
    EXPECT_TRUE(a.banco.attendi([&] { return a.p.secondiDallaPersona().value_or(1e9) < 0.65; }));
}

void typingCharactersTheLayoutLacksLeavesTheKeyMapAsItWas(Ambiente& a) {
    a.p.attivaApplicazione(a.banco.pidA());
    ASSERT_TRUE(a.banco.attendi([&] { return a.p.frontale() == a.banco.pidA(); }));
    const auto prima = a.banco.mappaTasti();
    const std::vector<std::u16string> caratteri = {u"€", u"ж", u"猫", u"a"};
    a.p.preparaDigitazione(caratteri);
    for (const auto& c : caratteri)
        for (const bool giu : {true, false}) {
            auto evento = a.p.eventoTastiera(std::nullopt, 0, giu);
            ASSERT_TRUE(evento);
            evento->unicode = c;
            a.p.posta(*evento);
        }
    a.p.concludiDigitazione();
    // A backend may put the map back once the reply is out, as the request loop lets it.
    a.p.dopoRisposta();
    EXPECT_EQ(a.banco.mappaTasti(), prima);
}

// Once the display is gone every call is answered as with no display at all.
void unDisplayPersoRispondeComeNessunDisplay(Ambiente& a) {
    EXPECT_FALSE(a.p.displayPerso());
    if (!a.regole.haDisplay) return;
    a.banco.spegniDisplay();
    ASSERT_TRUE(a.banco.attendi([&] { return a.p.displayPerso(); }));
    PiattaformaAssente nessuna;
    EXPECT_EQ(a.p.elencoFinestre(), nessuna.elencoFinestre());
    EXPECT_TRUE(a.p.applicazioni().empty());
    EXPECT_EQ(a.p.frontale(), std::nullopt);
    EXPECT_FALSE(a.p.accessibilitaConcessa());
    EXPECT_FALSE(a.p.schermoConcesso());
    EXPECT_FALSE(a.p.richiediSchermo());
    EXPECT_EQ(a.p.messaggioAccessibilita(), nessuna.messaggioAccessibilita());
    EXPECT_EQ(a.p.messaggioSchermo(), nessuna.messaggioSchermo());
    EXPECT_FALSE(a.p.immagineFinestra(1));
    EXPECT_FALSE(a.p.eventoMouse(std::nullopt, TipoEvento::spostamento, {}, pulsanteSinistro));
    EXPECT_EQ(a.p.posizionePuntatore(), std::nullopt);
    EXPECT_GT(a.p.secondiDallUltimoEvento(TipoEvento::spostamento), 1e6);
    std::optional<std::string> errore;
    a.p.apriApplicazione(a.banco.avviabile(), [&](std::optional<std::string> e) { errore = e; });
    nessuna.apriApplicazione(a.banco.avviabile(), [&](std::optional<std::string> e) { EXPECT_EQ(errore, e); });
}

// Two programs, each with one window: A at the front, B behind it.
class BancoSimulato final : public BancoContratto {
public:
    static Valore finestra(std::uint32_t numero, std::int32_t pid, const std::string& titolo, double x) {
        return Valore{{chiaveNumero, numero},
                      {chiavePid, pid},
                      {chiaveBounds, {{latoX, x}, {latoY, 40}, {latoLarghezza, 300}, {latoAltezza, 200}}},
                      {chiaveAlfa, 1},
                      {chiaveLivello, 0},
                      {chiaveTitolo, titolo},
                      {chiaveProprietario, titolo}};
    }

    // The accessibility elements of one program and its window.
    static void elementi(simulata::Accessibilita& ax, std::int32_t pid, std::uint32_t numero, const std::string& titolo,
                         double x) {
        const ElementoAX finestra = ax.aggiungi(simulata::ElementoSimulato{
            .pid = pid,
            .attributi = {{attributoRuolo, {.valore = std::string(ruoloFinestra)}},
                          {attributoTitolo, {.valore = titolo}},
                          {attributoSottoruolo, {.valore = std::string(sottoruoloStandard)}},
                          {attributoPosizione, {.valore = ValoreGeometricoAX{tipoPuntoAX, x, 40}}},
                          {attributoDimensione, {.valore = ValoreGeometricoAX{tipoDimensioneAX, 300, 200}}}},
            .finestra = numero});
        const ElementoAX app = ax.aggiungi(
            simulata::ElementoSimulato{.pid = pid,
                                       .attributi = {{attributoRuolo, {.valore = std::string(ruoloApplicazione)}},
                                                     {attributoTitolo, {.valore = titolo}},
                                                     {attributoFinestre, {.valore = std::vector<ElementoAX>{finestra}}},
                                                     {attributoFinestraFocalizzata, {.valore = finestra}}}});
        ax.applicazioni[pid] = app.rif;
    }

    static simulata::Modello modello() {
        simulata::Modello m;
        m.programmi = {simulata::Programma{Applicazione{.pid = 10, .eseguibile = "/usr/bin/contratto-a"}},
                       simulata::Programma{Applicazione{.pid = 11, .eseguibile = "/usr/bin/contratto-b"}}};
        m.frontale = 10;
        m.finestre.elenco = Valore::array({finestra(1, 10, "Contratto A", 40), finestra(2, 11, "Contratto B", 420)});
        m.lanci = {simulata::Lancio{.percorso = "/usr/bin/avviabile"}};
        elementi(m.ax, 10, 1, "Contratto A", 40);
        elementi(m.ax, 11, 2, "Contratto B", 420);
        return m;
    }

    std::string pronto() override { return ""; }
    Piattaforma& piattaforma() override { return desktop; }
    // The reference platform's event state counts the helper's own events too, and its
    // default answers that nobody holds a key.
    Regole regole() const override { return {.contaEventiPropri = true, .vedeTastiTenuti = false, .haDisplay = false}; }
    std::int32_t pidA() const override { return 10; }
    std::int32_t pidB() const override { return 11; }
    std::string avviabile() const override { return "/usr/bin/avviabile"; }
    std::string percorsoDiA() const override { return "/usr/bin/contratto-a"; }
    void personaMuove() override {
        desktop.modello.eventi.persona.push_back({tipoSpostamento, desktop.modello.orologio});
        desktop.modello.eventi.puntatore = Punto{700, 600};
    }
    void personaTasto(bool) override {}
    std::string mappaTasti() override { return ""; }
    void spegniDisplay() override {}
    bool attendi(const std::function<bool()>& condizione) override { return condizione(); }

    simulata::Desktop desktop{modello()};
};

std::string comeTesto(const std::vector<xcb_keysym_t>& simboli) {
    std::ostringstream testo;
    for (const auto s : simboli) testo << s << ' ';
    return testo.str();
}

// The same two programs as real X clients under a window manager, the backend as start-up
// composes it.
class BancoX11 final : public BancoContratto {
public:
    BancoX11() {
        if (!display.pronto()) return;
        a = display.cliente("Contratto A", 40, 40, 300, 200, 0x3366cc);
        b = display.cliente("Contratto B", 420, 40, 300, 200, 0x33cc66);
        if (auto x = x11::PiattaformaX11::apri(display.nome().c_str(), {.verificaSpecchio = true}))
            p = std::make_unique<RipiegoSenzaDisplay>(std::move(x));
        vista = std::make_unique<VistaX>(display.nome());
        if (!p) return;
        prova::attendi([&] { return p->elencoFinestre().value_or(Valore::array()).size() == 2; });
        p->attivaApplicazione(a.pid);
        prova::attendi([&] { return p->frontale() == a.pid; });
    }

    std::string pronto() override {
        if (!display.pronto()) return display.guasto();
        if (!p) return "the X11 backend could not open " + display.nome();
        if (p->elencoFinestre().value_or(Valore::array()).size() != 2)
            return "the window manager did not list the two clients within 5 s";
        if (p->frontale() != a.pid) return "the window manager did not bring A forward within 5 s";
        return "";
    }
    Piattaforma& piattaforma() override { return *p; }
    Regole regole() const override { return {.contaEventiPropri = false}; }
    std::int32_t pidA() const override { return a.pid; }
    std::int32_t pidB() const override { return b.pid; }
    std::string avviabile() const override { return "/bin/true"; }
    std::string percorsoDiA() const override { return display.eseguibileCliente(); }
    void personaMuove() override { display.persona("muovi", 700, 600); }
    void personaTasto(bool giu) override {
        xcb_test_fake_input(vista->c, giu ? XCB_KEY_PRESS : XCB_KEY_RELEASE, 200, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0,
                            0, 0);
        std::free(xcb_get_input_focus_reply(vista->c, xcb_get_input_focus(vista->c), nullptr));
    }
    std::string mappaTasti() override { return comeTesto(vista->mappa()); }
    void spegniDisplay() override { ::kill(display.pidServer(), SIGKILL); }
    bool attendi(const std::function<bool()>& condizione) override { return prova::attendi(condizione); }

    DisplayVirtuale display;
    DisplayVirtuale::Cliente a, b;
    std::unique_ptr<Piattaforma> p;
    std::unique_ptr<VistaX> vista;
};

// The same two programs as foot terminals on a headless sway, floating where the X11 clients
// stand. The idle protocol counts the helper's own virtual devices; the person is the session's
// own set of virtual devices on the same seat, there from sway's start.
class BancoWayland final : public BancoContratto {
public:
    BancoWayland()
        : sway("1280x800",
               "default_border none\ndefault_floating_border none\n"
               "for_window [title=\"^Contratto A$\"] floating enable, resize set 300 200, move position 40 40\n"
               "for_window [title=\"^Contratto B$\"] floating enable, resize set 300 200, move position 420 40\n") {
        if (!sway.pronto()) return;
        a = sway.foot("Contratto A");
        b = sway.foot("Contratto B");
        if (auto w =
                wayland::PiattaformaWayland::apri(sway.socketWayland(), {.verificaSpecchio = true}, sway.socketIpc())) {
            wl = w.get();
            p = std::make_unique<RipiegoSenzaDisplay>(std::move(w));
        }
        if (!p) return;
        prova::attendi([&] { return quadrate(); });
        p->attivaApplicazione(a.pid);
        prova::attendi([&] { return p->frontale() == a.pid; });
    }

    // sway lays a new window out first and floats it a moment later.
    bool quadrate() {
        const Valore elenco = p->elencoFinestre().value_or(Valore::array());
        if (elenco.size() != 2) return false;
        for (const auto& f : elenco)
            if (f[chiaveBounds][latoLarghezza] != 300 || f[chiaveBounds][latoAltezza] != 200) return false;
        return true;
    }

    std::string pronto() override {
        if (!sway.pronto()) return sway.guasto();
        if (!a.finestra || !b.finestra) return "sway did not show the two foot terminals within 5 s";
        if (!p) return "the Wayland backend could not open " + sway.socketWayland();
        if (!wl->completa()) return "headless sway lacks a protocol the backend needs: " + p->messaggioAccessibilita();
        if (!quadrate())
            return "sway did not float the two terminals at 300x200 within 5 s: " +
                   p->elencoFinestre().value_or(Valore::array()).dump();
        if (p->frontale() != a.pid) return "sway did not bring A forward within 5 s";
        return "";
    }
    Piattaforma& piattaforma() override { return *p; }
    Regole regole() const override {
        return {
            .contaEventiPropri = true, .puntatore = Puntatore::proprio, .vedeTastiTenuti = false, .haDisplay = false};
    }
    std::int32_t pidA() const override { return a.pid; }
    std::int32_t pidB() const override { return b.pid; }
    std::string avviabile() const override { return "/bin/true"; }
    std::string percorsoDiA() const override { return "/usr/bin/foot"; }
    void personaMuove() override {
        auto& persona = sway.persona();
        if (const auto e = persona.eventoMouse(std::nullopt, TipoEvento::spostamento, {700, 600}, pulsanteSinistro))
            persona.posta(*e);
    }
    void personaTasto(bool) override {}
    // The person's keymap is another keyboard's, which the helper never touches.
    std::string mappaTasti() override { return ""; }
    void spegniDisplay() override {}
    bool attendi(const std::function<bool()>& condizione) override { return prova::attendi(condizione); }

    SwayVirtuale sway;
    SwayVirtuale::Cliente a, b;
    wayland::PiattaformaWayland* wl = nullptr;
    std::unique_ptr<Piattaforma> p;
};

#define CASO_DEL_CONTRATTO(Nome, funzione)         \
    TEST_P(Contratto, Nome) {                      \
        copre(#Nome);                              \
        Ambiente ambiente{p(), banco(), regole()}; \
        funzione(ambiente);                        \
    }

CASO_DEL_CONTRATTO(LeParoleDellaPiattaformaNonCambiano, leParoleDellaPiattaformaNonCambiano)
CASO_DEL_CONTRATTO(IlTempoAvanzaConLePause, ilTempoAvanzaConLePause)
CASO_DEL_CONTRATTO(IProgrammiDelloSpazioDiLavoro, iProgrammiDelloSpazioDiLavoro)
CASO_DEL_CONTRATTO(IPermessiDellaScena, iPermessiDellaScena)
CASO_DEL_CONTRATTO(ActivationChangesTheFrontmostProgramAndTheStacking,
                   activationChangesTheFrontmostProgramAndTheStacking)
CASO_DEL_CONTRATTO(TheWindowListHasWhatTheInventoryReads, theWindowListHasWhatTheInventoryReads)
CASO_DEL_CONTRATTO(AWindowsPictureHasTheWindowsSize, aWindowsPictureHasTheWindowsSize)
CASO_DEL_CONTRATTO(IlServizioDiCatturaRispondeUnaVolta, ilServizioDiCatturaRispondeUnaVolta)
CASO_DEL_CONTRATTO(LAccessibilitaDescriveLeFinestre, lAccessibilitaDescriveLeFinestre)
CASO_DEL_CONTRATTO(ALaunchHandlerRunsExactlyOnce, aLaunchHandlerRunsExactlyOnce)
CASO_DEL_CONTRATTO(AprireUnProgrammaCheGiraLoPortaAvanti, aprireUnProgrammaCheGiraLoPortaAvanti)
CASO_DEL_CONTRATTO(TheHelpersOwnInputIsNotHeldAndAnExecutableNamesNoOtherProgram,
                   theHelpersOwnInputIsNotHeldAndAnExecutableNamesNoOtherProgram)
CASO_DEL_CONTRATTO(UnTastoDellaPersonaContaComeTenuto, unTastoDellaPersonaContaComeTenuto)
CASO_DEL_CONTRATTO(APostedMoveIsWhereThePointerIsRead, aPostedMoveIsWhereThePointerIsRead)
CASO_DEL_CONTRATTO(IlPuntatoreDellaPersonaTornaAlSuoPosto, ilPuntatoreDellaPersonaTornaAlSuoPosto)
CASO_DEL_CONTRATTO(GliEventiSonoValori, gliEventiSonoValori)
CASO_DEL_CONTRATTO(ThePersonsEventsCountAndTheHelpersOwnAsTheBackendSays,
                   thePersonsEventsCountAndTheHelpersOwnAsTheBackendSays)
CASO_DEL_CONTRATTO(TypingCharactersTheLayoutLacksLeavesTheKeyMapAsItWas,
                   typingCharactersTheLayoutLacksLeavesTheKeyMapAsItWas)
CASO_DEL_CONTRATTO(UnDisplayPersoRispondeComeNessunDisplay, unDisplayPersoRispondeComeNessunDisplay)
CASO_DEL_CONTRATTO(LaPressioneRaggiungeLaFinestraSottoIlPunto, laPressioneRaggiungeLaFinestraSottoIlPunto)
CASO_DEL_CONTRATTO(LaPersonaLePreseEIlTurno, laPersonaLePreseEIlTurno)

INSTANTIATE_TEST_SUITE_P(Simulata, Contratto, ::testing::Values(backendContratto<BancoSimulato>("Simulata")),
                         nomeContratto);
INSTANTIATE_TEST_SUITE_P(X11, Contratto, ::testing::Values(backendContratto<BancoX11>("X11")), nomeContratto);
INSTANTIATE_TEST_SUITE_P(Wayland, Contratto, ::testing::Values(backendContratto<BancoWayland>("Wayland")),
                         nomeContratto);

TEST(ContrattoCopertura, ICasiCopronoOgniChiamataDellaCucitura) {
    std::set<std::string> coperte;
    for (const auto& [caso, chiamate] : coperturaContratto()) coperte.insert(chiamate.begin(), chiamate.end());
    for (const auto& c : chiamateDellaCucitura()) EXPECT_TRUE(coperte.count(c)) << c << " has no case";
    EXPECT_EQ(coperte.size(), chiamateDellaCucitura().size());
}

// Opening a program that runs starts a second instance of it, which comes to the front.
class SecondaIstanza final : public PiattaformaInoltrata {
public:
    using PiattaformaInoltrata::PiattaformaInoltrata;
    void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) override {
        for (const auto& a : PiattaformaInoltrata::applicazioni())
            if (a.eseguibile == percorso && !seconda_) seconda_ = Applicazione{.pid = 99, .eseguibile = percorso};
        PiattaformaInoltrata::apriApplicazione(percorso, std::move(fatto));
    }
    std::vector<Applicazione> applicazioni() override {
        auto tutte = PiattaformaInoltrata::applicazioni();
        if (seconda_) tutte.push_back(*seconda_);
        return tutte;
    }
    std::optional<std::int32_t> frontale() override {
        if (seconda_) return seconda_->pid;
        return PiattaformaInoltrata::frontale();
    }

private:
    std::optional<Applicazione> seconda_;
};

// A window's picture one pixel short of its width.
class PixelInMeno final : public PiattaformaInoltrata {
public:
    using PiattaformaInoltrata::PiattaformaInoltrata;
    std::optional<Immagine> immagineFinestra(std::uint32_t finestra) override {
        auto immagine = PiattaformaInoltrata::immagineFinestra(finestra);
        if (immagine) --immagine->larghezza;
        return immagine;
    }
};

// A backend that gets a promise wrong: a decorator over the simulated desktop of the scene.
template <typename Guasto>
class BancoGuasto final : public BancoContratto {
public:
    std::string pronto() override { return ""; }
    Piattaforma& piattaforma() override { return guasta; }
    Regole regole() const override { return sano.regole(); }
    std::int32_t pidA() const override { return sano.pidA(); }
    std::int32_t pidB() const override { return sano.pidB(); }
    std::string avviabile() const override { return sano.avviabile(); }
    std::string percorsoDiA() const override { return sano.percorsoDiA(); }
    void personaMuove() override { sano.personaMuove(); }
    void personaTasto(bool giu) override { sano.personaTasto(giu); }
    std::string mappaTasti() override { return sano.mappaTasti(); }
    void spegniDisplay() override {}
    bool attendi(const std::function<bool()>& condizione) override { return condizione(); }

    BancoSimulato sano;
    Guasto guasta{sano.desktop};
};

// The case passes against the simulated desktop and fails against the faulty decorator over it.
template <typename Guasto>
void fallisceConIlGuasto(void (*caso)(Ambiente&)) {
    BancoSimulato sano;
    Ambiente giusto{sano.piattaforma(), sano, sano.regole()};
    caso(giusto);
    BancoGuasto<Guasto> banco;
    ::testing::TestPartResultArray esiti;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercetta(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &esiti);
        Ambiente sbagliato{banco.piattaforma(), banco, banco.regole()};
        caso(sbagliato);
    }
    EXPECT_GT(esiti.size(), 0) << "the contract let the faulty backend pass";
}

TEST(ContrattoGuasto, UnaSecondaIstanzaDiUnProgrammaCheGiraNonPassa) {
    fallisceConIlGuasto<SecondaIstanza>(aprireUnProgrammaCheGiraLoPortaAvanti);
}

TEST(ContrattoGuasto, UnaFiguraDiUnPixelInMenoNonPassa) {
    fallisceConIlGuasto<PixelInMeno>(aWindowsPictureHasTheWindowsSize);
}

}  // namespace

}  // namespace controllo::prova
