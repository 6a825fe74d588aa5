#pragma once

#include <cstdint>

// The words the core and every backend share across the seam, written once: they are the
// reference platform's own names and numbers, which the core reads literally and every other
// backend reproduces.
namespace controllo {

// Keys of a window-server dictionary, and the members of its bounds.
inline constexpr const char* chiaveNumero = "kCGWindowNumber";
inline constexpr const char* chiavePid = "kCGWindowOwnerPID";
inline constexpr const char* chiaveBounds = "kCGWindowBounds";
inline constexpr const char* chiaveAlfa = "kCGWindowAlpha";
inline constexpr const char* chiaveLivello = "kCGWindowLayer";
inline constexpr const char* chiaveTitolo = "kCGWindowName";
inline constexpr const char* chiaveProprietario = "kCGWindowOwnerName";
inline constexpr const char* chiaveSulloSchermo = "kCGWindowIsOnscreen";
inline constexpr const char* latoX = "X";
inline constexpr const char* latoY = "Y";
inline constexpr const char* latoLarghezza = "Width";
inline constexpr const char* latoAltezza = "Height";

// Accessibility attributes, roles, subroles and the one action.
inline constexpr const char* attributoFinestraFocalizzata = "AXFocusedWindow";
inline constexpr const char* attributoFinestre = "AXWindows";
inline constexpr const char* attributoTitolo = "AXTitle";
inline constexpr const char* attributoPosizione = "AXPosition";
inline constexpr const char* attributoDimensione = "AXSize";
inline constexpr const char* attributoSottoruolo = "AXSubrole";
inline constexpr const char* attributoGenitore = "AXParent";
inline constexpr const char* attributoRuolo = "AXRole";
inline constexpr const char* ruoloApplicazione = "AXApplication";
inline constexpr const char* ruoloFinestra = "AXWindow";
inline constexpr const char* sottoruoloStandard = "AXStandardWindow";
inline constexpr const char* sottoruoloDialogo = "AXDialog";
inline constexpr const char* sottoruoloFoglio = "AXSheet";
inline constexpr const char* azioneSolleva = "AXRaise";

// The accessibility interface's result codes.
enum class ErroreAX : int {
    nessuno = 0,
    elementoNonValido = -25202,
    nonCompletato = -25204,
    attributoNonSupportato = -25205,
    azioneNonSupportata = -25206,
    apiDisabilitata = -25211,
    nessunValore = -25212,
};

// The geometric value types of an AXValue.
constexpr int tipoPuntoAX = 1;
constexpr int tipoDimensioneAX = 2;

// A backend that hands out elements of several kinds keeps the kind above bit 40 of the
// reference and the process or window number below it.
constexpr int bitSpecieAX = 40;
constexpr std::uint64_t rifAX(std::uint64_t specie, std::uint64_t numero) { return specie << bitSpecieAX | numero; }
constexpr std::uint64_t specieAX(std::uint64_t rif) { return rif >> bitSpecieAX; }
constexpr std::uint64_t numeroAX(std::uint64_t rif) { return rif & ((std::uint64_t{1} << bitSpecieAX) - 1); }

// Event types, as numbered by the event system.
enum class TipoEvento : int {
    sinistroGiu = 1,
    sinistroSu = 2,
    destroGiu = 3,
    destroSu = 4,
    spostamento = 5,
    trascinaSinistro = 6,
    trascinaDestro = 7,
    tastoGiu = 10,
    tastoSu = 11,
    modificatori = 12,
    rotella = 22,
};

constexpr bool diMouse(TipoEvento t) { return t >= TipoEvento::sinistroGiu && t <= TipoEvento::trascinaDestro; }
constexpr bool diTasto(TipoEvento t) { return t == TipoEvento::tastoGiu || t == TipoEvento::tastoSu; }

constexpr int pulsanteSinistro = 0;
constexpr int pulsanteDestro = 1;

// Modifier flags an event carries.
constexpr std::uint64_t bandieraMaiuscole = 0x20000;
constexpr std::uint64_t bandieraControllo = 0x40000;
constexpr std::uint64_t bandieraAlt = 0x80000;
constexpr std::uint64_t bandieraComando = 0x100000;

// The clock counts seconds from 1 January 2001 UTC, this many after the Unix epoch.
constexpr double inizio2001 = 978307200.0;

}  // namespace controllo
