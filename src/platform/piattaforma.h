#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/vocabolario.h"

namespace controllo {

// Window-server dictionaries and request fields are the same loosely typed value.
using Valore = nlohmann::json;

struct Punto {
    double x = 0;
    double y = 0;
    bool operator==(const Punto&) const = default;
};

struct Dimensione {
    double larghezza = 0;
    double altezza = 0;
    bool operator==(const Dimensione&) const = default;
};

// Points in global display coordinates: origin top-left of the main display, y down.
struct Rettangolo {
    double x = 0;
    double y = 0;
    double larghezza = 0;
    double altezza = 0;
    bool operator==(const Rettangolo&) const = default;
};

// A running application as the workspace reports it.
struct Applicazione {
    std::int32_t pid = 0;
    std::optional<std::string> bundle;       // path of the application's bundle
    std::optional<std::string> eseguibile;   // path of its executable
    std::optional<std::string> nomeLocalizzato;
    std::optional<std::string> identificatoreBundle;
    int politica = 0;                        // 0 regular, 1 accessory, 2 prohibited
};

constexpr int politicaRegolare = 0;

// Pixels in cairo's ARGB32 layout (premultiplied, native endian: B, G, R, A bytes on
// little-endian machines), which is also the X server's BGRX and TurboJPEG's TJPF_BGRX.
// The buffer may belong to the backend (a shared-memory segment); the deleter frees it.
struct Immagine {
    int larghezza = 0;
    int altezza = 0;
    int passo = 0;        // bytes per row
    bool alfa = true;     // false: the fourth byte is padding and the picture is opaque
    std::shared_ptr<const std::uint8_t> pixel;
};

// An accessibility element. The reference means something only to the backend that made it.
struct ElementoAX {
    std::uint64_t rif = 0;
    bool operator==(const ElementoAX&) const = default;
};

// An AXValue: a point (tipo 1) or a size (tipo 2).
struct ValoreGeometricoAX {
    int tipo = 0;
    double a = 0;
    double b = 0;
};

using OggettoAX = std::variant<std::monostate, std::string, double, ElementoAX,
                               std::vector<ElementoAX>, ValoreGeometricoAX>;

struct RispostaAX {
    ErroreAX errore = ErroreAX::nessuno;
    OggettoAX valore;
};

// What a capture service lists as capturable.
struct ContenutoCondivisibile {
    std::vector<std::uint32_t> finestre;   // window numbers, in the service's order
};

struct ConfigurazioneCattura {
    int larghezza = 1;
    int altezza = 1;
    bool cursore = false;
};

struct Sorgente {
    std::uint64_t rif = 0;
    bool operator==(const Sorgente&) const = default;
};

// A synthetic event as a plain value: the backend fills it at creation, the logic
// adjusts the fields the event calls allow, and posting hands it back.
struct Evento {
    TipoEvento tipo = TipoEvento::spostamento;
    std::optional<Sorgente> sorgente;
    Punto punto;
    int pulsante = pulsanteSinistro;
    std::int64_t statoClic = 1;
    std::int32_t ruote[3] = {0, 0, 0};   // scroll: vertical, horizontal, third; pixel units
    std::uint16_t codiceTasto = 0;
    std::uint64_t bandiere = 0;
    std::u16string unicode;
};

using CompletamentoApertura = std::function<void(std::optional<std::string> errore)>;
using CompletamentoContenuto =
    std::function<void(std::optional<ContenutoCondivisibile>, std::optional<std::string> errore)>;
using CompletamentoCattura =
    std::function<void(std::optional<Immagine>, std::optional<std::string> errore)>;

// Everything the logic relies on from the platform. Every call answers; none throws
// into the logic except where a comment says so.
class Piattaforma {
public:
    virtual ~Piattaforma() = default;

    // Platform wording: the key prefix ("mac:"), the panel service's bundle identifier
    // and the permission messages.
    virtual std::string prefissoChiave() const = 0;
    virtual std::string identificatorePannelli() const = 0;
    virtual std::string messaggioAccessibilita() const = 0;
    virtual std::string messaggioSchermo() const = 0;

    // Clock and sleeping: seconds since 1 January 2001 UTC.
    virtual double adesso() = 0;
    virtual void dormi(std::int64_t microsecondi) = 0;

    // Workspace.
    virtual std::vector<Applicazione> applicazioni() = 0;
    virtual std::optional<Applicazione> applicazione(std::int32_t pid) = 0;
    virtual std::optional<std::int32_t> frontale() = 0;
    virtual void attivaApplicazione(std::int32_t pid) = 0;
    // The handler runs once, possibly on another thread, after the launch was tried.
    virtual void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) = 0;

    // Permissions.
    virtual bool accessibilitaConcessa() = 0;
    virtual bool schermoConcesso() = 0;
    virtual bool richiediSchermo() = 0;

    // Window server: the on-screen windows front to back (a JSON array of dictionaries),
    // or nothing; and one window's own picture.
    virtual std::optional<Valore> elencoFinestre() = 0;
    virtual std::optional<Immagine> immagineFinestra(std::uint32_t finestra) = 0;

    // Capture service of newer systems; handlers may run on another thread.
    virtual bool versioneAlmeno(int maggiore, int minore, int correzione) = 0;
    virtual void contenutoCondivisibile(CompletamentoContenuto fatto) = 0;
    virtual void catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                                 CompletamentoCattura fatto) = 0;

    // Accessibility.
    virtual ElementoAX applicazioneAX(std::int32_t pid) = 0;
    virtual RispostaAX attributoAX(ElementoAX elemento, const std::string& nome) = 0;
    virtual std::optional<std::int32_t> pidAX(ElementoAX elemento) = 0;
    virtual ErroreAX azioneAX(ElementoAX elemento, const std::string& azione) = 0;

    // Events.
    virtual std::optional<Sorgente> creaSorgente() = 0;
    virtual void rilasciaSorgente(Sorgente sorgente) = 0;
    virtual double secondiDallUltimoEvento(TipoEvento tipo) = 0;
    virtual std::optional<Punto> posizionePuntatore() = 0;
    virtual std::optional<Evento> eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo,
                                              Punto punto, int pulsante) = 0;
    virtual std::optional<Evento> eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                                std::int32_t orizzontale) = 0;
    virtual std::optional<Evento> eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice,
                                                 bool giu) = 0;
    virtual void posta(const Evento& evento) = 0;
    virtual void spostaPuntatore(Punto punto) = 0;

    // A text is announced whole, one entry per character, before its first key event, and
    // closed after its last: a backend that must bind characters to keys does it once per
    // text instead of once per character. Nothing to do where events carry their text.
    virtual void preparaDigitazione(const std::vector<std::u16string>& caratteri) { static_cast<void>(caratteri); }
    virtual void concludiDigitazione() {}
};

}  // namespace controllo
