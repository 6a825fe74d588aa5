#pragma once

// The person's activity as the compositor's idle protocol tells it: a connection and a thread
// of their own, with idle timeouts at the activity guard's thresholds.

#include <array>
#include <chrono>
#include <condition_variable>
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
    // The thread's round trip asked by `secondi` came back.
    void sincronizzata();

private:
    AttivitaW() = default;
    void ciclo();

    std::unique_ptr<Connessione> c_;
    std::array<std::unique_ptr<Soglia>, 3> soglie_;
    std::mutex blocco_;
    std::condition_variable giro_;
    std::uint64_t giri_ = 0;
    std::chrono::steady_clock::time_point inizio_;
    int sveglia_[2] = {-1, -1};
    std::thread filo_;
};

}  // namespace controllo::wayland
