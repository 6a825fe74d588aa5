#include "platform/wayland/wayland.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "base/geometria.h"
#include "platform/linux/accessibilita.h"
#include "platform/linux/lancio.h"
#include "platform/linux/simboli.h"
#include "platform/wayland/cattura.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace controllo::wayland {

namespace {

using Orologio = std::chrono::steady_clock;

constexpr auto freschezza = std::chrono::milliseconds(2);
constexpr int tentativiVerifica = 5;
constexpr std::int64_t pixelPerScatto = 40;
constexpr std::int64_t scattiMassimi = 100;
// Absolute motion is sent in eighths of a point, so that a fractional point lands where asked.
constexpr double suddivisione = 8;

Valore dizionario(const FinestraW& f, const std::string& proprietario) {
    return Valore{
        {chiaveNumero, f.id},
        {chiavePid, f.pid},
        {chiaveBounds,
         {{latoX, f.area.x}, {latoY, f.area.y}, {latoLarghezza, f.area.larghezza}, {latoAltezza, f.area.altezza}}},
        {chiaveAlfa, 1},
        {chiaveLivello, 0},
        {chiaveTitolo, f.titolo},
        {chiaveProprietario, proprietario},
        {chiaveSulloSchermo, true}};
}

std::string elenco(const std::vector<std::string>& nomi) {
    std::string testo;
    for (std::size_t i = 0; i < nomi.size(); ++i)
        testo += (i == 0 ? "" : i + 1 == nomi.size() ? " e " : ", ") + nomi[i];
    return testo;
}

// The bounding box of every output, in layout coordinates.
Rettangolo scatola(const std::vector<Uscita>& uscite) {
    if (uscite.empty()) return {};
    Rettangolo s = uscite.front().area;
    for (const auto& u : uscite) s = unione(s, u.area);
    return s;
}

// The strips of an output its workspace may not use, where the panels that keep them are drawn
// over every window but a fullscreen one.
std::array<Rettangolo, 4> zonePannelli(const Uscita& u) {
    const Rettangolo &a = u.area, &b = u.utile;
    return {Rettangolo{a.x, a.y, a.larghezza, b.y - a.y},
            Rettangolo{a.x, b.y + b.altezza, a.larghezza, a.y + a.altezza - b.y - b.altezza},
            Rettangolo{a.x, b.y, b.x - a.x, b.altezza},
            Rettangolo{b.x + b.larghezza, b.y, a.x + a.larghezza - b.x - b.larghezza, b.altezza}};
}

bool inUnPannello(const std::vector<Uscita>& uscite, Punto p) {
    return std::any_of(uscite.begin(), uscite.end(), [&](const Uscita& u) {
        const auto zone = zonePannelli(u);
        return std::any_of(zone.begin(), zone.end(), [&](const Rettangolo& z) { return contiene(z, p); });
    });
}

std::int64_t scatti(std::int32_t pixel) {
    if (pixel == 0) return 0;
    const std::int64_t assoluti = std::llabs(static_cast<std::int64_t>(pixel));
    return std::clamp<std::int64_t>((assoluti + pixelPerScatto / 2) / pixelPerScatto, 1, scattiMassimi);
}

Offerta offertaDi(const Connessione& c, bool ipc, bool attivita) {
    Offerta o;
    const std::string nomeIpc = "l'IPC di sway (SWAYSOCK)";
    if (!c.g.tastiere) o.mancantiInput.push_back("zwp_virtual_keyboard_manager_v1");
    if (!c.g.puntatori) o.mancantiInput.push_back("zwlr_virtual_pointer_manager_v1");
    if (!attivita) o.mancantiInput.push_back("ext_idle_notifier_v1 o org_kde_kwin_idle");
    if (!c.g.seat) o.mancantiInput.push_back("wl_seat");
    if (!c.g.screencopy) o.mancantiSchermo.push_back("zwlr_screencopy_manager_v1");
    if (!c.g.shm) o.mancantiSchermo.push_back("wl_shm");
    if (!ipc) {
        o.mancantiInput.push_back(nomeIpc);
        o.mancantiSchermo.push_back(nomeIpc);
    }
    return o;
}

}  // namespace

