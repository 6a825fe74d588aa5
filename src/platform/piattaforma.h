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
    std::optional<std::string> bundle;      // path of the application's bundle
    std::optional<std::string> eseguibile;  // path of its executable
    std::optional<std::string> nomeLocalizzato;
    std::optional<std::string> identificatoreBundle;
    int politica = 0;  // 0 regular, 1 accessory, 2 prohibited
};

constexpr int politicaRegolare = 0;

// Pixels in cairo's ARGB32 layout (premultiplied, native endian: B, G, R, A bytes on
// little-endian machines), which is also the X server's BGRX and TurboJPEG's TJPF_BGRX.
// The buffer may belong to the backend (a shared-memory segment); the deleter frees it.
struct Immagine {
    int larghezza = 0;
    int altezza = 0;
    int passo = 0;     // bytes per row
    bool alfa = true;  // false: the fourth byte is padding and the picture is opaque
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

using OggettoAX =
    std::variant<std::monostate, std::string, double, ElementoAX, std::vector<ElementoAX>, ValoreGeometricoAX>;

struct RispostaAX {
    ErroreAX errore = ErroreAX::nessuno;
    OggettoAX valore;
};

// What a capture service lists as capturable.
struct ContenutoCondivisibile {
    std::vector<std::uint32_t> finestre;  // window numbers, in the service's order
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
    std::int32_t ruote[3] = {0, 0, 0};  // scroll: vertical, horizontal, third; pixel units
    std::uint16_t codiceTasto = 0;
    std::uint64_t bandiere = 0;
    std::u16string unicode;
};

// The device an input command drives.
enum class Dispositivo { tastiera, puntatore };

// The window a press at a point would reach.
struct FinestraSotto {
    std::uint32_t finestra = 0;  // the listed window (as `elencoFinestre` numbers it) holding it; 0 for none
    std::int32_t pid = -1;       // the owner of the window the press reaches itself; -1 when unknown
    bool operator==(const FinestraSotto&) const = default;
};

// The program a launcher file starts when the file is not that program itself.
struct ProgrammaAvviato {
    std::string eseguibile;           // the path the running program's key is made of
    std::optional<std::string> nome;  // the launcher's display name, when it has one
};

using CompletamentoApertura = std::function<void(std::optional<std::string> errore)>;
using CompletamentoContenuto =
    std::function<void(std::optional<ContenutoCondivisibile>, std::optional<std::string> errore)>;
using CompletamentoCattura = std::function<void(std::optional<Immagine>, std::optional<std::string> errore)>;

// Everything the logic relies on from the platform: the one seam between the core and a
// backend. Each call's contract says what it answers on failure, whether it blocks and for how
// long, which thread runs a completion handler, who owns what it hands out, the reference
// platform's API it stands for ("mac:") and what each backend does instead ("x11:", "wayland:",
// "Simulated:", "no display:"). What a contract says without naming a backend, every backend
// must do. Where a backend cannot keep a promise (a Wayland client cannot read the person's
// pointer), the contract names the promise and the backend's rule, and every backend's acceptance
// test (tests/contratto.h: one fixture per backend, with its `Regole`) checks that it keeps the
// rule it declares. Start-up puts every real backend under `RipiegoSenzaDisplay`
// (platform/nessuna), which answers as with no display once `displayPerso` says the display is
// gone, so no backend guards its own calls against a dead display. Unless a contract says
// otherwise:
//   - calls are made from the request loop's thread only, one at a time;
//   - no call throws into the logic: a failure is an empty answer or an error value, except
//     that a system backend whose server leaves a round trip unanswered past its deadline
//     (x11: 3 s) throws a std::exception whose what() says so, from any call; the logic lets
//     it end the request, and its guards swallow it while they unwind;
//   - a call does not block beyond one round trip to the desktop's server (bounded by the
//     backend's own deadline where it has one);
//   - what a call returns is owned by the caller, by value.
class Piattaforma {
public:
    virtual ~Piattaforma() = default;

