#include "decoratori.h"

namespace controllo::prova {

const std::vector<std::string>& chiamateDellaCucitura() {
    static const std::vector<std::string> tutte = {"prefissoChiave",
                                                   "identificatorePannelli",
                                                   "messaggioAccessibilita",
                                                   "messaggioSchermo",
                                                   "chiaviCanoniche",
                                                   "adesso",
                                                   "dormi",
                                                   "daTerminare",
                                                   "nuovaRichiesta",
                                                   "displayPerso",
                                                   "applicazioni",
                                                   "applicazione",
                                                   "frontale",
                                                   "attivaApplicazione",
                                                   "apriApplicazione",
                                                   "programmaAvviato",
                                                   "accessibilitaConcessa",
                                                   "schermoConcesso",
                                                   "richiediSchermo",
                                                   "elencoFinestre",
                                                   "immagineFinestra",
                                                   "versioneAlmeno",
                                                   "contenutoCondivisibile",
                                                   "catturaFinestra",
                                                   "applicazioneAX",
                                                   "attributoAX",
                                                   "pidAX",
                                                   "azioneAX",
                                                   "creaSorgente",
                                                   "rilasciaSorgente",
                                                   "secondiDallUltimoEvento",
                                                   "personaTiene",
                                                   "secondiDallaPersona",
                                                   "afferrato",
                                                   "finestraSotto",
                                                   "prendiTurno",
                                                   "lasciaTurno",
                                                   "posizionePuntatore",
                                                   "eventoMouse",
                                                   "eventoRotella",
                                                   "eventoTastiera",
                                                   "posta",
                                                   "spostaPuntatore",
                                                   "preparaDigitazione",
                                                   "concludiDigitazione",
                                                   "dopoRisposta"};
    return tutte;
}

std::set<std::string> PiattaformaRegistrata::fatte() const {
    const std::lock_guard blocco(mutex_);
    return fatte_;
}

void PiattaformaRegistrata::nota(const char* chiamata) const {
    const std::lock_guard blocco(mutex_);
    fatte_.insert(chiamata);
}

std::string PiattaformaRegistrata::prefissoChiave() const {
    nota("prefissoChiave");
    return PiattaformaInoltrata::prefissoChiave();
}

std::string PiattaformaRegistrata::identificatorePannelli() const {
    nota("identificatorePannelli");
    return PiattaformaInoltrata::identificatorePannelli();
}

std::string PiattaformaRegistrata::messaggioAccessibilita() const {
    nota("messaggioAccessibilita");
    return PiattaformaInoltrata::messaggioAccessibilita();
}

std::string PiattaformaRegistrata::messaggioSchermo() const {
    nota("messaggioSchermo");
    return PiattaformaInoltrata::messaggioSchermo();
}

bool PiattaformaRegistrata::chiaviCanoniche() const {
    nota("chiaviCanoniche");
    return PiattaformaInoltrata::chiaviCanoniche();
}

double PiattaformaRegistrata::adesso() {
    nota("adesso");
    return PiattaformaInoltrata::adesso();
}

void PiattaformaRegistrata::dormi(std::int64_t microsecondi) {
    nota("dormi");
    PiattaformaInoltrata::dormi(microsecondi);
}

bool PiattaformaRegistrata::daTerminare() {
    nota("daTerminare");
    return PiattaformaInoltrata::daTerminare();
}

void PiattaformaRegistrata::nuovaRichiesta() {
    nota("nuovaRichiesta");
    PiattaformaInoltrata::nuovaRichiesta();
}

bool PiattaformaRegistrata::displayPerso() {
    nota("displayPerso");
    return PiattaformaInoltrata::displayPerso();
}

std::vector<Applicazione> PiattaformaRegistrata::applicazioni() {
    nota("applicazioni");
    return PiattaformaInoltrata::applicazioni();
}

std::optional<Applicazione> PiattaformaRegistrata::applicazione(std::int32_t pid) {
    nota("applicazione");
    return PiattaformaInoltrata::applicazione(pid);
}

std::optional<std::int32_t> PiattaformaRegistrata::frontale() {
    nota("frontale");
    return PiattaformaInoltrata::frontale();
}

void PiattaformaRegistrata::attivaApplicazione(std::int32_t pid) {
    nota("attivaApplicazione");
    PiattaformaInoltrata::attivaApplicazione(pid);
}

void PiattaformaRegistrata::apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) {
    nota("apriApplicazione");
    PiattaformaInoltrata::apriApplicazione(percorso, std::move(fatto));
}

