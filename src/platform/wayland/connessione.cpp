#include "platform/wayland/connessione.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"
#include "platform/wayland/ipc.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace controllo::wayland {

namespace {

using Orologio = std::chrono::steady_clock;
constexpr auto scadenza = std::chrono::seconds(3);
constexpr auto scadenzaMuto = std::chrono::milliseconds(100);

void nomeUscita(void* dati, wl_output*, const char* nome) { static_cast<UscitaWl*>(dati)->connettore = nome; }
void scalaUscita(void* dati, wl_output*, std::int32_t scala) { static_cast<UscitaWl*>(dati)->scala = scala; }
void geometriaUscita(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     const char*, const char*, std::int32_t) {}
void modoUscita(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void fattoUscita(void*, wl_output*) {}
void descrizioneUscita(void*, wl_output*, const char*) {}
const wl_output_listener ascoltoUscita = {geometriaUscita, modoUscita, fattoUscita,
                                          scalaUscita,     nomeUscita, descrizioneUscita};

void capacita(void* dati, wl_seat*, std::uint32_t c) { static_cast<Globali*>(dati)->capacitaSeat = c; }
void nomeSeat(void*, wl_seat*, const char*) {}
const wl_seat_listener ascoltoSeat = {capacita, nomeSeat};

template <typename T>
T* lega(wl_registry* r, std::uint32_t nome, const wl_interface* interfaccia, std::uint32_t offerta,
        std::uint32_t massima) {
    return static_cast<T*>(wl_registry_bind(r, nome, interfaccia, std::min(offerta, massima)));
}

void globale(void* dati, wl_registry* r, std::uint32_t nome, const char* interfaccia, std::uint32_t versione) {
    auto& g = *static_cast<Globali*>(dati);
    const std::string i = interfaccia;
    if (i == wl_seat_interface.name && !g.seat) {
        g.seat = lega<wl_seat>(r, nome, &wl_seat_interface, versione, 5);
        wl_seat_add_listener(g.seat, &ascoltoSeat, &g);
    } else if (i == wl_shm_interface.name) {
        g.shm = lega<wl_shm>(r, nome, &wl_shm_interface, versione, 1);
    } else if (i == wl_output_interface.name) {
        auto u = std::make_unique<UscitaWl>();
        u->nome = nome;
        u->output = lega<wl_output>(r, nome, &wl_output_interface, versione, 4);
        wl_output_add_listener(u->output, &ascoltoUscita, u.get());
        g.uscite.push_back(std::move(u));
    } else if (i == zwlr_screencopy_manager_v1_interface.name) {
        g.versioneScreencopy = std::min(versione, 3u);
        g.screencopy = lega<zwlr_screencopy_manager_v1>(r, nome, &zwlr_screencopy_manager_v1_interface, versione, 3);
    } else if (i == zwp_virtual_keyboard_manager_v1_interface.name) {
        g.tastiere =
            lega<zwp_virtual_keyboard_manager_v1>(r, nome, &zwp_virtual_keyboard_manager_v1_interface, versione, 1);
    } else if (i == zwlr_virtual_pointer_manager_v1_interface.name) {
        g.puntatori =
            lega<zwlr_virtual_pointer_manager_v1>(r, nome, &zwlr_virtual_pointer_manager_v1_interface, versione, 2);
    } else if (i == org_kde_kwin_idle_interface.name) {
        g.inattivitaKde = lega<org_kde_kwin_idle>(r, nome, &org_kde_kwin_idle_interface, versione, 1);
    } else if (i == ext_idle_notifier_v1_interface.name) {
        g.inattivita = lega<ext_idle_notifier_v1>(r, nome, &ext_idle_notifier_v1_interface, versione, 1);
    }
}

void globaleRimosso(void* dati, wl_registry*, std::uint32_t nome) {
    auto& uscite = static_cast<Globali*>(dati)->uscite;
    std::erase_if(uscite, [&](const auto& u) {
        if (u->nome != nome) return false;
        wl_output_destroy(u->output);
        return true;
    });
}

const wl_registry_listener ascoltoRegistro = {globale, globaleRimosso};

}  // namespace

std::uint32_t tempoMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

std::unique_ptr<Connessione> Connessione::apri(const std::string& display) {
    wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (!d) return nullptr;
    std::unique_ptr<Connessione> c(new Connessione());
    c->d = d;
    c->registro_ = wl_display_get_registry(d);
    wl_registry_add_listener(c->registro_, &ascoltoRegistro, &c->g);
    try {
        // The globals, then what each bound global says of itself.
        if (!c->sincronizza() || !c->sincronizza()) return nullptr;
    } catch (const CompositoreMuto&) {
        return nullptr;
    }
    return c;
}

// Disconnecting frees none of the connection's proxies: each bound global is freed here, with
// no request, since the compositor forgets the connection's objects when it goes.
Connessione::~Connessione() {
    const auto libera = [](void* proxy) {
        if (proxy) wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    };
    for (const auto& u : g.uscite) libera(u->output);
    for (void* p : std::initializer_list<void*>{g.seat, g.shm, g.screencopy, g.tastiere, g.puntatori, g.inattivitaKde,
                                                g.inattivita, sospeso_, registro_})
        libera(p);
    if (d) wl_display_disconnect(d);
}

bool Connessione::morta() const { return wl_display_get_error(d) != 0; }

void Connessione::raccogli() {
    if (morta()) return;
    while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
    wl_display_flush(d);
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0)
        wl_display_read_events(d);
    else
        wl_display_cancel_read(d);
    wl_display_dispatch_pending(d);
}

