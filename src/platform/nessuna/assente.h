#pragma once

#include "platform/sistema.h"

namespace controllo {

// No desktop to reach: inventory is empty and every permission is missing.
class PiattaformaAssente final : public PiattaformaDiSistema {
public:
    std::string prefissoChiave() const override { return "linux:"; }
    bool chiaviCanoniche() const override { return false; }
    std::string identificatorePannelli() const override { return ""; }
    std::string messaggioAccessibilita() const override;
    std::string messaggioSchermo() const override;

    std::vector<Applicazione> applicazioni() override { return {}; }
    std::optional<Applicazione> applicazione(std::int32_t) override { return std::nullopt; }
    std::optional<std::int32_t> frontale() override { return std::nullopt; }
    void attivaApplicazione(std::int32_t) override {}
    void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) override;

    bool accessibilitaConcessa() override { return false; }
    bool schermoConcesso() override { return false; }
    bool richiediSchermo() override { return false; }

    std::optional<Valore> elencoFinestre() override { return std::nullopt; }
    std::optional<Immagine> immagineFinestra(std::uint32_t) override { return std::nullopt; }

    bool versioneAlmeno(int, int, int) override { return false; }
    void contenutoCondivisibile(CompletamentoContenuto fatto) override;
    void catturaFinestra(std::uint32_t, const ConfigurazioneCattura&, CompletamentoCattura fatto) override;

    ElementoAX applicazioneAX(std::int32_t) override { return {}; }
    RispostaAX attributoAX(ElementoAX, const std::string&) override { return {ErroreAX::apiDisabilitata, {}}; }
    std::optional<std::int32_t> pidAX(ElementoAX) override { return std::nullopt; }
    ErroreAX azioneAX(ElementoAX, const std::string&) override { return ErroreAX::apiDisabilitata; }

    std::optional<Sorgente> creaSorgente() override { return std::nullopt; }
    void rilasciaSorgente(Sorgente) override {}
    double secondiDallUltimoEvento(TipoEvento) override { return 1e9; }
    std::optional<Punto> posizionePuntatore() override { return std::nullopt; }
    std::optional<Evento> eventoMouse(std::optional<Sorgente>, TipoEvento, Punto, int) override { return std::nullopt; }
    std::optional<Evento> eventoRotella(std::optional<Sorgente>, std::int32_t, std::int32_t) override {
        return std::nullopt;
    }
    std::optional<Evento> eventoTastiera(std::optional<Sorgente>, std::uint16_t, bool) override { return std::nullopt; }
    void posta(const Evento&) override {}
    void spostaPuntatore(Punto) override {}
};

}  // namespace controllo