std::optional<ProgrammaAvviato> PiattaformaRegistrata::programmaAvviato(const std::string& percorso) {
    nota("programmaAvviato");
    return PiattaformaInoltrata::programmaAvviato(percorso);
}

bool PiattaformaRegistrata::accessibilitaConcessa() {
    nota("accessibilitaConcessa");
    return PiattaformaInoltrata::accessibilitaConcessa();
}

bool PiattaformaRegistrata::schermoConcesso() {
    nota("schermoConcesso");
    return PiattaformaInoltrata::schermoConcesso();
}

bool PiattaformaRegistrata::richiediSchermo() {
    nota("richiediSchermo");
    return PiattaformaInoltrata::richiediSchermo();
}

std::optional<Valore> PiattaformaRegistrata::elencoFinestre() {
    nota("elencoFinestre");
    return PiattaformaInoltrata::elencoFinestre();
}

std::optional<Immagine> PiattaformaRegistrata::immagineFinestra(std::uint32_t finestra) {
    nota("immagineFinestra");
    return PiattaformaInoltrata::immagineFinestra(finestra);
}

bool PiattaformaRegistrata::versioneAlmeno(int maggiore, int minore, int correzione) {
    nota("versioneAlmeno");
    return PiattaformaInoltrata::versioneAlmeno(maggiore, minore, correzione);
}

void PiattaformaRegistrata::contenutoCondivisibile(CompletamentoContenuto fatto) {
    nota("contenutoCondivisibile");
    PiattaformaInoltrata::contenutoCondivisibile(std::move(fatto));
}

void PiattaformaRegistrata::catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                                            CompletamentoCattura fatto) {
    nota("catturaFinestra");
    PiattaformaInoltrata::catturaFinestra(finestra, configurazione, std::move(fatto));
}

ElementoAX PiattaformaRegistrata::applicazioneAX(std::int32_t pid) {
    nota("applicazioneAX");
    return PiattaformaInoltrata::applicazioneAX(pid);
}

RispostaAX PiattaformaRegistrata::attributoAX(ElementoAX elemento, const std::string& nome) {
    nota("attributoAX");
    return PiattaformaInoltrata::attributoAX(elemento, nome);
}

std::optional<std::int32_t> PiattaformaRegistrata::pidAX(ElementoAX elemento) {
    nota("pidAX");
    return PiattaformaInoltrata::pidAX(elemento);
}

ErroreAX PiattaformaRegistrata::azioneAX(ElementoAX elemento, const std::string& azione) {
    nota("azioneAX");
    return PiattaformaInoltrata::azioneAX(elemento, azione);
}

std::optional<Sorgente> PiattaformaRegistrata::creaSorgente() {
    nota("creaSorgente");
    return PiattaformaInoltrata::creaSorgente();
}

void PiattaformaRegistrata::rilasciaSorgente(Sorgente sorgente) {
    nota("rilasciaSorgente");
    PiattaformaInoltrata::rilasciaSorgente(sorgente);
}

double PiattaformaRegistrata::secondiDallUltimoEvento(TipoEvento tipo) {
    nota("secondiDallUltimoEvento");
    return PiattaformaInoltrata::secondiDallUltimoEvento(tipo);
}

bool PiattaformaRegistrata::personaTiene() {
    nota("personaTiene");
    return PiattaformaInoltrata::personaTiene();
}

std::optional<double> PiattaformaRegistrata::secondiDallaPersona() {
    nota("secondiDallaPersona");
    return PiattaformaInoltrata::secondiDallaPersona();
}