std::unique_ptr<PiattaformaWayland> PiattaformaWayland::apri(const std::string& display, OpzioniWayland opzioni,
                                                             const std::string& percorsoIpc) {
    auto c = Connessione::apri(display);
    if (!c) return nullptr;
    auto ipc = apriIpcSway(percorsoIpc);
    const bool conIpc = ipc != nullptr;
    std::unique_ptr<PiattaformaWayland> p(new PiattaformaWayland(std::move(c), std::move(ipc)));
    p->display_ = display;
    p->attivita_ = AttivitaW::avvia(display);
    p->offerta_ = offertaDi(*p->c_, conIpc, p->attivita_ != nullptr);
    try {
        if (p->offerta_.mancantiInput.empty()) {
            p->tastiera_ = TastieraVirtuale::crea(*p->c_);
            if (!p->tastiera_) p->offerta_.mancantiInput.push_back("zwp_virtual_keyboard_manager_v1");
            p->puntatoreVirtuale_ =
                zwlr_virtual_pointer_manager_v1_create_virtual_pointer(p->c_->g.puntatori, p->c_->g.seat);
            p->c_->sincronizza();
        }
        if (opzioni.verificaSpecchio && conIpc && !(p->verifica_ = apriIpcSway(percorsoIpc))) return nullptr;
    } catch (const CompositoreMuto&) {
        return nullptr;
    }
    return p;
}

PiattaformaWayland::PiattaformaWayland(std::unique_ptr<Connessione> c, std::unique_ptr<IpcCompositore> ipc)
    : c_(std::move(c)), ipc_(std::move(ipc)), voci_(linuxcomune::VociDesktop::diSistema()) {}

// The person finds the keyboard and the buttons as they were, whichever way the process ends.
PiattaformaWayland::~PiattaformaWayland() {
    try {
        rilasciaTenuti();
    } catch (const std::exception&) {
    }
    tastiera_.reset();
    if (puntatoreVirtuale_ && !c_->morta()) zwlr_virtual_pointer_v1_destroy(puntatoreVirtuale_);
    attivita_.reset();
    wl_display_flush(c_->d);
}

bool PiattaformaWayland::spenta() {
    if (!c_->morta() && (!ipc_ || ipc_->viva())) return false;
    offerta_ = offertaDi(*c_, false, false);
    albero_ = Albero{};
    spazio_ = std::vector<Applicazione>{};
    return true;
}

std::string PiattaformaWayland::messaggioAccessibilita() const {
    if (c_->morta())
        return "Su Wayland Tamrin ha bisogno di un compositore raggiungibile: avvia il controllo in una sessione "
               "grafica.";
    if (offerta_.mancantiInput.empty())
        return "Su Wayland Tamrin usa la tastiera e il puntatore virtuali del compositore e la sua IPC.";
    return "Su Wayland Tamrin ha bisogno della tastiera e del puntatore virtuali, della notifica di inattività e "
           "dell'IPC del compositore: questo compositore non offre " +
           elenco(offerta_.mancantiInput) + ".";
}

std::string PiattaformaWayland::messaggioSchermo() const {
    if (c_->morta())
        return "Su Wayland Tamrin ha bisogno di un compositore raggiungibile: avvia il controllo in una sessione "
               "grafica.";
    if (offerta_.mancantiSchermo.empty())
        return "Su Wayland Tamrin fotografa le finestre con la cattura dello schermo del compositore.";
    return "Su Wayland Tamrin ha bisogno della cattura dello schermo e dell'IPC del compositore: questo compositore "
           "non offre " +
           elenco(offerta_.mancantiSchermo) + ".";
}

