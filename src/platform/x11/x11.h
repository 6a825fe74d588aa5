#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/processi.h"
#include "platform/sistema.h"
#include "platform/x11/attivita.h"
#include "platform/x11/connessione.h"
#include "platform/x11/immagini.h"
#include "platform/x11/scansione.h"
#include "platform/x11/specchio.h"
#include "platform/x11/tasti.h"

namespace controllo::x11 {

// How the backend runs; the defaults are those of normal use.
struct OpzioniX11 {
    // For tests: every answer the mirror gives is compared with a fresh reading of the
    // server, and a difference fails the call with `erroreSpecchio` and what differs.
    bool verificaSpecchio = false;
};

constexpr const char* erroreSpecchio = "Lo specchio delle finestre non è aggiornato: ";

// What of XKB's state outlives the keys: the locked and latched modifiers and groups. The
// helper puts them back as the person (or the last other client to change them) left them.
struct Blocchi {
    std::uint8_t modificatori = 0;
    std::uint8_t gruppo = 0;
    std::uint8_t agganciati = 0;
    std::int16_t gruppoAgganciato = 0;
    bool operator==(const Blocchi&) const = default;
};

// The real desktop of an X server, through XCB. Docs: docs/x11.md.
class PiattaformaX11 final : public PiattaformaDiSistema {
public:
    // Null when the display cannot be reached.
    static std::unique_ptr<PiattaformaX11> apri(const char* display = nullptr, OpzioniX11 opzioni = {});
    ~PiattaformaX11() override;

    std::string prefissoChiave() const override { return "linux:"; }
    bool chiaviCanoniche() const override { return false; }
    std::string identificatorePannelli() const override { return linuxcomune::identificatorePortale; }
    std::string messaggioAccessibilita() const override;
    std::string messaggioSchermo() const override;

    void nuovaRichiesta() override;
    void dopoRisposta() override { completaRipristino(); }
    // The server ended or the stream broke: start-up answers as no display from then on.
    bool displayPerso() override;
    std::vector<Applicazione> applicazioni() override;
    std::optional<Applicazione> applicazione(std::int32_t pid) override;
    std::optional<std::int32_t> frontale() override;
    void attivaApplicazione(std::int32_t pid) override;
    void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) override;
    std::optional<ProgrammaAvviato> programmaAvviato(const std::string& percorso) override;

    bool accessibilitaConcessa() override { return x_->estensioni.xtest; }
    bool schermoConcesso() override { return x_->estensioni.composite; }
    bool richiediSchermo() override { return x_->estensioni.composite; }

    std::optional<Valore> elencoFinestre() override;
    std::optional<Immagine> immagineFinestra(std::uint32_t finestra) override;

    bool versioneAlmeno(int, int, int) override { return false; }
    void contenutoCondivisibile(CompletamentoContenuto fatto) override;
    void catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                         CompletamentoCattura fatto) override;

    ElementoAX applicazioneAX(std::int32_t pid) override;
    RispostaAX attributoAX(ElementoAX elemento, const std::string& nome) override;
    std::optional<std::int32_t> pidAX(ElementoAX elemento) override;
    ErroreAX azioneAX(ElementoAX elemento, const std::string& azione) override;

    std::optional<Sorgente> creaSorgente() override;
    void rilasciaSorgente(Sorgente) override {}
    double secondiDallUltimoEvento(TipoEvento tipo) override;
    bool personaTiene() override;
    std::optional<double> secondiDallaPersona() override;
    bool afferrato(Dispositivo dispositivo) override;
    std::optional<FinestraSotto> finestraSotto(Punto punto) override;
    bool prendiTurno() override;
    void lasciaTurno() override;
    std::optional<Punto> posizionePuntatore() override;
    std::optional<Evento> eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                      int pulsante) override;
    std::optional<Evento> eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                        std::int32_t orizzontale) override;
    std::optional<Evento> eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice, bool giu) override;
    void posta(const Evento& evento) override;
    void spostaPuntatore(Punto punto) override;
    void preparaDigitazione(const std::vector<std::u16string>& caratteri) override;
    void concludiDigitazione() override;