bool PiattaformaRegistrata::afferrato(Dispositivo dispositivo) {
    nota("afferrato");
    return PiattaformaInoltrata::afferrato(dispositivo);
}

std::optional<FinestraSotto> PiattaformaRegistrata::finestraSotto(Punto punto) {
    nota("finestraSotto");
    return PiattaformaInoltrata::finestraSotto(punto);
}

bool PiattaformaRegistrata::prendiTurno() {
    nota("prendiTurno");
    return PiattaformaInoltrata::prendiTurno();
}

void PiattaformaRegistrata::lasciaTurno() {
    nota("lasciaTurno");
    PiattaformaInoltrata::lasciaTurno();
}

std::optional<Punto> PiattaformaRegistrata::posizionePuntatore() {
    nota("posizionePuntatore");
    return PiattaformaInoltrata::posizionePuntatore();
}

std::optional<Evento> PiattaformaRegistrata::eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                                         int pulsante) {
    nota("eventoMouse");
    return PiattaformaInoltrata::eventoMouse(sorgente, tipo, punto, pulsante);
}

std::optional<Evento> PiattaformaRegistrata::eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                                           std::int32_t orizzontale) {
    nota("eventoRotella");
    return PiattaformaInoltrata::eventoRotella(sorgente, verticale, orizzontale);
}

std::optional<Evento> PiattaformaRegistrata::eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice,
                                                            bool giu) {
    nota("eventoTastiera");
    return PiattaformaInoltrata::eventoTastiera(sorgente, codice, giu);
}

void PiattaformaRegistrata::posta(const Evento& evento) {
    nota("posta");
    PiattaformaInoltrata::posta(evento);
}

void PiattaformaRegistrata::spostaPuntatore(Punto punto) {
    nota("spostaPuntatore");
    PiattaformaInoltrata::spostaPuntatore(punto);
}

void PiattaformaRegistrata::preparaDigitazione(const std::vector<std::u16string>& caratteri) {
    nota("preparaDigitazione");
    PiattaformaInoltrata::preparaDigitazione(caratteri);
}

void PiattaformaRegistrata::concludiDigitazione() {
    nota("concludiDigitazione");
    PiattaformaInoltrata::concludiDigitazione();
}

void PiattaformaRegistrata::dopoRisposta() {
    nota("dopoRisposta");
    PiattaformaInoltrata::dopoRisposta();
}

void PiattaformaGuasta::guasto(const char* chiamata) {
    if (const auto s = scadenza.find(chiamata); s != scadenza.end()) salto_ += s->second;
    if (const auto l = lancia.find(chiamata); l != lancia.end()) throw std::runtime_error(l->second);
}

double PiattaformaGuasta::adesso() { return PiattaformaInoltrata::adesso() + salto_; }

std::vector<Applicazione> PiattaformaGuasta::applicazioni() {
    guasto("applicazioni");
    return PiattaformaInoltrata::applicazioni();
}

std::optional<Valore> PiattaformaGuasta::elencoFinestre() {
    guasto("elencoFinestre");
    return PiattaformaInoltrata::elencoFinestre();
}

std::optional<std::int32_t> PiattaformaGuasta::frontale() {
    guasto("frontale");
    return PiattaformaInoltrata::frontale();
}

std::optional<Immagine> PiattaformaGuasta::immagineFinestra(std::uint32_t finestra) {
    guasto("immagineFinestra");
    return PiattaformaInoltrata::immagineFinestra(finestra);
}

void PiattaformaGuasta::posta(const Evento& evento) {
    guasto("posta");
    PiattaformaInoltrata::posta(evento);
}

void PiattaformaGuasta::spostaPuntatore(Punto punto) {
    guasto("spostaPuntatore");
    PiattaformaInoltrata::spostaPuntatore(punto);
}

void PiattaformaGuasta::concludiDigitazione() {
    guasto("concludiDigitazione");
    PiattaformaInoltrata::concludiDigitazione();
}

}  // namespace controllo::prova
