#include "processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace controllo::prova {

namespace {

void scriviTutto(int fd, const std::string& dati) {
    std::size_t scritti = 0;
    while (scritti < dati.size()) {
        const ssize_t n = ::write(fd, dati.data() + scritti, dati.size() - scritti);
        if (n <= 0) break;
        scritti += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::vector<std::string> ambienteCon(const std::string& display) {
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) ambiente.emplace_back(*e);
    if (!display.empty()) ambiente.push_back("DISPLAY=" + display);
    return ambiente;
}

void scriviAPezzi(int fd, const std::string& dati, std::size_t pezzo, std::chrono::microseconds pausa) {
    for (std::size_t scritti = 0; scritti < dati.size();) {
        const ssize_t n = ::write(fd, dati.data() + scritti, std::min(pezzo, dati.size() - scritti));
        if (n <= 0) break;
        scritti += static_cast<std::size_t>(n);
        std::this_thread::sleep_for(pausa);
    }
    ::close(fd);
}

std::string leggiTutto(int fd) {
    std::string letto;
    char blocco[65536];
    for (ssize_t n; (n = ::read(fd, blocco, sizeof blocco)) > 0;) letto.append(blocco, static_cast<std::size_t>(n));
    ::close(fd);
    return letto;
}

EsitoProcesso attendiFine(pid_t pid, EsitoProcesso esito) {
    int stato = 0;
    ::waitpid(pid, &stato, 0);
    esito.segnale = WIFSIGNALED(stato);
    esito.stato = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
    return esito;
}

}  // namespace

pid_t avviaProcesso(const std::vector<std::string>& argomenti, const std::string& display,
                    const std::map<int, int>& descrittori) {
    std::vector<std::string> ambiente = ambienteCon(display);
    std::vector<char*> env, argv;
    for (auto& a : ambiente) env.push_back(a.data());
    env.push_back(nullptr);
    for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    for (const auto& [figlio, genitore] : descrittori) {
        if (genitore < 0)
            posix_spawn_file_actions_addopen(&azioni, figlio, "/dev/null", O_RDWR, 0);
        else
            posix_spawn_file_actions_adddup2(&azioni, genitore, figlio);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&azioni);
    return pid;
}

namespace {

// The built helper without DISPLAY, its three standard streams on pipes whose ends the
// test keeps; `prepara` may set flags on the helper's ends first.
struct Tubi {
    pid_t pid = -1;
    int ingresso = -1, uscita = -1, errori = -1;
};

Tubi avviaConTubi(const std::vector<std::string>& argomenti, void (*prepara)(int in, int out) = nullptr) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
    if (prepara) prepara(in[0], out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> tutti = {CONTROLLO_ESEGUIBILE};
    tutti.insert(tutti.end(), argomenti.begin(), argomenti.end());
    const pid_t pid = avviaProcesso(tutti, "", {{0, in[0]}, {1, out[1]}, {2, err[1]}});
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    return Tubi{pid, in[1], out[0], err[0]};
}

}  // namespace

EsitoProcesso eseguiHelper(const std::vector<std::string>& argomenti, const std::string& ingresso,
                           std::size_t chiudiUscitaDopo) {
    const Tubi t = avviaConTubi(argomenti);
    if (t.ingresso < 0) return {};
    const pid_t pid = t.pid;
    std::thread scrittore(scriviTutto, t.ingresso, ingresso);
    EsitoProcesso esito;
    pollfd fds[2] = {{t.uscita, POLLIN, 0}, {t.errori, POLLIN, 0}};
    int aperti = 2;
    char blocco[65536];
    while (aperti > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, blocco, sizeof blocco);
            if (n > 0) (i == 0 ? esito.uscita : esito.errori).append(blocco, static_cast<std::size_t>(n));
            const bool chiudi = n <= 0 || (i == 0 && chiudiUscitaDopo > 0 && esito.uscita.size() >= chiudiUscitaDopo);
            if (chiudi) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --aperti;
            }
        }
    }
    scrittore.join();
    int stato = 0;
    ::waitpid(pid, &stato, 0);
    esito.segnale = WIFSIGNALED(stato);
    esito.stato = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
    return esito;
}

// Setting O_NONBLOCK on the helper's ends leaves the test's own ends blocking: each end of
// a pipe is an open file of its own.
EsitoProcesso eseguiHelperNonBloccante(const std::vector<std::string>& argomenti, const std::string& ingresso,
                                       std::size_t pezzoIngresso, std::size_t pezzoUscita,
                                       std::chrono::microseconds pausa) {
    const Tubi t = avviaConTubi(argomenti, [](int in, int out) {
        ::fcntl(in, F_SETFL, O_NONBLOCK);
        ::fcntl(out, F_SETFL, O_NONBLOCK);
    });
    if (t.ingresso < 0) return {};
    std::thread scrittore(scriviAPezzi, t.ingresso, ingresso, pezzoIngresso, pausa);
    EsitoProcesso esito;
    std::thread errori([&] { esito.errori = leggiTutto(t.errori); });
    std::vector<char> blocco(pezzoUscita);
    for (ssize_t n; (n = ::read(t.uscita, blocco.data(), blocco.size())) > 0;) {
        esito.uscita.append(blocco.data(), static_cast<std::size_t>(n));
        std::this_thread::sleep_for(pausa);
    }
    ::close(t.uscita);
    scrittore.join();
    errori.join();
    return attendiFine(t.pid, std::move(esito));
}

}  // namespace controllo::prova
