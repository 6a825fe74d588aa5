#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/piattaforma.h"
#include "platform/simulata/modello.h"

namespace controllo::simulata {

// A deterministic desktop in memory with a virtual clock: sleeping advances the clock,
// and everything the helper does is recorded in the model.
class Desktop final : public Piattaforma {
public:
    explicit Desktop(Modello m = {});
    ~Desktop() override;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    Modello modello;

    std::string prefissoChiave() const override;
    std::string identificatorePannelli() const override;
    std::string messaggioAccessibilita() const override;
    std::string messaggioSchermo() const override;
    bool chiaviCanoniche() const override { return modello.chiaviCanoniche; }

    double adesso() override;
    void dormi(std::int64_t microsecondi) override;
    bool daTerminare() override;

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

private:
    Lancio esitoLancio(const std::string& percorso) const;
    void avviato(const Lancio& esito);
    // Completions that the platform delivers from threads of its own.
    void altroFilo(std::function<void()> lavoro);
    void lavora();
    std::mutex filiMutex_;
    std::condition_variable daFare_;
    std::deque<std::function<void()>> coda_;
    bool chiuso_ = false;
    std::thread filo_;
};

}  // namespace controllo::simulata
