#include "wayland_supporto.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "processo.h"
#include "x11_supporto.h"

namespace controllo::prova {

namespace {

constexpr const char* utente = "nobody";
constexpr const char* gruppo = "nogroup";

bool nelPercorso(const std::string& nome) {
    return std::system(("command -v " + nome + " >/dev/null 2>&1").c_str()) == 0;
}

void ferma(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string esegui(const std::string& comando) {
    std::string uscita;
    if (FILE* p = ::popen(comando.c_str(), "r")) {
        char blocco[65536];
        for (std::size_t n; (n = std::fread(blocco, 1, sizeof blocco, p)) > 0;) uscita.append(blocco, n);
        ::pclose(p);
    }
    return uscita;
}

std::string citato(const std::string& s) {
    std::string c = "'";
    for (char ch : s) c += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return c + "'";
}

bool cerca(const Valore& nodo, pid_t pid, std::uint32_t& id) {
    if (nodo.value("pid", -1) == pid && nodo.value("nodes", Valore::array()).empty()) {
        id = nodo.value("id", 0u);
        return true;
    }
    for (const char* chiave : {"nodes", "floating_nodes"})
        for (const auto& c : nodo.value(chiave, Valore::array()))
            if (cerca(c, pid, id)) return true;
    return false;
}

}  // namespace

SwayVirtuale::SwayVirtuale(const std::string& risoluzione, const std::string& configurazione) {
    for (const char* programma : {"sway", "swaymsg", "setpriv", "Xwayland", "foot", "wev", "zenity", "xterm"})
        if (!nelPercorso(programma)) {
            fallito(std::string(programma) + " is not on PATH (scripts/dipendenze.sh installs it)");
            return;
        }
    const passwd* pw = ::getpwnam(utente);
    if (!pw) {
        fallito("no user nobody to run sway as");
        return;
    }
    char modello[] = "/tmp/controllo-sway.XXXXXX";
    if (!::mkdtemp(modello)) {
        fallito("no runtime folder under /tmp");
        return;
    }
    cartella_ = modello;
    if (::chown(cartella_.c_str(), pw->pw_uid, pw->pw_gid) != 0 || ::chmod(cartella_.c_str(), 0700) != 0) {
        fallito("the runtime folder could not be given to nobody");
        return;
    }
    const std::string config = cartella_ + "/config";
    {
        std::ofstream c(config);
        c << "output HEADLESS-1 resolution " << risoluzione << " position 0 0\n"
          << "xwayland enable\nfocus_follows_mouse no\n"
          << configurazione;
    }
    // Whatever the test's umask, sway reads its configuration as nobody.
    if (::chown(config.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        fallito("sway's configuration could not be given to nobody");
        return;
    }
    const auto inizio = std::chrono::steady_clock::now();
    // A SWAYSOCK or WAYLAND_DISPLAY of an earlier session in the test's environment would be
    // taken by sway for its own sockets.
    const int registro = ::open((cartella_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t pid =
        avviaProcesso({"setpriv", std::string("--reuid=") + utente, std::string("--regid=") + gruppo, "--clear-groups",
                       "env", "--chdir=" + cartella_, "-u", "SWAYSOCK", "-u", "WAYLAND_DISPLAY", "-u", "I3SOCK", "HOME=" + cartella_,
                       "XDG_RUNTIME_DIR=" + cartella_, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                       "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c", config},
                      "", {{0, -1}, {1, registro}, {2, registro}});
    if (registro >= 0) ::close(registro);
    sway_ = pid;
    const bool venuto = attendi([&] {
        if (::waitpid(sway_, nullptr, WNOHANG) == sway_) {
            sway_ = -1;
            return true;
        }
        for (const auto& voce : std::filesystem::directory_iterator(cartella_)) {
            const auto nome = voce.path().filename().string();
            if (nome.starts_with("sway-ipc.")) ipc_ = voce.path();
            if (nome.starts_with("wayland-") && !nome.ends_with(".lock")) wayland_ = nome;
        }
        return !ipc_.empty() && !wayland_.empty();
    });
    if (!venuto || sway_ < 0) {
        const std::chrono::duration<double> durata = std::chrono::steady_clock::now() - inizio;
        {
            fallito("sway did not offer its sockets within " + std::to_string(durata.count()) + " s");
            return;
        }
    }
    const std::string file = cartella_ + "/display";
    if (!comando("exec 'echo $DISPLAY > " + file + "'")) {
        fallito("sway's IPC at " + ipc_ + " did not run a command");
        return;
    }
    attendi([&] {
        std::ifstream f(file);
        std::getline(f, x_);
        return !x_.empty();
    });
    if (x_.empty()) {
        fallito("sway named no XWayland display");
        return;
    }
    persona_ = wayland::PiattaformaWayland::apri(socketWayland(), {}, ipc_);
    if (!persona_ || !persona_->completa()) fallito("the pretend person's virtual devices could not be made");
}

SwayVirtuale::~SwayVirtuale() {
    for (auto it = programmi_.rbegin(); it != programmi_.rend(); ++it) ferma(*it);
    persona_.reset();
    if (sway_ > 0 && ::waitpid(sway_, nullptr, WNOHANG) == sway_) {
        std::ifstream registro(cartella_ + "/sway.log");
        ADD_FAILURE() << "sway ended before the test did:\n"
                      << std::string(std::istreambuf_iterator<char>(registro), {});
        sway_ = -1;
    }
    ferma(sway_);
    if (!cartella_.empty()) {
        std::error_code e;
        std::filesystem::remove_all(cartella_, e);
    }
}

void SwayVirtuale::fallito(const std::string& cosa) { guasto_ = cosa; }

void SwayVirtuale::esporta() const {
    ::setenv("XDG_RUNTIME_DIR", cartella_.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", wayland_.c_str(), 1);
    ::setenv("SWAYSOCK", ipc_.c_str(), 1);
    ::unsetenv("DISPLAY");
}

pid_t SwayVirtuale::avvia(const std::vector<std::string>& argomenti, const std::string& uscita) {
    // nobody's login shell is nologin: a terminal started without a SHELL to run would end at
    // once, and so would foot in a working folder nobody may enter (a checkout under /root).
    std::vector<std::string> tutti = {"setpriv",
                                      std::string("--reuid=") + utente,
                                      std::string("--regid=") + gruppo,
                                      "--clear-groups",
                                      "env",
                                      "--chdir=" + cartella_,
                                      "HOME=" + cartella_,
                                      "SHELL=/bin/sh",
                                      "XDG_RUNTIME_DIR=" + cartella_,
                                      "WAYLAND_DISPLAY=" + wayland_,
                                      "DISPLAY=" + x_,
                                      "GDK_BACKEND=wayland",
                                      "NO_AT_BRIDGE=1",
                                      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + cartella_ + "/nessun-bus"};
    tutti.insert(tutti.end(), argomenti.begin(), argomenti.end());
    const int fd = ::open(uscita.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    const pid_t pid = avviaProcesso(tutti, "", {{0, -1}, {1, fd}, {2, -1}});
    if (fd >= 0) ::close(fd);
    if (pid > 0) programmi_.push_back(pid);
    return pid;
}

void SwayVirtuale::termina(pid_t pid) {
    ferma(pid);
    std::erase(programmi_, pid);
}

std::optional<std::uint32_t> SwayVirtuale::finestraDi(pid_t pid) {
    std::uint32_t id = 0;
    if (!attendi([&] { return cerca(albero(), pid, id); })) return std::nullopt;
    return id;
}

SwayVirtuale::Cliente SwayVirtuale::foot(const std::string& titolo, const std::vector<std::string>& comando) {
    std::vector<std::string> argomenti = {"foot", "-T", titolo};
    argomenti.insert(argomenti.end(), comando.begin(), comando.end());
    Cliente c{avvia(argomenti)};
    c.finestra = finestraDi(c.pid).value_or(0);
    return c;
}

SwayVirtuale::Cliente SwayVirtuale::zenity(const std::string& testo) {
    Cliente c{avvia({"zenity", "--info", "--text", testo})};
    c.finestra = finestraDi(c.pid).value_or(0);
    return c;
}

SwayVirtuale::Cliente SwayVirtuale::xterm(const std::string& titolo) {
    Cliente c{avvia({"xterm", "-T", titolo})};
    c.finestra = finestraDi(c.pid).value_or(0);
    return c;
}

SwayVirtuale::Cliente SwayVirtuale::wev(const std::string& registro) {
    // wev's own file is nobody's to write in the session's folder.
    Cliente c{avvia({"stdbuf", "-oL", "wev"}, registro)};
    c.finestra = finestraDi(c.pid).value_or(0);
    return c;
}

Valore SwayVirtuale::albero() const {
    return Valore::parse(esegui("swaymsg -s " + citato(ipc_) + " -t get_tree 2>/dev/null"), nullptr, false);
}

bool SwayVirtuale::comando(const std::string& testo) const {
    const auto r =
        Valore::parse(esegui("swaymsg -s " + citato(ipc_) + " -- " + citato(testo) + " 2>/dev/null"), nullptr, false);
    return r.is_array() && !r.empty() && r[0].value("success", false);
}

// wev writes an event's lines indented under its header, for instance
//   [14:     wl_keyboard] key: serial: 9; time: 4; key: 30; state: 1 (pressed)
//                        sym: a            (97), utf8: 'a'
// and a client may bind a keyboard twice: only the first object of each kind is read.
RapportoWev leggiWev(const std::string& registro) {
    RapportoWev r;
    std::ifstream f(registro);
    std::string riga, tastiera, puntatore, modificatori, evento;
    const std::regex testata(R"(^\[\s*(\d+):\s*(wl_keyboard|wl_pointer)\] (\w+))");
    const std::regex simbolo(R"(sym: (\S+)\s+\(\d+\), utf8: '(.*)'$)");
    const std::regex premuti(R"(depressed: [0-9a-f]+:?(.*)$)");
    const std::regex posizione(R"(x, y: ([-0-9.]+), ([-0-9.]+))");
    bool premuto = false, nostro = false;
    while (std::getline(f, riga)) {
        std::smatch m;
        if (std::regex_search(riga, m, testata)) {
            auto& primo = m[2] == "wl_keyboard" ? tastiera : puntatore;
            if (primo.empty()) primo = m[1];
            nostro = m[1] == primo;
            evento = m[3];
            premuto = evento == "key" && riga.find("(pressed)") != std::string::npos;
            if (!nostro) continue;
            if (m[2] == "wl_pointer" && evento == "button") r.pulsanti.push_back(riga.substr(riga.find("button:")));
            if (m[2] == "wl_pointer" && evento.starts_with("axis")) r.assi.push_back(riga.substr(riga.find("axis")));
            if (m[2] == "wl_pointer" && (evento == "motion" || evento == "enter") &&
                std::regex_search(riga, m, posizione))
                r.movimenti.emplace_back(std::stod(m[1]), std::stod(m[2]));
            continue;
        }
        if (!nostro) continue;
        if (evento == "modifiers" && std::regex_search(riga, m, premuti)) {
            modificatori = m[1];
            modificatori.erase(0, modificatori.find_first_not_of(' '));
            modificatori.erase(modificatori.find_last_not_of(' ') + 1);
        } else if (premuto && std::regex_search(riga, m, simbolo)) {
            r.testo += m[2];
            r.tasti.push_back(modificatori.empty() ? std::string(m[1]) : modificatori + "+" + std::string(m[1]));
            premuto = false;
        }
    }
    return r;
}

}  // namespace controllo::prova
