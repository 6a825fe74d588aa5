#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/processi.h"
#include "platform/sistema.h"
#include "platform/wayland/attivita.h"
#include "platform/wayland/connessione.h"
#include "platform/wayland/ipc.h"
#include "platform/wayland/tastiera.h"

struct zwlr_virtual_pointer_v1;

namespace controllo::wayland {

struct OpzioniWayland {
    // For tests: every answer the mirror gives is compared with a fresh reading through a
    // second IPC connection, and a difference fails the call with `erroreSpecchio`.
    bool verificaSpecchio = false;
};

constexpr const char* erroreSpecchio = "Lo specchio delle finestre non è aggiornato: ";

// What a compositor must offer for each permission, by the names it announces them with.
struct Offerta {
    std::vector<std::string> mancantiInput;
    std::vector<std::string> mancantiSchermo;
};

// A wlroots compositor (sway first) through its Wayland protocols and its IPC. Docs:
// docs/wayland.md.
class PiattaformaWayland final : public PiattaformaDiSistema {
public:
    // Null when no compositor answers on the display (WAYLAND_DISPLAY when empty). One that
    // lacks protocols opens all the same and answers the permissions with what it lacks.
    static std::unique_ptr<PiattaformaWayland> apri(const std::string& display = {}, OpzioniWayland opzioni = {},
                                                    const std::string& ipc = {});
    ~PiattaformaWayland() override;

    // Whether the compositor offers everything the helper needs.
    bool completa() const { return offerta_.mancantiInput.empty() && offerta_.mancantiSchermo.empty(); }
    const Offerta& offerta() const { return offerta_; }

    std::string prefissoChiave() const override { return "linux:"; }
    bool chiaviCanoniche() const override { return false; }
    std::string identificatorePannelli() const override { return linuxcomune::identificatorePortale; }
    std::string messaggioAccessibilita() const override;
    std::string messaggioSchermo() const override;

    void nuovaRichiesta() override { processi_.nuovoGiro(); }
    std::vector<Applicazione> applicazioni() override;
    std::optional<Applicazione> applicazione(std::int32_t pid) override;
    std::optional<std::int32_t> frontale() override;
    void attivaApplicazione(std::int32_t pid) override;
    void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) override;
    std::optional<ProgrammaAvviato> programmaAvviato(const std::string& percorso) override;

    bool accessibilitaConcessa() override { return !spenta() && offerta_.mancantiInput.empty(); }
    bool schermoConcesso() override { return !spenta() && offerta_.mancantiSchermo.empty(); }
    bool richiediSchermo() override { return schermoConcesso(); }

    std::optional<Valore> elencoFinestre() override;
    std::optional<Immagine> immagineFinestra(std::uint32_t finestra) override;

    bool versioneAlmeno(int, int, int) override { return false; }
    void contenutoCondivisibile(CompletamentoContenuto fatto) override { fatto(std::nullopt, std::nullopt); }
    void catturaFinestra(std::uint32_t, const ConfigurazioneCattura&, CompletamentoCattura fatto) override {
        fatto(std::nullopt, std::nullopt);
    }

    ElementoAX applicazioneAX(std::int32_t pid) override;
    RispostaAX attributoAX(ElementoAX elemento, const std::string& nome) override;
    std::optional<std::int32_t> pidAX(ElementoAX elemento) override;
    ErroreAX azioneAX(ElementoAX elemento, const std::string& azione) override;

    std::optional<Sorgente> creaSorgente() override;
    void rilasciaSorgente(Sorgente) override {}
    double secondiDallUltimoEvento(TipoEvento tipo) override;
    std::optional<FinestraSotto> finestraSotto(Punto punto) override;
    std::optional<Punto> posizionePuntatore() override { return puntatore_; }
    std::optional<Evento> eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                      int pulsante) override;
    std::optional<Evento> eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                        std::int32_t orizzontale) override;
    std::optional<Evento> eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice, bool giu) override;
    void posta(const Evento& evento) override;
    // A Wayland client can neither read nor warp the person's pointer: nothing moves.
    void spostaPuntatore(Punto) override {}
    void preparaDigitazione(const std::vector<std::u16string>& caratteri) override;
    void concludiDigitazione() override;

private:
    PiattaformaWayland(std::unique_ptr<Connessione> c, std::unique_ptr<IpcCompositore> ipc);

    bool spenta();
    const Albero& specchio();
    void verificaSpecchio();
    const FinestraW* finestra(std::uint32_t id);
    const std::vector<Applicazione>& spazio();
    const std::vector<Applicazione>& programmi();
    std::vector<FinestraW> finestreDi(std::int32_t pid);
    void attivaFinestra(std::uint32_t id);
    RispostaAX attributoApplicazioneAX(std::int32_t pid, const std::string& nome);
    RispostaAX attributoFinestraAX(std::uint32_t id, const std::string& nome);
    std::optional<Immagine> fotografa(const FinestraW& f);
    void postaMouse(const Evento& e);
    void muovi(Punto punto);
    void pulsante(std::uint32_t codice, bool giu);
    void postaTasto(const Evento& e);
    void digita(const std::u16string& carattere);
    void caricaDa(std::size_t indice, Simbolo s);
    void rilasciaTenuti();

    std::unique_ptr<Connessione> c_;
    std::unique_ptr<IpcCompositore> ipc_;
    std::unique_ptr<IpcCompositore> verifica_;
    Offerta offerta_;
    std::string display_;
    linuxcomune::VociDesktop voci_;
    linuxcomune::RegistroProcessi processi_;
    std::optional<Albero> albero_;
    std::optional<std::chrono::steady_clock::time_point> ultimaLettura_;
    std::optional<std::vector<Applicazione>> spazio_;
    std::unique_ptr<TastieraVirtuale> tastiera_;
    zwlr_virtual_pointer_v1* puntatoreVirtuale_ = nullptr;
    std::optional<Punto> puntatore_;
    std::set<std::uint32_t> pulsanti_;
    std::vector<Simbolo> testo_;  // the text announced, one keysym per code point
    std::size_t cursore_ = 0;     // the code points of it typed so far
    std::unique_ptr<AttivitaW> attivita_;
};

}  // namespace controllo::wayland