// sway's IPC announces new, closed, moved and refocused windows and new titles, but not a
// window resized (by the person, by a command, by its client), nor a relayout of its
// neighbours: no mirror built from the announcements stays current. The layout is read again
// for each answer instead, at most every 2 ms; what the announcements would spare is a
// round trip and a parse, under a millisecond for twenty windows.
const Albero& PiattaformaWayland::specchio() {
    static const Albero vuoto;
    c_->assesta();
    if (!ipc_ || spenta()) return albero_ ? *albero_ : vuoto;
    if (albero_ && ultimaLettura_ && Orologio::now() - *ultimaLettura_ <= freschezza) return *albero_;
    auto letto = ipc_->albero();
    // Counted from the answer: on a busy machine a reading can take longer than 2 ms, and
    // counted from the question every call of one request would read the whole layout again.
    ultimaLettura_ = Orologio::now();
    if (!letto) {
        spenta();
        return *albero_;
    }
    if (!albero_ || *letto != *albero_) {
        std::set<std::pair<std::uint32_t, std::int32_t>> prima;
        if (albero_)
            for (const auto& f : albero_->finestre) prima.emplace(f.id, f.pid);
        for (const auto& f : letto->finestre)
            if (!prima.count({f.id, f.pid})) processi_.rivedi(f.pid);
        albero_ = std::move(*letto);
        spazio_.reset();
    }
    if (verifica_) verificaSpecchio();
    return *albero_;
}

// The reading through the second connection may straddle a change: both are taken again.
void PiattaformaWayland::verificaSpecchio() {
    for (int volta = 0; volta < tentativiVerifica; ++volta) {
        const auto fresco = verifica_->albero();
        if (!fresco) return;
        const auto d = differenzaAlberi(*albero_, *fresco);
        if (!d) return;
        if (volta + 1 == tentativiVerifica) throw std::runtime_error(erroreSpecchio + *d);
        if (auto letto = ipc_->albero()) albero_ = std::move(*letto);
        spazio_.reset();
    }
}

const FinestraW* PiattaformaWayland::finestra(std::uint32_t id) {
    for (const auto& f : specchio().finestre)
        if (f.id == id) return &f;
    return nullptr;
}

const std::vector<Applicazione>& PiattaformaWayland::spazio() {
    const auto& a = specchio();
    if (!spazio_) {
        std::map<std::int32_t, linuxcomune::Proprietario> proprietari;
        for (const auto& f : a.finestre) {
            if (f.pid <= 0) continue;
            auto& p = proprietari[f.pid];
            p.gestita = true;
            if (p.classe.empty()) p.classe = f.classe;
        }
        spazio_ = linuxcomune::applicazioniDi(proprietari, voci_, processi_);
    }
    return *spazio_;
}

const std::vector<Applicazione>& PiattaformaWayland::programmi() {
    spazio();
    if (!processi_.invariati()) spazio_.reset();
    return spazio();
}

std::vector<Applicazione> PiattaformaWayland::applicazioni() { return programmi(); }

std::optional<Applicazione> PiattaformaWayland::applicazione(std::int32_t pid) {
    spazio();
    if (!processi_.invariato(pid)) spazio_.reset();
    for (const auto& a : spazio())
        if (a.pid == pid) return a;
    return std::nullopt;
}

// Typing asks before every character: while the focus stays on the toplevel the last reading
// focused (container ids are never reused), its owner is the same, and the whole layout is not
// read again for it.
std::optional<std::int32_t> PiattaformaWayland::frontale() {
    c_->assesta();
    if (albero_ && albero_->attiva && ipc_ && !spenta())
        if (const auto fuoco = ipc_->fuoco(); fuoco && *fuoco == albero_->attiva)
            for (const auto& f : albero_->finestre)
                if (f.id == *fuoco && f.pid > 0) return f.pid;
    const auto* f = finestra(specchio().attiva);
    if (!f || f->pid <= 0) return std::nullopt;
    return f->pid;
}

// The frontmost shown toplevel holding the point, from the compositor's layout: a floating
// window of another program over the target is seen, and so is a panel's kept strip of the
// output, as nobody's window. Surfaces the layout leaves out (layer-shell notifications and
// panels that keep no strip, pop-up menus, XWayland's override-redirect windows) are not; a menu
// of another program holds the keyboard focus while it is open, which the focus watch sees.
std::optional<FinestraSotto> PiattaformaWayland::finestraSotto(Punto punto) {
    const auto& a = specchio();
    for (const auto& f : a.finestre)
        if (contiene(f.area, punto)) {
            if (!f.schermoIntero && inUnPannello(a.uscite, punto)) break;
            return FinestraSotto{.finestra = f.id, .pid = f.pid > 0 ? f.pid : -1};
        }
    return FinestraSotto{};
}

std::vector<FinestraW> PiattaformaWayland::finestreDi(std::int32_t pid) {
    std::vector<FinestraW> sue;
    for (const auto& f : specchio().finestre)
        if (f.pid == pid) sue.push_back(f);
    return sue;
}

