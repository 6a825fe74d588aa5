#include "platform/sistema.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace controllo {

namespace {

constexpr int segnaliDiFine[] = {SIGTERM, SIGINT, SIGHUP};

// The only state a signal handler can reach; written by the handler, read by everyone.
volatile std::sig_atomic_t chiesta = 0;
std::atomic<int> svegliaLettura{-1};
std::atomic<int> svegliaScrittura{-1};

extern "C" void annotaFine(int) {
    chiesta = 1;
    const int fd = svegliaScrittura.load();
    const char uno = 1;
    if (fd >= 0) [[maybe_unused]]
        const auto scritti = ::write(fd, &uno, 1);
}

sigset_t insiemeDiFine() {
    sigset_t insieme;
    sigemptyset(&insieme);
    for (const int s : segnaliDiFine) sigaddset(&insieme, s);
    return insieme;
}

}  // namespace

void installaSegnaliDiFine() {
    int fd[2];
    if (::pipe2(fd, O_CLOEXEC | O_NONBLOCK) != 0) return;
    svegliaLettura = fd[0];
    svegliaScrittura = fd[1];
    struct sigaction azione {};
    azione.sa_handler = annotaFine;
    sigemptyset(&azione.sa_mask);
    // No SA_RESTART: a read of the next request line must come back when a signal comes.
    azione.sa_flags = 0;
    for (const int s : segnaliDiFine) ::sigaction(s, &azione, nullptr);
}

bool fineChiesta() { return chiesta != 0; }

int descrittoreFine() { return svegliaLettura.load(); }

std::thread filoSenzaSegnali(std::function<void()> corpo) {
    const sigset_t bloccati = insiemeDiFine();
    sigset_t prima;
    ::pthread_sigmask(SIG_BLOCK, &bloccati, &prima);
    std::thread filo(std::move(corpo));
    ::pthread_sigmask(SIG_SETMASK, &prima, nullptr);
    return filo;
}

// A text pauses 1.5 ms after every character: the kernel's default timer slack of 50 µs would
// lengthen each pause by a thirtieth, a second more for a long text.
PiattaformaDiSistema::PiattaformaDiSistema() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

double PiattaformaDiSistema::adesso() {
    const auto ora = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(ora).count() - inizio2001;
}

// Waking from a timed wait takes the kernel 50 to 100 µs more than asked, even with no timer
// slack, and more on a busy machine: a text's 1.5 ms pauses would grow by 5 % or more. The last
// 100 µs of a pause are waited out on the clock instead.
void PiattaformaDiSistema::dormi(std::int64_t microsecondi) {
    using namespace std::chrono;
    constexpr std::int64_t risveglio = 100;
    const auto fine = steady_clock::now() + microseconds(microsecondi);
    while (!fineChiesta()) {
        const auto resto = duration_cast<microseconds>(fine - steady_clock::now()).count() - risveglio;
        if (resto <= 0) {
            while (steady_clock::now() < fine && !fineChiesta()) {
            }
            return;
        }
        pollfd attesa{descrittoreFine(), POLLIN, 0};
        const timespec tempo{static_cast<time_t>(resto / 1000000), static_cast<long>(resto % 1000000) * 1000};
        ::ppoll(attesa.fd >= 0 ? &attesa : nullptr, attesa.fd >= 0 ? 1 : 0, &tempo, nullptr);
    }
}

bool PiattaformaDiSistema::daTerminare() { return fineChiesta(); }

}  // namespace controllo