    // Platform wording. The key prefix of program keys ("mac:" on the reference platform,
    // "linux:" on X11, Wayland and with no display), the bundle identifier of the open/save panel
    // service ("" when none; x11 and wayland: the desktop portal's file chooser), and the Italian
    // sentences shown to the person when the accessibility or screen permission is missing (each
    // names what is missing; with no display at all they name no display server's extension).
    // Constant for the life of the backend (the messages change once, when a display is lost);
    // never fail.
    virtual std::string prefissoChiave() const = 0;
    virtual std::string identificatorePannelli() const = 0;
    virtual std::string messaggioAccessibilita() const = 0;
    virtual std::string messaggioSchermo() const = 0;
    // Whether program keys and paths compare under Unicode canonical equivalence (true) or
    // as exact bytes (false), as the platform's file system names files. Constant for the
    // life of the backend; never fails. mac: true (APFS and HFS+ hold the normalization forms
    // of a name to be one file). x11, wayland and no display: false (two forms are two files on Linux).
    // Simulated: the model's `chiaviCanoniche`, true unless a test models Linux.
    virtual bool chiaviCanoniche() const = 0;

    // Seconds since 1 January 2001 UTC (`inizio2001` after the Unix epoch), as a double.
    // mac: CFAbsoluteTimeGetCurrent. x11, wayland and no display: the system clock. Simulated: a
    // virtual clock that only `dormi` advances. Never fails, never blocks.
    virtual double adesso() = 0;
    // Blocks the calling thread for that many microseconds; zero or negative returns at once.
    // Returns early once the process is asked to end (`daTerminare`). mac: usleep. x11, wayland
    // and no display: a real sleep that a signal of the end cuts short. Simulated: advances the virtual clock and
    // returns at once.
    virtual void dormi(std::int64_t microsecondi) = 0;
    // Whether the process has been asked to end: a command stops at its next event, releases
    // what it holds, and the request loop ends after the reply in progress. Never blocks.
    // mac, x11, wayland and no display: SIGTERM, SIGINT or SIGHUP has come (`installaSegnaliDiFine`). Simulated: the
    // scenario's `fine` has happened (a virtual time, or a count of posted events).
    virtual bool daTerminare() { return false; }
    // A request begins: what a backend keeps of the running programs from one request to the
    // next is looked at again before this one uses it. Never blocks. mac: nothing, every
    // request reads afresh. x11: each owner's executable is looked at again, once, when the
    // request first asks about that program (an exec makes no X event); wayland the same.
    // Simulated and no display: nothing. What a request answers does not change by it.
    virtual void nuovaRichiesta() {}
    // Whether the desktop's server went away for good (it ended, or the stream to it broke).
    // From then on start-up's `RipiegoSenzaDisplay` answers every call as with no display at all
    // and asks the backend nothing more, so a backend need not guard its calls against a dead
    // display. Never blocks. mac: false (the window server outlives the helper). x11: the
    // connection has an error, or its socket was hung up. wayland, simulated and no display:
    // false (the Wayland backend still answers a lost compositor itself).
    virtual bool displayPerso() { return false; }

