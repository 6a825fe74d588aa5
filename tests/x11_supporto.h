#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "platform/piattaforma.h"
#include "supporto.h"

namespace controllo::prova {

// The window managers the tests run under; xfwm4 with its compositor is a compositing
// manager too.
enum class Gestore { nessuno, openbox, icewm, xfwm4, xfwm4Compositore, fluxbox };

const char* nomeGestore(Gestore g);

// A virtual X display (Xvfb) with, when asked, a window manager (openbox unless named), both
// ended with every program started on it when the value goes.
class DisplayVirtuale {
public:
    explicit DisplayVirtuale(bool gestore = true, const std::string& schermo = "1280x1024x24");
    explicit DisplayVirtuale(Gestore gestore, const std::string& schermo = "1280x1024x24");
    ~DisplayVirtuale();
    DisplayVirtuale(const DisplayVirtuale&) = delete;
    DisplayVirtuale& operator=(const DisplayVirtuale&) = delete;

    // Empty when Xvfb or the window manager did not come up; `guasto` then says what and
    // after how long.
    const std::string& nome() const { return nome_; }
    bool pronto() const { return !nome_.empty(); }
    const std::string& guasto() const { return guasto_; }
    pid_t pidServer() const { return server_; }

    // A program on this display, standard streams on /dev/null unless `uscita` names a file.
    pid_t avvia(const std::vector<std::string>& argomenti, const std::string& uscita = "/dev/null");
    void termina(pid_t pid);
    // Runs a program on this display to its end; true when it exits with status 0.
    bool esegui(const std::vector<std::string>& argomenti);

    // The test client with a window titled `titolo`, started and shown.
    struct Cliente {
        pid_t pid = -1;
        std::string registro;
    };
    // `altri` are more of its options ("--senza-sfondo", "--dentro ID").
    Cliente cliente(const std::string& titolo, int x, int y, int larghezza, int altezza, std::uint32_t colore,
                    bool dialogo = false, const std::vector<std::string>& altri = {});
    // The test client playing the person: "muovi" to (x, y) or "tasto"; with `segno`, followed at
    // once by a synthetic Expose of that window.
    void persona(const std::string& azione, int x = 0, int y = 0, xcb_window_t segno = XCB_WINDOW_NONE);

    std::string eseguibileCliente() const;

private:
    void avviaServer(const std::string& schermo);
    void avviaGestore(Gestore gestore);
    std::vector<std::string> comandoGestore(Gestore gestore);
    void fallito(const std::string& cosa);
    std::string nome_;
    std::string guasto_;
    pid_t server_ = -1;
    std::vector<pid_t> programmi_;
    CartellaTemporanea cartella_;
    int clienti_ = 0;
};

// The built helper on a display, driven one request at a time. With --verifica-specchio the
// differences its mirror showed against the server are kept for the test to fail on.
class HelperX11 {
public:
    HelperX11(const std::string& display, const std::vector<std::string>& argomenti = {});
    ~HelperX11();
    HelperX11(const HelperX11&) = delete;
    HelperX11& operator=(const HelperX11&) = delete;

    Valore chiedi(Valore richiesta);
    // A request sent without waiting, and its reply read later, for what happens meanwhile.
    void invia(Valore richiesta);
    Valore risposta();
    // The reply line as written, unparsed; empty when the helper does not answer.
    std::string chiediTesto(Valore richiesta);
    // Everything else the helper wrote on its standard output, read after it ended.
    std::string chiudi();
    const std::vector<std::string>& difformita() const { return difformita_; }

private:
    std::string riga();
    pid_t pid_ = -1;
    int ingresso_ = -1, uscita_ = -1;
    std::string resto_;
    int numero_ = 0;
    std::vector<std::string> difformita_;
};

// Waits up to `limite` for the condition, checking every 10 ms.
bool attendi(const std::function<bool()>& condizione, std::chrono::milliseconds limite = std::chrono::seconds(5));

// An XCB reply, freed however the test helper ends.
struct LiberaRisposta {
    void operator()(void* r) const { std::free(r); }
};
template <typename T>
using Risposta = std::unique_ptr<T, LiberaRisposta>;

// An independent look at the server from the test's own connection.
struct VistaX {
    explicit VistaX(const std::string& display);
    ~VistaX();
    xcb_connection_t* c = nullptr;
    xcb_window_t radice = 0;

    std::optional<xcb_window_t> finestraTitolata(const std::string& titolo);
    Rettangolo area(xcb_window_t finestra);
    xcb_window_t attiva();
    std::vector<xcb_keysym_t> mappa();
    // The windows a root property lists (at most `quante`), empty when it is not set.
    std::vector<xcb_window_t> finestreRadice(const char* proprieta, std::uint32_t quante = 1024);
};

// Moves the pointer as the person's mouse would, once the server has done it.
void spostaIlPuntatore(VistaX& v, int x, int y);
// The window manager activates a window a pager asks for, as a person's click would.
void attivaDaFuori(VistaX& v, xcb_window_t finestra);

}  // namespace controllo::prova
