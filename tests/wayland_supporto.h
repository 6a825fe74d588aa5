#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "platform/wayland/wayland.h"

namespace controllo::prova {

// A headless sway (pixman renderer, no input devices) run as the unprivileged user nobody,
// with a runtime folder of mode 0700 of its own under /tmp, removed with everything started
// on it when the value goes. The test process talks to it as root through the Wayland socket
// and the IPC socket; `esporta` puts them in the test's environment for the helper.
class SwayVirtuale {
public:
    explicit SwayVirtuale(const std::string& risoluzione = "1280x800", const std::string& configurazione = "");
    ~SwayVirtuale();
    SwayVirtuale(const SwayVirtuale&) = delete;
    SwayVirtuale& operator=(const SwayVirtuale&) = delete;

    // Empty when sway (or its XWayland) did not come up; `guasto` then says what.
    bool pronto() const { return guasto_.empty(); }
    const std::string& guasto() const { return guasto_; }
    const std::string& cartella() const { return cartella_; }
    std::string socketWayland() const { return cartella_ + "/" + wayland_; }
    const std::string& socketIpc() const { return ipc_; }
    const std::string& displayX() const { return x_; }
    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK of this session in the test's environment.
    void esporta() const;

    // A program run as the session's user, standard output to `uscita`.
    pid_t avvia(const std::vector<std::string>& argomenti, const std::string& uscita = "/dev/null");
    void termina(pid_t pid);
    // The toplevel of that process, once sway shows it (at most 5 s); nothing otherwise.
    std::optional<std::uint32_t> finestraDi(pid_t pid);
    // A foot terminal titled so, its toplevel shown; `comando` runs in it instead of a shell.
    struct Cliente {
        pid_t pid = -1;
        std::uint32_t finestra = 0;
    };
    Cliente foot(const std::string& titolo, const std::vector<std::string>& comando = {});
    Cliente zenity(const std::string& testo);
    Cliente xterm(const std::string& titolo);
    // wev, whose report of the events it gets goes to `registro`.
    Cliente wev(const std::string& registro);

    // The person: a virtual keyboard and pointer of the seat's from sway's start to its end, as
    // a desktop has its devices (wlroots 0.15 crashes when XWayland asks for a relative pointer
    // just as the seat's last pointer goes, which a helper's start and exit would otherwise do).
    wayland::PiattaformaWayland& persona() { return *persona_; }

    // `swaymsg -t get_tree`, and a command through swaymsg; false when it failed.
    Valore albero() const;
    bool comando(const std::string& testo) const;

private:
    void fallito(const std::string& cosa);
    std::string cartella_, wayland_, ipc_, x_, guasto_;
    pid_t sway_ = -1;
    std::vector<pid_t> programmi_;
    std::unique_ptr<wayland::PiattaformaWayland> persona_;
};

// What wev reported: the text of the keys pressed (their utf8), in order, and the pointer's
// button presses and releases and axis events as lines.
struct RapportoWev {
    std::string testo;
    std::vector<std::string> tasti;  // each key pressed, as "Control+a" with the modifiers held
    std::vector<std::string> pulsanti;
    std::vector<std::string> assi;
    std::vector<std::pair<double, double>> movimenti;  // surface-local pointer positions
};
RapportoWev leggiWev(const std::string& registro);

}  // namespace controllo::prova
