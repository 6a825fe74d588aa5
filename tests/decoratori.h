#pragma once

// Decorators of the seam for tests: a recording of the calls a backend got, and faults
// injected into any backend (a call that throws, a deadline that passes).

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/inoltro.h"

namespace controllo::prova {

// Every call of the seam, by name.
const std::vector<std::string>& chiamateDellaCucitura();

// Forwards every call and notes its name; safe to read while a backend's thread completes.
class PiattaformaRegistrata final : public PiattaformaInoltrata {
public:
    using PiattaformaInoltrata::PiattaformaInoltrata;

    std::set<std::string> fatte() const;

    std::string prefissoChiave() const override;
    std::string identificatorePannelli() const override;
    std::string messaggioAccessibilita() const override;
    std::string messaggioSchermo() const override;
    bool chiaviCanoniche() const override;
    double adesso() override;
    void dormi(std::int64_t microsecondi) override;
    bool daTerminare() override;
    void nuovaRichiesta() override;
    bool displayPerso() override;
    std::vector<Applicazione> applicazioni() override;
    std::optional<Applicazione> applicazione(std::int32_t pid) override;
    std::optional<std::int32_t> frontale() override;
    void attivaApplicazione(std::int32_t pid) override;
    void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) override;
    std::optional<ProgrammaAvviato> programmaAvviato(const std::string& percorso) override;
    bool accessibilitaConcessa() override;
    bool schermoConcesso() override;
    bool richiediSchermo() override;
    std::optional<Valore> elencoFinestre() override;
    std::optional<Immagine> immagineFinestra(std::uint32_t finestra) override;
    bool versioneAlmeno(int maggiore, int minore, int correzione) override;
    void contenutoCondivisibile(CompletamentoContenuto fatto) override;
    void catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                         CompletamentoCattura fatto) override;
    ElementoAX applicazioneAX(std::int32_t pid) override;
    RispostaAX attributoAX(ElementoAX elemento, const std::string& nome) override;
    std::optional<std::int32_t> pidAX(ElementoAX elemento) override;
    ErroreAX azioneAX(ElementoAX elemento, const std::string& azione) override;
    std::optional<Sorgente> creaSorgente() override;
    void rilasciaSorgente(Sorgente sorgente) override;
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
    void dopoRisposta() override;

private:
    void nota(const char* chiamata) const;
    mutable std::mutex mutex_;
    mutable std::set<std::string> fatte_;
};

// Faults in the calls named: one that throws what a backend throws when its server leaves a
// round trip unanswered, and a deadline that passes (the clock jumps ahead by that many
// seconds from the named call on). The other calls go through.
class PiattaformaGuasta final : public PiattaformaInoltrata {
public:
    using PiattaformaInoltrata::PiattaformaInoltrata;

    std::map<std::string, std::string> lancia;  // call → what() of the exception
    std::map<std::string, double> scadenza;     // call → seconds the clock jumps

    double adesso() override;
    std::vector<Applicazione> applicazioni() override;
    std::optional<Valore> elencoFinestre() override;
    std::optional<std::int32_t> frontale() override;
    std::optional<Immagine> immagineFinestra(std::uint32_t finestra) override;
    void posta(const Evento& evento) override;
    void spostaPuntatore(Punto punto) override;
    void concludiDigitazione() override;

private:
    void guasto(const char* chiamata);
    double salto_ = 0;
};

}  // namespace controllo::prova