void PiattaformaWayland::attivaFinestra(std::uint32_t id) {
    c_->assesta();
    if (ipc_ && !spenta()) ipc_->attiva(id);
    ultimaLettura_.reset();
}

// The program's floating windows come forward in their own order, its frontmost one last
// and focused.
void PiattaformaWayland::attivaApplicazione(std::int32_t pid) {
    const auto sue = finestreDi(pid);
    if (sue.empty()) return;
    for (auto it = sue.rbegin(); it + 1 != sue.rend(); ++it)
        if (it->fluttuante) attivaFinestra(it->id);
    attivaFinestra(sue.front().id);
}

void PiattaformaWayland::apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) {
    if (spenta()) return fatto(std::string("Nessun desktop raggiungibile: non posso aprire programmi."));
    linuxcomune::apriOPortaAvanti(
        percorso, [&] { return programmi(); }, [&](std::int32_t pid) { attivaApplicazione(pid); }, fatto);
}

std::optional<ProgrammaAvviato> PiattaformaWayland::programmaAvviato(const std::string& percorso) {
    return linuxcomune::programmaAvviatoDa(percorso);
}

std::optional<Valore> PiattaformaWayland::elencoFinestre() {
    if (!ipc_ || spenta()) return std::nullopt;
    Valore risposta = Valore::array();
    for (const auto& f : specchio().finestre) {
        if (f.pid <= 0 || f.area.larghezza <= 0 || f.area.altezza <= 0) continue;
        std::string proprietario = f.classe;
        if (proprietario.empty())
            if (const auto p = processi_.processo(f.pid)) proprietario = p->nome;
        risposta.push_back(dizionario(f, proprietario));
    }
    return risposta;
}

// A window of a workspace not shown has no pixels on any output: showing it would change the
// person's desktop, so the picture fails.
std::optional<Immagine> PiattaformaWayland::immagineFinestra(std::uint32_t numero) {
    if (!schermoConcesso()) return std::nullopt;
    const auto& a = specchio();
    if (a.nascoste.count(numero))
        throw std::runtime_error(
            "La finestra non è mostrata (è su uno spazio di lavoro nascosto, dietro un'altra scheda o sotto una "
            "finestra a schermo intero): non la fotografo per non cambiare la scrivania.");
    const auto* f = finestra(numero);
    if (!f) return std::nullopt;
    return fotografa(*f);
}

// The window's region of the output that shows most of it, at the output's scale; whatever
// of another program lies over it is painted black (a panel's kept strip included), and so is
// any part off that output.
std::optional<Immagine> PiattaformaWayland::fotografa(const FinestraW& f) {
    const auto& a = specchio();
    const Uscita* uscita = nullptr;
    for (const auto& u : a.uscite)
        if (!uscita || superficie(intersezione(u.area, f.area)) > superficie(intersezione(uscita->area, f.area)))
            uscita = &u;
    if (!uscita || superficie(intersezione(uscita->area, f.area)) <= 0) return std::nullopt;
    const UscitaWl* wl = nullptr;
    for (const auto& u : c_->g.uscite)
        if (u->connettore == uscita->nome || (c_->g.uscite.size() == 1 && u->connettore.empty())) wl = u.get();
    if (!wl) return std::nullopt;
    const Rettangolo visibile = intersezione(uscita->area, f.area);
    const int lx = static_cast<int>(std::lround(f.area.larghezza)), ly = static_cast<int>(std::lround(f.area.altezza));
    auto copia = copiaRegione(*c_, *wl, static_cast<int>(std::lround(visibile.x - uscita->area.x)),
                              static_cast<int>(std::lround(visibile.y - uscita->area.y)),
                              static_cast<int>(std::lround(visibile.larghezza)),
                              static_cast<int>(std::lround(visibile.altezza)));
    if (!copia) return std::nullopt;
    const double scala = copia->larghezza / visibile.larghezza;
    const auto px = [&](double v) { return static_cast<int>(std::lround(v * scala)); };
    Immagine immagine = *copia;
    if (visibile != f.area) {
        const int l = px(lx), h = px(ly), passo = 4 * l;
        auto pixel = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(passo) * h]());
        const int dx = px(visibile.x - f.area.x), dy = px(visibile.y - f.area.y);
        for (int r = 0; r < copia->altezza && dy + r < h; ++r) {
            const int n = std::min(copia->larghezza, l - dx);
            if (n > 0)
                std::copy_n(copia->pixel.get() + std::size_t(r) * copia->passo, 4 * n,
                            pixel.get() + std::size_t(dy + r) * passo + 4 * dx);
        }
        immagine = Immagine{l, h, passo, true, std::shared_ptr<const std::uint8_t>(pixel, pixel.get())};
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < l; ++i) pixel[std::size_t(r) * passo + 4 * i + 3] = 0xff;
        immagine.alfa = false;
    }
    for (const auto& sopra : a.finestre) {
        if (sopra.id == f.id) break;
        if (sopra.pid == f.pid) continue;
        const auto c = intersezione(sopra.area, f.area);
        if (superficie(c) <= 0) continue;
        copri(immagine, px(c.x - f.area.x), px(c.y - f.area.y), px(c.larghezza), px(c.altezza));
    }
    if (!f.schermoIntero)
        for (const auto& zona : zonePannelli(*uscita)) {
            const auto c = intersezione(zona, f.area);
            if (superficie(c) > 0)
                copri(immagine, px(c.x - f.area.x), px(c.y - f.area.y), px(c.larghezza), px(c.altezza));
        }
    return immagine;
}

