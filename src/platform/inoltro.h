#pragma once

// A backend that hands every call of the seam to another one: the base of the decorators that
// add to any backend what every real one needs (the answers once the display is gone, a
// recording of calls, injected faults) without a line of it inside the backend.

#include <memory>
#include <utility>

#include "platform/piattaforma.h"

namespace controllo {

// Forwards every call unchanged; a decorator overrides only the calls it changes. It either
// owns the backend below it or borrows one that outlives it.
class PiattaformaInoltrata : public Piattaforma {
public:
    explicit PiattaformaInoltrata(std::unique_ptr<Piattaforma> interna)
        : propria_(std::move(interna)), interna_(propria_.get()) {}
    explicit PiattaformaInoltrata(Piattaforma& interna) : interna_(&interna) {}

    Piattaforma& interna() const { return *interna_; }

    std::string prefissoChiave() const override { return interna_->prefissoChiave(); }
    std::string identificatorePannelli() const override { return interna_->identificatorePannelli(); }
    std::string messaggioAccessibilita() const override { return interna_->messaggioAccessibilita(); }
    std::string messaggioSchermo() const override { return interna_->messaggioSchermo(); }
    bool chiaviCanoniche() const override { return interna_->chiaviCanoniche(); }

    double adesso() override { return interna_->adesso(); }
    void dormi(std::int64_t microsecondi) override { interna_->dormi(microsecondi); }
    bool daTerminare() override { return interna_->daTerminare(); }
    void nuovaRichiesta() override { interna_->nuovaRichiesta(); }
    bool displayPerso() override { return interna_->displayPerso(); }

    std::vector<Applicazione> applicazioni() override { return interna_->applicazioni(); }
    std::optional<Applicazione> applicazione(std::int32_t pid) override { return interna_->applicazione(pid); }
    std::optional<std::int32_t> frontale() override { return interna_->frontale(); }
    void attivaApplicazione(std::int32_t pid) override { interna_->attivaApplicazione(pid); }
    void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) override {
        interna_->apriApplicazione(percorso, std::move(fatto));
    }
    std::optional<ProgrammaAvviato> programmaAvviato(const std::string& percorso) override {
        return interna_->programmaAvviato(percorso);
    }

    bool accessibilitaConcessa() override { return interna_->accessibilitaConcessa(); }
    bool schermoConcesso() override { return interna_->schermoConcesso(); }
    bool richiediSchermo() override { return interna_->richiediSchermo(); }

    std::optional<Valore> elencoFinestre() override { return interna_->elencoFinestre(); }
    std::optional<Immagine> immagineFinestra(std::uint32_t finestra) override {
        return interna_->immagineFinestra(finestra);
    }

    bool versioneAlmeno(int maggiore, int minore, int correzione) override {
        return interna_->versioneAlmeno(maggiore, minore, correzione);
    }
    void contenutoCondivisibile(CompletamentoContenuto fatto) override {
        interna_->contenutoCondivisibile(std::move(fatto));
    }
    void catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                         CompletamentoCattura fatto) override {
        interna_->catturaFinestra(finestra, configurazione, std::move(fatto));
    }

    ElementoAX applicazioneAX(std::int32_t pid) override { return interna_->applicazioneAX(pid); }
    RispostaAX attributoAX(ElementoAX elemento, const std::string& nome) override {
        return interna_->attributoAX(elemento, nome);
    }
    std::optional<std::int32_t> pidAX(ElementoAX elemento) override { return interna_->pidAX(elemento); }
    ErroreAX azioneAX(ElementoAX elemento, const std::string& azione) override {
        return interna_->azioneAX(elemento, azione);
    }

    std::optional<Sorgente> creaSorgente() override { return interna_->creaSorgente(); }
    void rilasciaSorgente(Sorgente sorgente) override { interna_->rilasciaSorgente(sorgente); }
    double secondiDallUltimoEvento(TipoEvento tipo) override { return interna_->secondiDallUltimoEvento(tipo); }
    bool personaTiene() override { return interna_->personaTiene(); }
    std::optional<double> secondiDallaPersona() override { return interna_->secondiDallaPersona(); }
    bool afferrato(Dispositivo dispositivo) override { return interna_->afferrato(dispositivo); }
    std::optional<FinestraSotto> finestraSotto(Punto punto) override { return interna_->finestraSotto(punto); }
    bool prendiTurno() override { return interna_->prendiTurno(); }
    void lasciaTurno() override { interna_->lasciaTurno(); }
    std::optional<Punto> posizionePuntatore() override { return interna_->posizionePuntatore(); }
    std::optional<Evento> eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                      int pulsante) override {
        return interna_->eventoMouse(sorgente, tipo, punto, pulsante);
    }
    std::optional<Evento> eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                        std::int32_t orizzontale) override {
        return interna_->eventoRotella(sorgente, verticale, orizzontale);
    }
    std::optional<Evento> eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice, bool giu) override {
        return interna_->eventoTastiera(sorgente, codice, giu);
    }
    void posta(const Evento& evento) override { interna_->posta(evento); }
    void spostaPuntatore(Punto punto) override { interna_->spostaPuntatore(punto); }
    void preparaDigitazione(const std::vector<std::u16string>& caratteri) override {
        interna_->preparaDigitazione(caratteri);
    }
    void concludiDigitazione() override { interna_->concludiDigitazione(); }
    void dopoRisposta() override { interna_->dopoRisposta(); }

private:
    std::unique_ptr<Piattaforma> propria_;
    Piattaforma* interna_;
};

}  // namespace controllo
