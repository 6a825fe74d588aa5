#include "platform/linux/lancio.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string_view>

#include "base/bundle.h"
#include "platform/linux/processi.h"

namespace controllo::linuxcomune {

namespace fs = std::filesystem;

namespace {

bool eseguibile(const std::string& percorso) {
    struct stat info {};
    return ::stat(percorso.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(percorso.c_str(), X_OK) == 0;
}

// execvp may allocate, which a child of a threaded process must not: the path is found
// first. Only through PATH: a relative path, or a PATH entry that is not absolute (an
// empty one means the current directory), would run whatever file of that name lies in
// the helper's working directory.
std::optional<std::string> nelPercorso(const std::string& nome) {
    if (nome.starts_with('/')) return nome;
    if (nome.empty() || nome.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::istringstream cartelle(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string c; std::getline(cartelle, c, ':');)
        if (c.starts_with('/') && eseguibile(c + "/" + nome)) return c + "/" + nome;
    return std::nullopt;
}

// What a desktop launcher hands a program: the display, the session and the person's
// locale, none of the variables the helper's parent set for itself (its keys, tokens).
bool dellaSessione(std::string_view voce) {
    static constexpr std::string_view nomi[] = {"DISPLAY",
                                                "XAUTHORITY",
                                                "WAYLAND_DISPLAY",
                                                "DBUS_SESSION_BUS_ADDRESS",
                                                "HOME",
                                                "USER",
                                                "LOGNAME",
                                                "SHELL",
                                                "PATH",
                                                "LANG",
                                                "LANGUAGE",
                                                "TZ",
                                                "DESKTOP_SESSION",
                                                "SESSION_MANAGER",
                                                "XMODIFIERS",
                                                "GTK_IM_MODULE",
                                                "QT_IM_MODULE",
                                                "XCURSOR_THEME",
                                                "XCURSOR_SIZE"};
    static constexpr std::string_view prefissi[] = {"XDG_", "LC_"};
    const auto uguale = voce.find('=');
    if (uguale == std::string_view::npos) return false;
    const std::string_view nome = voce.substr(0, uguale);
    return std::find(std::begin(nomi), std::end(nomi), nome) != std::end(nomi) ||
           std::any_of(std::begin(prefissi), std::end(prefissi),
                       [&](std::string_view p) { return nome.starts_with(p); });
}

// Pointers into the process's own environment, taken before the fork.
std::vector<char*> ambienteSessione() {
    std::vector<char*> ambiente;
    for (char** voce = environ; *voce; ++voce)
        if (dellaSessione(*voce)) ambiente.push_back(*voce);
    ambiente.push_back(nullptr);
    return ambiente;
}

[[noreturn]] void figlio(const std::vector<char*>& argv, const std::vector<char*>& ambiente, int segnala) {
    if (::fork() != 0) ::_exit(0);
    ::setsid();
    sigset_t nessuno;
    sigemptyset(&nessuno);
    ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
    struct sigaction predefinita {};
    predefinita.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &predefinita, nullptr);
    const int nulla = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(nulla, fd);
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    ::execve(argv[0], argv.data(), ambiente.data());
    const int errore = errno;
    [[maybe_unused]] const auto scritti = ::write(segnala, &errore, sizeof errore);
    ::_exit(127);
}

}  // namespace

std::string descrizioneErrore(int errore) {
    switch (errore) {
        case ENOENT:
            return "Il file non esiste.";
        case EACCES:
        case EPERM:
            return "Il file non si può eseguire: manca il permesso.";
        case ENOEXEC:
            return "Il file non è un programma che si possa avviare.";
        default:
            return "Non riesco ad avviare il programma (errore di sistema " + std::to_string(errore) + ").";
    }
}

ComandoAvvio comandoPer(const std::string& percorso) {
    std::error_code e;
    if (!fs::exists(percorso, e)) return {{}, "Il file non esiste."};
    if (fs::path(percorso).extension() == ".app" && fs::is_directory(percorso, e)) {
        const auto bundle = apriBundle(percorso);
        if (!bundle || !bundle->eseguibile) return {{}, "Il pacchetto non indica il programma da avviare."};
        return {{percorso + "/Contents/MacOS/" + *bundle->eseguibile}, std::nullopt};
    }
    if (fs::is_directory(percorso, e)) return {{}, "Il percorso è una cartella, non un programma."};
    if (fs::path(percorso).extension() == ".desktop") {
        auto argomenti = argomentiExec(leggiVoceDesktop(percorso)["Exec"]);
        if (argomenti.empty()) return {{}, "La voce del programma non dice come avviarlo."};
        auto programma = nelPercorso(argomenti[0]);
        if (!programma) return {{}, descrizioneErrore(ENOENT)};
        argomenti[0] = std::move(*programma);
        return {std::move(argomenti), std::nullopt};
    }
    return {{percorso}, std::nullopt};
}

std::optional<std::string> avviaStaccato(const std::vector<std::string>& argomenti) {
    std::vector<char*> argv;
    for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<char*> ambiente = ambienteSessione();
    int canale[2];
    if (::pipe2(canale, O_CLOEXEC) != 0) return descrizioneErrore(errno);
    const pid_t intermedio = ::fork();
    if (intermedio < 0) {
        const int errore = errno;
        ::close(canale[0]);
        ::close(canale[1]);
        return descrizioneErrore(errore);
    }
    if (intermedio == 0) figlio(argv, ambiente, canale[1]);
    ::close(canale[1]);
    int stato = 0;
    while (::waitpid(intermedio, &stato, 0) < 0 && errno == EINTR) {
    }
    int errore = 0;
    ssize_t letti;
    while ((letti = ::read(canale[0], &errore, sizeof errore)) < 0 && errno == EINTR) {
    }
    ::close(canale[0]);
    if (letti == sizeof errore) return descrizioneErrore(errore);
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) return descrizioneErrore(ECHILD);
    return std::nullopt;
}

std::string programmaDi(const std::vector<std::string>& argomenti) {
    if (argomenti.empty()) return {};
    std::error_code e;
    const auto reale = fs::canonical(argomenti[0], e);
    const std::string eseguibile = e ? argomenti[0] : reale.string();
    const auto cartella = fs::current_path(e);
    return scriptDi(eseguibile, argomenti, e ? fs::path("/") : cartella).value_or(eseguibile);
}

void apriOPortaAvanti(const std::string& percorso, const std::function<std::vector<Applicazione>()>& programmi,
                      const std::function<void(std::int32_t)>& attiva, const CompletamentoApertura& fatto) {
    const auto comando = comandoPer(percorso);
    if (comando.errore) return fatto(comando.errore);
    const auto programma = programmaDi(comando.argomenti);
    for (const auto& a : programmi())
        if (a.politica == politicaRegolare && a.eseguibile == programma) {
            attiva(a.pid);
            return fatto(std::nullopt);
        }
    fatto(avviaStaccato(comando.argomenti));
}

std::optional<ProgrammaAvviato> programmaAvviatoDa(const std::string& percorso) {
    if (fs::path(percorso).extension() != ".desktop") return std::nullopt;
    const auto comando = comandoPer(percorso);
    if (comando.errore) return std::nullopt;
    return ProgrammaAvviato{programmaDi(comando.argomenti), nomeDellaVoce(leggiVoceDesktop(percorso))};
}

}  // namespace controllo::linuxcomune
