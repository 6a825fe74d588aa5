#pragma once

// The person's activity as the compositor's idle protocol tells it: a connection and a thread
// of their own, with idle timeouts at the activity guard's thresholds.

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/wayland/connessione.h"

namespace controllo::wayland {

class AttivitaW {
public:
    // Null when the compositor offers neither org_kde_kwin_idle nor ext-idle-notify-v1.
    static std::unique_ptr<AttivitaW> avvia(const std::string& display);
    ~AttivitaW();
    AttivitaW(const AttivitaW&) = delete;
    AttivitaW& operator=(const AttivitaW&) = delete;

    // Seconds since the seat's last input, whatever its kind and whoever made it (the
    // compositor counts the helper's own virtual devices too): exact to the shortest timeout
    // while the seat is idle, 0 while it is not.
    double secondi();

    struct Soglia;
    // The thread's oldest round trip came back.
    void sincronizzata();

private:
    AttivitaW() = default;
    void ciclo();
    void giraFinoAllaFine();

    std::unique_ptr<Connessione> c_;
    std::array<std::unique_ptr<Soglia>, 3> soglie_;
    std::mutex blocco_;
    std::condition_variable giro_;
    // Questions are numbered: a round trip answers those asked before the thread sent it, and
    // one that came back too late for its own question answers no later one.
    std::uint64_t chieste_ = 0;
    std::uint64_t risposte_ = 0;
    bool finito_ = false;                  // the thread ended: no round trip will come back
    std::deque<std::uint64_t> inViaggio_;  // the thread's alone: the last question each round trip covers
    // When the first round trip came back: it left after the shortest timeout was due.
    std::optional<std::chrono::steady_clock::time_point> primoGiro_;
    std::chrono::steady_clock::time_point inizio_;
    int sveglia_[2] = {-1, -1};
    std::thread filo_;
};

}  // namespace controllo::wayland