ElementoAX PiattaformaWayland::applicazioneAX(std::int32_t pid) { return linuxcomune::elementoApplicazione(pid); }

std::optional<std::int32_t> PiattaformaWayland::pidAX(ElementoAX elemento) {
    if (const auto pid = linuxcomune::pidApplicazioneAX(elemento)) return pid;
    const auto numero = linuxcomune::numeroFinestraAX(elemento);
    const auto* f = numero ? finestra(static_cast<std::uint32_t>(*numero)) : nullptr;
    if (!f || f->pid <= 0) return std::nullopt;
    return f->pid;
}

ErroreAX PiattaformaWayland::azioneAX(ElementoAX elemento, const std::string& azione) {
    const auto numero = linuxcomune::numeroFinestraAX(elemento);
    if (!numero) return ErroreAX::elementoNonValido;
    if (azione != azioneSolleva) return ErroreAX::azioneNonSupportata;
    attivaFinestra(static_cast<std::uint32_t>(*numero));
    return ErroreAX::nessuno;
}

RispostaAX PiattaformaWayland::attributoAX(ElementoAX elemento, const std::string& nome) {
    if (const auto pid = linuxcomune::pidApplicazioneAX(elemento)) return attributoApplicazioneAX(*pid, nome);
    if (const auto numero = linuxcomune::numeroFinestraAX(elemento))
        return attributoFinestraAX(static_cast<std::uint32_t>(*numero), nome);
    return {ErroreAX::elementoNonValido, {}};
}

RispostaAX PiattaformaWayland::attributoApplicazioneAX(std::int32_t pid, const std::string& nome) {
    return linuxcomune::attributoApplicazione(
        nome, [&] { return applicazione(pid); },
        [&] {
            const auto& a = specchio();
            linuxcomune::FinestreApplicazioneAX sue;
            for (const auto& f : a.finestre) {
                if (f.pid != pid) continue;
                sue.finestre.push_back(f.id);
                if (f.id == a.attiva) sue.attiva = f.id;
            }
            return sue;
        });
}

RispostaAX PiattaformaWayland::attributoFinestraAX(std::uint32_t id, const std::string& nome) {
    const auto* f = finestra(id);
    if (!f || f->pid <= 0) return {ErroreAX::elementoNonValido, {}};
    return linuxcomune::attributoFinestra(nome, {.titolo = f->titolo,
                                                 .area = f->area,
                                                 .genitore = f->genitore,
                                                 .sottoruolo = f->dialogo ? sottoruoloDialogo : sottoruoloStandard});
}

std::optional<Sorgente> PiattaformaWayland::creaSorgente() {
    if (!accessibilitaConcessa()) return std::nullopt;
    return Sorgente{1};
}

// The idle protocol tells no kind of input from another, and counts the helper's own.
double PiattaformaWayland::secondiDallUltimoEvento(TipoEvento) {
    return attivita_ && !spenta() ? attivita_->secondi() : 1e9;
}

