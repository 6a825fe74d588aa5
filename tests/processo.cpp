#include "processo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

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

[[noreturn]] void figlio(const std::vector<std::string>& argomenti, int in, int out, int err) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::unsetenv("DISPLAY");
    std::vector<char*> argv;
    std::string eseguibile = CONTROLLO_ESEGUIBILE;
    argv.push_back(eseguibile.data());
    for (const auto& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(eseguibile.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

EsitoProcesso eseguiHelper(const std::vector<std::string>& argomenti, const std::string& ingresso,
                           std::size_t chiudiUscitaDopo) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return {};
    ::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = ::fork();
    if (pid == 0) figlio(argomenti, in[0], out[1], err[1]);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    std::thread scrittore(scriviTutto, in[1], ingresso);
    EsitoProcesso esito;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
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

}  // namespace controllo::prova
