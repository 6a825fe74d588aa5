#pragma once

// One connection to the Wayland compositor: the globals the backend binds, and waits with a
// deadline instead of libwayland's unbounded round trips.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wayland-client.h>

struct zwlr_screencopy_manager_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct org_kde_kwin_idle;
struct ext_idle_notifier_v1;

namespace controllo::wayland {

struct UscitaWl {
    wl_output* output = nullptr;
    std::uint32_t nome = 0;  // the global's name
    std::string connettore;  // wl_output v4's name, as the compositor's IPC calls the output
    std::int32_t scala = 1;
};

struct Globali {
    wl_seat* seat = nullptr;
    wl_shm* shm = nullptr;
    std::vector<std::unique_ptr<UscitaWl>> uscite;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    std::uint32_t versioneScreencopy = 0;
    zwp_virtual_keyboard_manager_v1* tastiere = nullptr;
    zwlr_virtual_pointer_manager_v1* puntatori = nullptr;
    org_kde_kwin_idle* inattivitaKde = nullptr;
    ext_idle_notifier_v1* inattivita = nullptr;
    std::uint32_t capacitaSeat = 0;
};

class Connessione {
public:
    // Null when no compositor answers on that display (WAYLAND_DISPLAY when empty).
    static std::unique_ptr<Connessione> apri(const std::string& display = {});
    ~Connessione();
    Connessione(const Connessione&) = delete;
    Connessione& operator=(const Connessione&) = delete;

    wl_display* d = nullptr;
    Globali g;

    // Dispatches events until `fatto` holds. Throws `CompositoreMuto` past the deadline (3 s,
    // 100 ms while the compositor has already been silent once); false when the connection broke.
    bool attendi(const std::function<bool()>& fatto);
    // A round trip: every event the compositor sent before it has been dispatched.
    bool sincronizza();
    // The same round trip, sent now and finished by `assesta`, so that the compositor handles
    // what was sent while the caller does something else.
    void sincronizzaPoi();
    // Finishes the round trip `sincronizzaPoi` sent, if any; throws as `attendi` does.
    bool assesta();
    // Dispatches whatever has arrived, without waiting.
    void raccogli();
    bool morta() const;

private:
    Connessione() = default;
    wl_registry* registro_ = nullptr;
    bool muto_ = false;
    wl_callback* sospeso_ = nullptr;
    bool sospesoFinito_ = false;
};

// Milliseconds of a monotonic clock, for the timestamps of synthetic input.
std::uint32_t tempoMs();

}  // namespace controllo::wayland