std::optional<Evento> PiattaformaWayland::eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                                      int pulsante) {
    if (!accessibilitaConcessa()) return std::nullopt;
    return Evento{.tipo = tipo, .sorgente = sorgente, .punto = punto, .pulsante = pulsante};
}

std::optional<Evento> PiattaformaWayland::eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                                        std::int32_t orizzontale) {
    if (!accessibilitaConcessa()) return std::nullopt;
    return Evento{.tipo = TipoEvento::rotella,
                  .sorgente = sorgente,
                  .punto = puntatore_.value_or(Punto{}),
                  .ruote = {verticale, orizzontale, 0}};
}

std::optional<Evento> PiattaformaWayland::eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice,
                                                         bool giu) {
    if (!accessibilitaConcessa()) return std::nullopt;
    return Evento{
        .tipo = giu ? TipoEvento::tastoGiu : TipoEvento::tastoSu, .sorgente = sorgente, .codiceTasto = codice};
}

// Each event is a round trip: when posta returns, the compositor has handled it and sent its
// effect to the clients. A character of a text other than its last is the exception: its round
// trip runs during the pause after it, and whatever reads the compositor or posts next (the
// focus check before the next character) waits for it first, so that the compositor has handled
// the character before anything is decided on what it shows.
void PiattaformaWayland::posta(const Evento& evento) {
    if (!accessibilitaConcessa() || !tastiera_ || !puntatoreVirtuale_) return;
    // A character is pressed and released with its key-down event: its key-up sends nothing,
    // and a round trip for it would only cost each character of a text a wait on the compositor.
    if (evento.tipo == TipoEvento::tastoSu && !evento.unicode.empty()) return;
    c_->assesta();
    if (diMouse(evento.tipo) || evento.tipo == TipoEvento::rotella)
        postaMouse(evento);
    else if (diTasto(evento.tipo))
        postaTasto(evento);
    if (evento.tipo == TipoEvento::tastoGiu && !evento.unicode.empty() && cursore_ < testo_.size())
        c_->sincronizzaPoi();
    else
        c_->sincronizza();
}

void PiattaformaWayland::muovi(Punto punto) {
    const Rettangolo s = scatola(specchio().uscite);
    if (s.larghezza <= 0 || s.altezza <= 0 || !std::isfinite(punto.x) || !std::isfinite(punto.y)) return;
    const double x = std::clamp(punto.x - s.x, 0.0, s.larghezza - 1), y = std::clamp(punto.y - s.y, 0.0, s.altezza - 1);
    zwlr_virtual_pointer_v1_motion_absolute(
        puntatoreVirtuale_, tempoMs(), static_cast<std::uint32_t>(std::lround(x * suddivisione)),
        static_cast<std::uint32_t>(std::lround(y * suddivisione)),
        static_cast<std::uint32_t>(s.larghezza * suddivisione), static_cast<std::uint32_t>(s.altezza * suddivisione));
    zwlr_virtual_pointer_v1_frame(puntatoreVirtuale_);
    puntatore_ = Punto{x + s.x, y + s.y};
}