    // The running applications, in the workspace's order. Empty when none can be seen.
    // mac: NSWorkspace.runningApplications. x11 and wayland: the processes owning a window, in
    // order of process start, read from /proc (`linuxcomune::applicazioniDi`). Simulated: the
    // model's programs. No display: none.
    virtual std::vector<Applicazione> applicazioni() = 0;
    // One running application by pid, or nothing when no such application runs.
    // mac: NSRunningApplication(processIdentifier:). Every other backend: as above, for one
    // process, the same record `applicazioni` lists.
    virtual std::optional<Applicazione> applicazione(std::int32_t pid) = 0;
    // The pid of the frontmost application, or nothing when none is frontmost or it is unknown.
    // mac: NSWorkspace.frontmostApplication. x11: the owner (X-Resource) of the window that holds
    // the input focus now, read from the server on every call, whatever _NET_ACTIVE_WINDOW says:
    // keys go to that window, which may be another client's child window inside the active one,
    // and the window manager names the active window only a moment after the focus moved. With
    // the focus on nothing, on the root or following the pointer, nothing. wayland: the owner of
    // the focused toplevel. Simulated: the model's. No display: nothing.
    virtual std::optional<std::int32_t> frontale() = 0;
    // Asks for the application to come to the front and returns without waiting for it; no
    // answer, a pid that runs nothing is ignored. mac: NSRunningApplication.activate(options:
    // all windows). x11: restacks the program's windows and activates its frontmost one through
    // a _NET_ACTIVE_WINDOW message. wayland: focuses the program's toplevel through the
    // compositor. Simulated: the model's `frontaleDopoAttivazione`.
    virtual void attivaApplicazione(std::int32_t pid) = 0;
    // Launches the program at the path (a bundle, or any file the platform can open) and
    // returns at once. Opening a program that already runs starts no second instance: the
    // running one is activated, as by `attivaApplicazione`, and `fatto` reports success.
    // `fatto` runs exactly once, possibly on another thread and possibly before this call
    // returns, with nothing on success or the description of the failure; it must not call back
    // into the platform. The caller keeps whatever `fatto` refers to alive until it has run.
    // mac: NSWorkspace.openApplication(at:configuration:completionHandler:).
    // x11 and wayland (`linuxcomune::apriOPortaAvanti`): a regular running program whose program
    // is the one the path starts is activated; else the bundle's executable, the desktop entry's
    // Exec or the file itself runs detached with the session's environment, and `fatto` runs on
    // the calling thread once the program was started or failed to. Simulated: the model's
    // `lanci`, completed on a thread of its own; a running program's own path brings it forward.
    // No display: `fatto` at once with "Nessun desktop raggiungibile: …".
    virtual void apriApplicazione(const std::string& percorso, CompletamentoApertura fatto) = 0;
    // The program that opening a launcher file runs, when the file names another program;
    // nothing for bundles, executables and any path that cannot be read. Reads files only, never
    // blocks on the display. mac: nothing (bundles are read by the core, and no other launcher
    // names a program). x11 and wayland: a desktop entry's Exec program found through PATH (the
    // script when it is an interpreter's), with the entry's Name in the process's language.
    // Simulated and no display: nothing. A lost display does not change the answer.
    virtual std::optional<ProgrammaAvviato> programmaAvviato(const std::string& percorso) {
        static_cast<void>(percorso);
        return std::nullopt;
    }

    // Whether the accessibility (input) and screen-recording permissions are granted; never
    // prompt. mac: AXIsProcessTrusted, CGPreflightScreenCaptureAccess. x11: the XTest and
    // Composite extensions are present. wayland: the compositor offers the virtual keyboard and
    // pointer, the idle protocol and its IPC, and screencopy. Simulated: the model's. No display:
    // false.
    virtual bool accessibilitaConcessa() = 0;
    virtual bool schermoConcesso() = 0;
    // Asks for the screen-recording permission, prompting the person where the platform does,
    // and answers whether it is granted now. mac: CGRequestScreenCaptureAccess. x11, wayland and
    // no display: prompt nothing and answer `schermoConcesso()`. Simulated: the model's
    // `concessoSuRichiesta` grants it.
    virtual bool richiediSchermo() = 0;

    // The on-screen windows front to back, a JSON array of one dictionary each with the
    // `chiave*` keys of the vocabulary; nothing when the window server answers nothing.
    // mac: CGWindowListCopyWindowInfo(options 17, window 0). x11: the window manager's client
    // list and the root's override-redirect children in stacking order, from a mirror of the
    // server kept current by its events. wayland: the toplevels of the workspaces shown, read
    // from the compositor's IPC at most every 2 ms (sway announces no resize). Simulated: the
    // model's list. No display: nothing.
    virtual std::optional<Valore> elencoFinestre() = 0;
    // One window's own picture, one pixel per point, without frame or shadow and whatever
    // covers it; nothing when it cannot be had. The pixels are shared with the backend (a
    // shared-memory segment, say) and stay valid while the caller holds the picture.
    // mac: CGWindowListCreateImage(null rectangle, option 8, window, options 0x11). x11: the
    // Composite pixmap of the window's frame, read through MIT-SHM or GetImage. wayland (its
    // rule: a compositor copies only what it shows): screencopy of the window's region at the
    // output's scale, what another program lays over it black; a window that is not shown
    // throws a std::exception whose what() says so in Italian. Simulated: the model's figure at
    // the window's size. A window that does not exist has no picture, and a picture is exactly
    // the window's size.
    virtual std::optional<Immagine> immagineFinestra(std::uint32_t finestra) = 0;