private:
    explicit PiattaformaX11(std::unique_ptr<Connessione> x);

    void rilasciaTenuti();

    // The backend mirrors the windows: it watches the root's children and properties and
    // every window it has read, and reads again what each change touched (`Specchio`). Each
    // call first makes sure the server has sent every change so far (a round trip, at most
    // every 2 ms); keymap changes renew the key table the same way. An exec makes no X event:
    // in each request an owner's executable is looked at once, when the request first asks
    // about it (`RegistroProcessi`).
    // Invariant: after the round trip that precedes an answer, the mirror equals what a
    // fresh reading of the server would give (`verificaSpecchio` checks it in tests).
    void raccogliEventi();
    bool smaltisciEventi(bool dalSocket = false);
    void aggiorna();
    bool tratta(const xcb_generic_event_t& evento);
    const Scansione& specchio();
    void verificaSpecchio();
    const FinestraX* nelloSpecchio(xcb_window_t finestra);
    std::int32_t proprietario(xcb_window_t finestra);
    const std::vector<Applicazione>& spazio();
    const std::vector<Applicazione>& programmi();
    Tastiera* tastiera();
    std::vector<FinestraX> finestreDi(std::int32_t pid, bool soloVisibili);
    void attivaFinestra(xcb_window_t finestra);
    bool davanti(std::int32_t pid);
    // Until the program is in front with a window on screen, at most a second.
    bool attendiDavanti(std::int32_t pid);
    RispostaAX attributoApplicazioneAX(std::int32_t pid, const std::string& nome);
    RispostaAX attributoFinestraAX(xcb_window_t finestra, const std::string& nome);
    std::string sottoruolo(const FinestraX& f);
    void fingi(std::uint8_t tipo, std::uint8_t dettaglio, Punto punto, bool muovi);
    // The input focus, asked in a round trip that also serves as the mirror's; the checks
    // before one key share it.
    xcb_window_t fuocoAttuale();
    void postaMouse(const Evento& evento);
    void attendiPuntatore(const std::function<bool(const xcb_query_pointer_reply_t&)>& fatto);
    void muovi(Punto punto);
    void pulsante(std::uint8_t numero, bool giu);
    void postaTasto(const Evento& evento);
    std::vector<xcb_keycode_t> tastiModificatori(std::uint64_t bandiere);
    std::optional<Posto> postoScorciatoia(std::uint16_t virtuale);
    // Presses (giu true), releases (false) or both (nullopt) the key, with `tenuti` held around it.
    void premi(const std::vector<xcb_keycode_t>& tenuti, xcb_keycode_t codice, std::optional<bool> giu);
    void digita(const std::u16string& carattere);
    // Before each character: a change of the map or of the locks by another client since the
    // previous one is taken in, so that the next key gives what the table says; true when one was.
    bool vegliaTastiera();
    void dopoLeModifiche(int prima);
    std::optional<Blocchi> leggiBlocchi();
    void imponiBlocchi(const Blocchi& blocchi);
    // Caps Lock is let go for the time of a text: toolkits disagree on the capitals of ß, µ and
    // the like, and on a key whose type does not take Lock each applies its own.
    void senzaMaiuscole();
    void rimettiBlocchi();
    // The map bound for a text is given back after the reply, once the focused program has
    // read its keys, and before anything else acts.
    void completaRipristino();
    Digitazione::Attesa attesa();
    // Until the focused program has handled everything sent so far: it answers a
    // _NET_WM_PING after the events before it; one that cannot be asked gets `riserva` µs.
    void attendiProgramma(std::int64_t riserva);
    std::optional<xcb_window_t> finestraDaSondare();
    bool sonda(xcb_window_t finestra);
    // A grab of the helper's own, let go at once: false when it is taken, true when another
    // client holds the device.
    bool sondaPresa(Dispositivo dispositivo);
    // The focused window tells of every keyboard grab by its FocusOut events of mode NotifyGrab.
    void osservaFuoco(xcb_window_t finestra);
    void notaFuoco(const xcb_focus_in_event_t& evento);
    xcb_atom_t atomoTurno();
    // While a text is typed the request's own connection hears the raw input too, so that the
    // focus's round trip before each character also brings the person's input: the watcher's
    // round trip is made once, for what came before.
    void ascoltaGrezzi(bool ascolta);
    void notaGrezzo(const Grezzo& evento);
    // A program opens its context menu where it reads the pointer: the pointer goes back
    // only once a menu is mapped after the right press, or after a short while.
    void attendiMenu();
    // Until the program has drawn what the server filled in `parte` outside `nascoste`.
    void attendiRidisegno(xcb_window_t cornice, const Riquadro& parte, const std::vector<Riquadro>& nascoste);

    std::unique_ptr<Connessione> x_;
    std::unique_ptr<Connessione> verifica_;  // only with OpzioniX11::verificaSpecchio
    linuxcomune::VociDesktop voci_;
    linuxcomune::RegistroProcessi processi_;
    Specchio specchio_;
    std::optional<Orologio::time_point> ultimaSincronia_;
    // The input focus a round trip found and when it was asked, until anything is posted.
    std::optional<std::pair<Orologio::time_point, xcb_window_t>> fuocoLetto_;
    // The focused window and its owner, for the request's length.
    std::optional<std::pair<xcb_window_t, std::int32_t>> proprietarioFuoco_;
    std::optional<std::vector<Applicazione>> spazio_;
    std::unique_ptr<Tastiera> tastiera_;
    bool mappaVecchia_ = false;
    bool statoLetto_ = false;
    Digitazione digitazione_;
    std::optional<Posto> combinazione_;  // the shortcut's key and the keys held around it, while down
    bool ripristinoDovuto_ = false;
    std::optional<Orologio::time_point> ultimoTasto_;
    std::optional<Blocchi> blocchiPersona_;  // to put back after the keys
    std::optional<Blocchi> blocchiAttesi_;   // as the helper left them itself
    // Keys and buttons pressed and not yet released, as (event type, detail).
    std::set<std::pair<std::uint8_t, std::uint8_t>> tenuti_;
    std::optional<Orologio::time_point> menuAtteso_;
    bool menuMappato_ = false;
    std::uint32_t ping_ = 0;
    bool pong_ = false;
    // The focused window watched for keyboard grabs since the request's first ask; a grab seen
    // still held, and one seen since the previous ask.
    xcb_window_t fuocoOsservato_ = XCB_WINDOW_NONE;
    bool presaAttiva_ = false;
    bool presaDallUltima_ = false;
    // Raw input heard on the request's connection during a text: whether it is heard, whether the
    // watcher has answered for what came before, the helper's own events announced, and when the
    // last one of someone else's came.
    bool grezziAscoltati_ = false;
    bool grezziCoperti_ = false;
    Annunci grezziNostri_;
    std::optional<Orologio::time_point> grezzoAltrui_;
    // The window that owns the turn at the input while the helper holds it.
    xcb_window_t finestraTurno_ = XCB_WINDOW_NONE;
    xcb_atom_t atomoTurno_ = XCB_ATOM_NONE;
    bool turnoTenuto_ = false;
    Catturatore catturatore_;
    std::unique_ptr<Attivita> attivita_;
};

}  // namespace controllo::x11