void PiattaformaWayland::pulsante(std::uint32_t codice, bool giu) {
    zwlr_virtual_pointer_v1_button(puntatoreVirtuale_, tempoMs(), codice,
                                   giu ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(puntatoreVirtuale_);
    if (giu)
        pulsanti_.insert(codice);
    else
        pulsanti_.erase(codice);
}

// Scrolling is a wheel's: pixels as the axis value, one click for every 40 of them. A positive
// amount scrolls up or left, as on the reference platform; Wayland's positive axis goes down
// or right.
void PiattaformaWayland::postaMouse(const Evento& e) {
    muovi(e.punto);
    switch (e.tipo) {
        case TipoEvento::sinistroGiu:
            return pulsante(BTN_LEFT, true);
        case TipoEvento::sinistroSu:
            return pulsante(BTN_LEFT, false);
        case TipoEvento::destroGiu:
            return pulsante(BTN_RIGHT, true);
        case TipoEvento::destroSu:
            return pulsante(BTN_RIGHT, false);
        case TipoEvento::rotella:
            break;
        default:
            return;
    }
    const std::pair<std::int32_t, std::uint32_t> ruote[] = {{e.ruote[0], WL_POINTER_AXIS_VERTICAL_SCROLL},
                                                            {e.ruote[1], WL_POINTER_AXIS_HORIZONTAL_SCROLL}};
    bool inviato = false;
    for (const auto& [pixel, asse] : ruote) {
        if (pixel == 0) continue;
        if (!inviato) zwlr_virtual_pointer_v1_axis_source(puntatoreVirtuale_, WL_POINTER_AXIS_SOURCE_WHEEL);
        inviato = true;
        const std::int32_t clic = static_cast<std::int32_t>(scatti(pixel)) * (pixel > 0 ? -1 : 1);
        zwlr_virtual_pointer_v1_axis_discrete(puntatoreVirtuale_, tempoMs(), asse, wl_fixed_from_int(-pixel), clic);
    }
    if (inviato) zwlr_virtual_pointer_v1_frame(puntatoreVirtuale_);
}

// A shortcut names what the key means: the keymap gets a key with that keysym, pressed with
// the modifier keys of the flags, whose modifiers are sent along.
void PiattaformaWayland::postaTasto(const Evento& e) {
    const bool giu = e.tipo == TipoEvento::tastoGiu;
    if (!e.unicode.empty()) {
        if (giu) digita(e.unicode);
        return;
    }
    const auto simbolo = linuxcomune::simboloUS(e.codiceTasto);
    if (!simbolo) return;
    if (giu && !tastiera_->tasto(*simbolo)) tastiera_->carica({*simbolo});
    const auto codice = tastiera_->tasto(*simbolo);
    if (!codice) return;
    std::uint32_t maschera = 0;
    if (giu) {
        for (const auto& m : tastiModificatori)
            if (e.bandiere & m.bandiera) {
                tastiera_->premi(m.evdev, true);
                maschera |= m.maschera;
            }
        tastiera_->modificatori(maschera);
        tastiera_->premi(*codice, true);
        return;
    }
    tastiera_->premi(*codice, false);
    for (const auto& m : tastiModificatori)
        if (tastiera_->tenuti().count(m.evdev)) tastiera_->premi(m.evdev, false);
    tastiera_->modificatori(0);
}

// The next keymap holds the text's characters from this one on, as many as fit.
void PiattaformaWayland::caricaDa(std::size_t indice, Simbolo s) {
    std::vector<Simbolo> simboli = {s};
    std::set<Simbolo> visti = {s};
    for (std::size_t i = indice; i < testo_.size() && visti.size() < tastiPerMappa; ++i)
        if (visti.insert(testo_[i]).second) simboli.push_back(testo_[i]);
    tastiera_->carica(simboli);
}

void PiattaformaWayland::digita(const std::u16string& carattere) {
    for (const char32_t punto : linuxcomune::puntiCodice(carattere)) {
        const Simbolo s = simboloPer(punto);
        if (!s) continue;
        if (!tastiera_->tasto(s)) caricaDa(cursore_, s);
        ++cursore_;
        const auto codice = tastiera_->tasto(s);
        if (!codice) continue;
        tastiera_->modificatori(0);
        tastiera_->premi(*codice, true);
        tastiera_->premi(*codice, false);
    }
}

void PiattaformaWayland::preparaDigitazione(const std::vector<std::u16string>& caratteri) {
    testo_.clear();
    cursore_ = 0;
    for (const auto& c : caratteri)
        for (const char32_t punto : linuxcomune::puntiCodice(c))
            if (const Simbolo s = simboloPer(punto)) testo_.push_back(s);
    if (!tastiera_ || testo_.empty() || !accessibilitaConcessa()) return;
    caricaDa(0, testo_.front());
}

void PiattaformaWayland::concludiDigitazione() {
    testo_.clear();
    cursore_ = 0;
    c_->assesta();
}

void PiattaformaWayland::rilasciaTenuti() {
    if (c_->morta()) return;
    c_->assesta();
    if (puntatoreVirtuale_)
        for (const auto b : std::set(pulsanti_)) pulsante(b, false);
    if (tastiera_) tastiera_->rilascia();
    wl_display_flush(c_->d);
}

}  // namespace controllo::wayland
