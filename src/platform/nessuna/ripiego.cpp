#include "platform/nessuna/ripiego.h"

namespace controllo {

Piattaforma& RipiegoSenzaDisplay::chi() const {
    perso_ = perso_ || interna().displayPerso();
    if (perso_) return assente_;
    return interna();
}

std::string RipiegoSenzaDisplay::messaggioAccessibilita() const { return chi().messaggioAccessibilita(); }

std::string RipiegoSenzaDisplay::messaggioSchermo() const { return chi().messaggioSchermo(); }

void RipiegoSenzaDisplay::nuovaRichiesta() { chi().nuovaRichiesta(); }

bool RipiegoSenzaDisplay::displayPerso() {
    chi();
    return perso_;
}

std::vector<Applicazione> RipiegoSenzaDisplay::applicazioni() { return chi().applicazioni(); }

std::optional<Applicazione> RipiegoSenzaDisplay::applicazione(std::int32_t pid) { return chi().applicazione(pid); }

std::optional<std::int32_t> RipiegoSenzaDisplay::frontale() { return chi().frontale(); }

void RipiegoSenzaDisplay::attivaApplicazione(std::int32_t pid) { chi().attivaApplicazione(pid); }

void RipiegoSenzaDisplay::apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) {
    chi().apriApplicazione(percorso, std::move(fatto));
}

bool RipiegoSenzaDisplay::accessibilitaConcessa() { return chi().accessibilitaConcessa(); }

bool RipiegoSenzaDisplay::schermoConcesso() { return chi().schermoConcesso(); }

bool RipiegoSenzaDisplay::richiediSchermo() { return chi().richiediSchermo(); }

std::optional<Valore> RipiegoSenzaDisplay::elencoFinestre() { return chi().elencoFinestre(); }

std::optional<Immagine> RipiegoSenzaDisplay::immagineFinestra(std::uint32_t finestra) {
    return chi().immagineFinestra(finestra);
}

bool RipiegoSenzaDisplay::versioneAlmeno(int maggiore, int minore, int correzione) {
    return chi().versioneAlmeno(maggiore, minore, correzione);
}

void RipiegoSenzaDisplay::contenutoCondivisibile(CompletamentoContenuto fatto) {
    chi().contenutoCondivisibile(std::move(fatto));
}

void RipiegoSenzaDisplay::catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                                          CompletamentoCattura fatto) {
    chi().catturaFinestra(finestra, configurazione, std::move(fatto));
}

ElementoAX RipiegoSenzaDisplay::applicazioneAX(std::int32_t pid) { return chi().applicazioneAX(pid); }

RispostaAX RipiegoSenzaDisplay::attributoAX(ElementoAX elemento, const std::string& nome) {
    return chi().attributoAX(elemento, nome);
}

std::optional<std::int32_t> RipiegoSenzaDisplay::pidAX(ElementoAX elemento) { return chi().pidAX(elemento); }

ErroreAX RipiegoSenzaDisplay::azioneAX(ElementoAX elemento, const std::string& azione) {
    return chi().azioneAX(elemento, azione);
}

std::optional<Sorgente> RipiegoSenzaDisplay::creaSorgente() { return chi().creaSorgente(); }

void RipiegoSenzaDisplay::rilasciaSorgente(Sorgente sorgente) { chi().rilasciaSorgente(sorgente); }

double RipiegoSenzaDisplay::secondiDallUltimoEvento(TipoEvento tipo) { return chi().secondiDallUltimoEvento(tipo); }

bool RipiegoSenzaDisplay::personaTiene() { return chi().personaTiene(); }

std::optional<double> RipiegoSenzaDisplay::secondiDallaPersona() { return chi().secondiDallaPersona(); }

bool RipiegoSenzaDisplay::afferrato(Dispositivo dispositivo) { return chi().afferrato(dispositivo); }

std::optional<FinestraSotto> RipiegoSenzaDisplay::finestraSotto(Punto punto) { return chi().finestraSotto(punto); }

bool RipiegoSenzaDisplay::prendiTurno() { return chi().prendiTurno(); }

void RipiegoSenzaDisplay::lasciaTurno() { chi().lasciaTurno(); }

std::optional<Punto> RipiegoSenzaDisplay::posizionePuntatore() { return chi().posizionePuntatore(); }

std::optional<Evento> RipiegoSenzaDisplay::eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                                       int pulsante) {
    return chi().eventoMouse(sorgente, tipo, punto, pulsante);
}

std::optional<Evento> RipiegoSenzaDisplay::eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                                         std::int32_t orizzontale) {
    return chi().eventoRotella(sorgente, verticale, orizzontale);
}

std::optional<Evento> RipiegoSenzaDisplay::eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice,
                                                          bool giu) {
    return chi().eventoTastiera(sorgente, codice, giu);
}

void RipiegoSenzaDisplay::posta(const Evento& evento) { chi().posta(evento); }

void RipiegoSenzaDisplay::spostaPuntatore(Punto punto) { chi().spostaPuntatore(punto); }

void RipiegoSenzaDisplay::preparaDigitazione(const std::vector<std::u16string>& caratteri) {
    chi().preparaDigitazione(caratteri);
}

void RipiegoSenzaDisplay::concludiDigitazione() { chi().concludiDigitazione(); }

void RipiegoSenzaDisplay::dopoRisposta() { chi().dopoRisposta(); }

}  // namespace controllo