bool Connessione::attendi(const std::function<bool()>& fatto) {
    const auto limite = Orologio::now() + (muto_ ? scadenzaMuto : scadenza);
    while (true) {
        if (morta()) return false;
        wl_display_dispatch_pending(d);
        if (fatto()) {
            muto_ = false;
            return true;
        }
        while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
        if (fatto()) {
            wl_display_cancel_read(d);
            muto_ = false;
            return true;
        }
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            return false;
        }
        const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Orologio::now()).count();
        if (resto <= 0) {
            wl_display_cancel_read(d);
            muto_ = true;
            throw CompositoreMuto("Il compositore Wayland non ha risposto entro 3 secondi.");
        }
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        const int pronti = ::poll(&p, 1, static_cast<int>(resto));
        if (pronti > 0) {
            if (wl_display_read_events(d) < 0) return false;
        } else {
            wl_display_cancel_read(d);
        }
    }
}

namespace {
void richiamo(void* dati, wl_callback*, std::uint32_t) { *static_cast<bool*>(dati) = true; }
const wl_callback_listener ascoltoRichiamo = {richiamo};
}  // namespace

bool Connessione::sincronizza() {
    bool fatto = false;
    wl_callback* c = wl_display_sync(d);
    wl_callback_add_listener(c, &ascoltoRichiamo, &fatto);
    bool riuscito = false;
    try {
        riuscito = attendi([&] { return fatto; });
    } catch (...) {
        wl_callback_destroy(c);
        throw;
    }
    wl_callback_destroy(c);
    return riuscito;
}

void Connessione::sincronizzaPoi() {
    assesta();
    sospesoFinito_ = false;
    sospeso_ = wl_display_sync(d);
    wl_callback_add_listener(sospeso_, &ascoltoRichiamo, &sospesoFinito_);
    wl_display_flush(d);
}

bool Connessione::assesta() {
    if (!sospeso_) return true;
    // The round trip is over for the caller whatever its outcome: a compositor that stayed silent
    // is not waited for again at the next call.
    struct Fine {
        wl_callback*& c;
        ~Fine() {
            wl_callback_destroy(c);
            c = nullptr;
        }
    } fine{sospeso_};
    return attendi([&] { return sospesoFinito_; });
}

}  // namespace controllo::wayland
