#include "platform/x11/lancio.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/bundle.h"
#include "platform/x11/processi.h"

namespace controllo::x11 {

namespace fs = std::filesystem;

namespace {

bool eseguibile(const std::string& percorso) {
    struct stat info{};
    return ::stat(percorso.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(percorso.c_str(), X_OK) == 0;
}

// execvp may allocate, which a child of a threaded process must not: the path is found first.
std::string nelPercorso(const std::string& nome) {
    if (nome.find('/') != std::string::npos) return nome;
    const char* path = std::getenv("PATH");
    std::istringstream cartelle(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string c; std::getline(cartelle, c, ':');)
        if (!c.empty() && eseguibile(c + "/" + nome)) return c + "/" + nome;
    return nome;
}

[[noreturn]] void figlio(const std::vector<char*>& argv, int segnala) {
    if (::fork() != 0) ::_exit(0);
    ::setsid();
    sigset_t nessuno;
    sigemptyset(&nessuno);
    ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
    struct sigaction predefinita{};
    predefinita.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &predefinita, nullptr);
    const int nulla = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(nulla, fd);
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    ::execv(argv[0], argv.data());
    const int errore = errno;
    [[maybe_unused]] const auto scritti = ::write(segnala, &errore, sizeof errore);
    ::_exit(127);
}

}  // namespace

std::string descrizioneErrore(int errore) {
    switch (errore) {
        case ENOENT: return "Il file non esiste.";
        case EACCES:
        case EPERM: return "Il file non si può eseguire: manca il permesso.";
        case ENOEXEC: return "Il file non è un programma che si possa avviare.";
        default: return "Non riesco ad avviare il programma (errore di sistema " + std::to_string(errore) + ").";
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
        argomenti[0] = nelPercorso(argomenti[0]);
        return {std::move(argomenti), std::nullopt};
    }
    return {{percorso}, std::nullopt};
}

std::optional<std::string> avviaStaccato(const std::vector<std::string>& argomenti) {
    std::vector<char*> argv;
    for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int canale[2];
    if (::pipe2(canale, O_CLOEXEC) != 0) return descrizioneErrore(errno);
    const pid_t intermedio = ::fork();
    if (intermedio < 0) {
        const int errore = errno;
        ::close(canale[0]);
        ::close(canale[1]);
        return descrizioneErrore(errore);
    }
    if (intermedio == 0) figlio(argv, canale[1]);
    ::close(canale[1]);
    int stato = 0;
    while (::waitpid(intermedio, &stato, 0) < 0 && errno == EINTR) {}
    int errore = 0;
    ssize_t letti;
    while ((letti = ::read(canale[0], &errore, sizeof errore)) < 0 && errno == EINTR) {}
    ::close(canale[0]);
    if (letti == sizeof errore) return descrizioneErrore(errore);
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) return descrizioneErrore(ECHILD);
    return std::nullopt;
}

}  // namespace controllo::x11
