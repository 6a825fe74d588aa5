#pragma once

// What start-up puts over every backend of a real desktop: once the backend's display is gone,
// the process answers as with no display at all.

#include <memory>

#include "platform/inoltro.h"
#include "platform/nessuna/assente.h"

namespace controllo {

// Before each call it asks the backend whether its display is gone (`displayPerso`); from then
// on every call but the clock, the end of the process, the platform's constant words and what
// only reads files (`programmaAvviato`) is
// answered by `PiattaformaAssente`, and the backend is not asked again. What a backend held
// (keys, the key map) it gives back when it is destroyed, as it would anyway.
class RipiegoSenzaDisplay final : public PiattaformaInoltrata {
public:
    using PiattaformaInoltrata::PiattaformaInoltrata;

    std::string messaggioAccessibilita() const override;
    std::string messaggioSchermo() const override;

    void nuovaRichiesta() override;
    bool displayPerso() override;

    std::vector<Applicazione> applicazioni() override;
    std::optional<Applicazione> applicazione(std::int32_t pid) override;
    std::optional<std::int32_t> frontale() override;
    void attivaApplicazione(std::int32_t pid) override;
    void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) override;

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
    // The backend that answers this call: the one below, or no display once that one's is gone.
    Piattaforma& chi() const;

    mutable PiattaformaAssente assente_;
    mutable bool perso_ = false;
};

}  // namespace controllo