    // Whether the operating system is at least that version. mac: NSProcessInfo
    // isOperatingSystemAtLeastVersion. x11, wayland and no display: false, so the capture
    // service below is never asked. Simulated: the model's version. A version implies every
    // earlier one.
    virtual bool versioneAlmeno(int maggiore, int minore, int correzione) = 0;
    // The windows the capture service can capture. `fatto` runs exactly once, possibly on
    // another thread, with the content or the description of a failure; it may not call back
    // into the platform, and the caller waits for it with no time limit.
    // mac: SCShareableContent.getExcludingDesktopWindows(false, onScreenWindowsOnly: true).
    // x11, wayland and no display: `fatto` at once with a failure. Simulated: the model's listed
    // windows, on a thread of its own.
    virtual void contenutoCondivisibile(CompletamentoContenuto fatto) = 0;
    // One window's picture by the capture service, at the configuration's pixel size.
    // `fatto` runs exactly once, possibly on another thread, with the picture or a failure;
    // the same rules as above. mac: SCScreenshotManager.captureImage(contentFilter:
    // configuration:). x11, wayland and no display: `fatto` at once with a failure. Simulated:
    // the model's figure at the window's own size (the core scales what it gets), on a thread of
    // its own. A service that lists windows captures them.
    virtual void catturaFinestra(std::uint32_t finestra, const ConfigurazioneCattura& configurazione,
                                 CompletamentoCattura fatto) = 0;

    // The accessibility element of an application; a reference that answers nothing when
    // the process has none. mac: AXUIElementCreateApplication. x11 and wayland: an element
    // naming the pid. Simulated: the model's element for the pid. No display: the empty one.
    virtual ElementoAX applicazioneAX(std::int32_t pid) = 0;
    // One attribute of an element (the `attributo*` names of the vocabulary): a result code
    // and, on success, a value, which may be none. mac: AXUIElementCopyAttributeValue, with
    // AXValueGetValue for points and sizes. x11: answered from the window mirror and the
    // window's properties (see docs/x11.md). wayland: from the compositor's tree. Simulated: the
    // model's attributes. No display: `apiDisabilitata`. Every backend: an application answers
    // its role, windows and focused window; a window its role, title, subrole, position and size
    // as the listing has them; an unknown attribute and the empty reference answer an error.
    virtual RispostaAX attributoAX(ElementoAX elemento, const std::string& nome) = 0;
    // The pid that owns an element, or nothing. mac: AXUIElementGetPid. x11 and wayland: the
    // window's owner. Simulated: the model's. No display: nothing.
    virtual std::optional<std::int32_t> pidAX(ElementoAX elemento) = 0;
    // Performs an action ("AXRaise") and gives its result code. mac:
    // AXUIElementPerformAction. x11: "AXRaise" activates the window. wayland: focuses it.
    // Simulated: raises it among its program's windows. No display: `apiDisabilitata`. The
    // empty reference answers an error.
    virtual ErroreAX azioneAX(ElementoAX elemento, const std::string& azione) = 0;

