#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo::simulata {

struct Versione {
    int maggiore = 14;
    int minore = 0;
    int correzione = 0;
};

enum class Motivo { tinta, scacchi, testo };

// How a window's picture is made: a generated one, or a PNG file already read.
struct Figura {
    Motivo motivo = Motivo::tinta;
    std::optional<std::uint32_t> colore;    // 0xRRGGBBAA, not premultiplied; absent: one picked by window number
    std::uint32_t inchiostro = 0x202020FF;  // the second colour of "scacchi" and "testo"
    int lato = 16;                          // cell side of "scacchi"
    std::optional<int> larghezza;           // pixel size; absent: the window's bounds at one pixel per point
    std::optional<int> altezza;
    std::optional<Immagine> png;
};

// What the capture service does with one window.
enum class EsitoScreenCaptureKit {
    immagine,  // delivers the picture
    esclusa,   // the window is not among the shareable content
    errore,    // the capture handler gets an error
    niente,    // the capture handler gets neither picture nor error
};

struct CatturaFinestra {
    std::uint32_t finestra = 0;
    Figura figura;
    bool server = true;  // the window server delivers the picture
    EsitoScreenCaptureKit screenCaptureKit = EsitoScreenCaptureKit::immagine;
    std::string erroreScreenCaptureKit;
    std::optional<Figura> figuraScreenCaptureKit;  // a picture of its own from the capture service
};

struct RichiestaScreenCaptureKit {
    std::uint32_t finestra = 0;
    ConfigurazioneCattura configurazione;
};

// Window pictures, the OS version and the capture service's behaviour. Windows without
// an entry have a solid picture of their bounds' size that both services deliver.
struct Catture {
    Versione versione;
    std::optional<std::string> erroreContenuto;  // the shareable-content request fails with this
    bool senzaContenuto = false;                 // that request gets neither content nor error
    std::vector<CatturaFinestra> finestre;

    // What the helper asked for, for tests.
    int richiesteContenuto = 0;
    std::vector<RichiestaScreenCaptureKit> richiesteScreenCaptureKit;
    std::vector<std::uint32_t> richiesteServer;

    // Pictures already made, keyed by window number and by whether the capture service's own.
    std::map<std::pair<std::uint32_t, bool>, Immagine> fatte;
};

// The pixels of a figure of the given size (ARGB32, premultiplied), or the PNG's own.
Immagine disegnaFigura(const Figura& figura, int larghezza, int altezza, std::uint32_t finestra);

// "#rrggbb" or "#rrggbbaa" as 0xRRGGBBAA.
std::optional<std::uint32_t> coloreDaTesto(const std::string& testo);

}  // namespace controllo::simulata