    // An event source for one command, or nothing (events are then made without one); the
    // caller releases it with `rilasciaSorgente`. mac: CGEventSourceCreate(HID system state).
    // x11 and wayland: a token, when the input extension or protocols are there. Simulated: a
    // numbered source, unless the model refuses them. No display: nothing.
    virtual std::optional<Sorgente> creaSorgente() = 0;
    virtual void rilasciaSorgente(Sorgente sorgente) = 0;
    // Seconds since the last event of that type; a large number when there was none. The
    // person's events always count; the helper's own count where the reference platform counts
    // them, which is why the activity guard ignores the event state right after the helper's
    // own input. mac: CGEventSourceSecondsSinceLastEventType(HID system state), own events
    // included (the simulated desktop does the same). x11: the time since the last XInput2 raw
    // event of that type that the helper did not post itself, kept by a watcher thread with its
    // own connection. wayland (its rule): the idle protocol's timeouts at 100, 400 and 650 ms,
    // the same answer for every type, the helper's own virtual devices included. No display: a
    // large number. Each backend's rule (whether its own events count) is declared in its
    // acceptance test's fixture.
    virtual double secondiDallUltimoEvento(TipoEvento tipo) = 0;
    // Whether a key or a mouse button is down that the helper did not press: the person is at
    // the keyboard or the mouse however long ago it went down. One round trip at most; false
    // when the state cannot be read. mac: CGEventSourceKeyState and CGEventSourceButtonState of
    // the HID system state (the default answers false). x11: the server's key and button state
    // (QueryKeymap, QueryPointer) less the keys and buttons the helper holds itself. wayland
    // (its rule): false, no client can read another keyboard's keys; the press was activity.
    // Simulated and no display: false. Each backend's rule (whether it sees what the person
    // holds) is declared in its fixture.
    virtual bool personaTiene() { return false; }
    // Seconds since the last key, button, wheel or pointer event the helper did not post
    // itself, a large number when there was none; nothing where the platform cannot tell the
    // helper's own events from the person's. Asked between the steps of an action, so that the
    // person's first event stops it. One round trip at most. mac: nothing (the HID state counts
    // the helper's own events). x11: the latest of the activity watcher's types, as
    // `secondiDallUltimoEvento` keeps them. Simulated: the scenario's gestures of the person.
    virtual std::optional<double> secondiDallaPersona() { return std::nullopt; }
    // Whether another client holds the device with an active grab, so that the next key or
    // button would reach that client whatever the focus; for the keyboard also whether one was
    // held since the previous ask in this request (a passive grab that fired on a key the helper
    // pressed, and ended with its release). The pointer is asked only while the helper holds no
    // button, since the helper's own press grabs the pointer for the window it reached. A grab of
    // the target's own counts too: no backend can tell whose a grab is. One round trip at most;
    // false when it cannot be told. mac: false (no program grabs another's devices). x11: the
    // first ask of a request, and every ask after the focus moved, makes a grab of the helper's
    // own on the root and lets it go at once (GrabKeyboard or GrabPointer; AlreadyGrabbed or
    // Frozen means another client holds it); later keyboard asks read the FocusOut events of mode
    // NotifyGrab that the focused window received meanwhile. Simulated: the model's `presa`.
    virtual bool afferrato(Dispositivo dispositivo) {
        static_cast<void>(dispositivo);
        return false;
    }
    // The window a press at that point would reach, through every window stacked over it (menus,
    // tooltips, notifications, windows kept above, child windows of other programs); nothing when
    // the platform cannot tell, and the check is then left out. A few round trips at most.
    // mac: nothing. x11: the deepest viewable window at the point, found from the root down
    // (TranslateCoordinates), its owner by X-Resource, and the nearest window on its way up that
    // the window list holds. wayland: the frontmost shown toplevel of the compositor's layout
    // holding the point (what the layout leaves out, layer-shell surfaces and pop-up menus, is
    // not seen). Simulated: the frontmost window of the list whose bounds hold the point.
    virtual std::optional<FinestraSotto> finestraSotto(Punto punto) {
        static_cast<void>(punto);
        return std::nullopt;
    }
    // A turn at the input that every helper on the desktop shares, taken before a command's
    // first event and given back after its last, so that two helpers never interleave their
    // events. `prendiTurno` answers false while another helper holds it; neither call blocks
    // beyond one round trip. A helper that ends gives its turn back with its connection. mac:
    // always granted. x11: ownership of the selection "CONTROLLO_TURNO_INPUT", taken only when no
    // client owns it, under a grab of the server so that two helpers cannot both take it.
    // Simulated: refused while the model's `turnoAltruiFino` lies ahead of the clock.
    virtual bool prendiTurno() { return true; }
    virtual void lasciaTurno() {}
    // Where the pointer is, or nothing when it cannot be read. The promise: the person's
    // pointer is put back, since an input command reads it first and hands it to
    // `spostaPuntatore` when it ends; so where a backend reaches the global pointer, this answers
    // where posted events and `spostaPuntatore` put it. mac: CGEventGetLocation of a new event.
    // x11: QueryPointer on the root. Simulated: the model's pointer, nothing when the model makes
    // it unreadable. wayland cannot keep the promise (its rule `Puntatore::proprio`: no client
    // can read the global pointer): where the helper's own virtual pointer last put it, nothing
    // before. No display: nothing.
    virtual std::optional<Punto> posizionePuntatore() = 0;
    // New events as plain values, or nothing when the event cannot be made. mac:
    // CGEventCreateMouseEvent, CGEventCreateScrollWheelEvent2 (pixel units, two wheels),
    // CGEventCreateKeyboardEvent. x11, wayland and simulated: values only, carrying what they
    // were given; nothing is sent until `posta`. No display: nothing.
    virtual std::optional<Evento> eventoMouse(std::optional<Sorgente> sorgente, TipoEvento tipo, Punto punto,
                                              int pulsante) = 0;
    virtual std::optional<Evento> eventoRotella(std::optional<Sorgente> sorgente, std::int32_t verticale,
                                                std::int32_t orizzontale) = 0;
    virtual std::optional<Evento> eventoTastiera(std::optional<Sorgente> sorgente, std::uint16_t codice, bool giu) = 0;
    // Sends an event as if from the hardware; no answer. mac: CGEventPost(kCGHIDEventTap), with
    // the fields the logic set (click state, flags, Unicode text, location) applied first.
    // x11: XTest fake input: the pointer moves to the event's point first, buttons and keys are
    // pressed or released, modifier flags become presses around the key, a key code presses the
    // key that gives its US character in the active group, a text is typed with the keys and
    // levels that produce it in the active group under the locks; waits (at most a second) until the server shows a
    // motion or a button's effect, since a window manager's grab can hold the pointer meanwhile.
    // wayland: the virtual pointer and keyboard, a text through a keymap of its own; returns
    // once the compositor has handled the event, except for a text's characters before its last,
    // whose handling the backend's next reading or event waits for first. Simulated:
    // recorded in the model and its event log. No display: nothing. Every backend: after the
    // helper's own presses and releases nothing counts as held by the person.
    virtual void posta(const Evento& evento) = 0;
    // Moves the pointer without an event. mac: CGWarpMouseCursorPosition. x11: WarpPointer,
    // after a right press only once a menu was mapped or 250 ms passed, so that the program
    // reads the pointer at the click. wayland (its rule: no client can move the pointer
    // without an event, nor knows where the person left it): nothing moves. Simulated: the
    // model's pointer, unless the person holds it. No display: nothing.
    virtual void spostaPuntatore(Punto punto) = 0;

    // A text is announced whole, one entry per character, before its first key event, and
    // closed after its last: a backend that must bind characters to keys does it once per
    // text instead of once per character. The reference platform's events carry their text,
    // so there is nothing to do by default. x11: binds every character the keyboard map lacks
    // to spare keycodes in as few map changes as it can, and restores the map when closed (or
    // after the reply, `dopoRisposta`). wayland: uploads a keymap of the helper's own virtual
    // keyboard with every character on a key of its own, and waits until the compositor has
    // sent it to its clients. Every backend: the person's keyboard map is as it was once the
    // text is closed and the reply is out.
    virtual void preparaDigitazione(const std::vector<std::u16string>& caratteri) { static_cast<void>(caratteri); }
    virtual void concludiDigitazione() {}
    // Called by the request loop after each reply was written and before the next line is read:
    // work a backend put off so as not to hold the reply is finished here. Blocks for that work
    // only. mac and simulated: nothing. x11: the key map bound for a text is restored once the
    // focused program has read the text's keys (it answered a _NET_WM_PING sent after them, or
    // 150 ms passed since the last one).
    virtual void dopoRisposta() {}
};

}  // namespace controllo
