#include "platform/wayland/attivita.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"
#include "platform/sistema.h"

namespace controllo::wayland {

using Orologio = std::chrono::steady_clock;

// One idle timeout: the seat is idle once that long passed without input, until the next.
struct AttivitaW::Soglia {
    std::chrono::milliseconds durata;
    std::mutex* blocco = nullptr;
    std::optional<Orologio::time_point> inattivoDa;  // when the idle event came
    bool ripresa = false;                            // input came since the timeout was made
    org_kde_kwin_idle_timeout* kde = nullptr;
    ext_idle_notification_v1* ext = nullptr;

    void inattivo() {
        const std::lock_guard b(*blocco);
        inattivoDa = Orologio::now();
    }
    void ripreso() {
        const std::lock_guard b(*blocco);
        inattivoDa.reset();
        ripresa = true;
    }
};

namespace {

// The shortest gives the time of the last input to within itself; the others are the
// guard's own thresholds, so that its decisions never rest on the shortest alone.
constexpr std::chrono::milliseconds durate[] = {std::chrono::milliseconds(100), std::chrono::milliseconds(400),
                                                std::chrono::milliseconds(650)};

// How late an idle event may come, the compositor's loop and this thread being busy, and still
// be taken for no input since the timeout was made.
constexpr auto margineInizio = std::chrono::milliseconds(150);

constexpr char fine = 'f';
constexpr char sincronia = 's';
// An answer without its round trip would be a guess (the seat busy, since nothing says it went
// idle): it waits as long as any other round trip of the backend, and not at all once the
// thread's connection is gone.
constexpr auto attesaSincronia = std::chrono::seconds(3);

void kdeInattivo(void* d, org_kde_kwin_idle_timeout*) { static_cast<AttivitaW::Soglia*>(d)->inattivo(); }
void kdeRipreso(void* d, org_kde_kwin_idle_timeout*) { static_cast<AttivitaW::Soglia*>(d)->ripreso(); }
const org_kde_kwin_idle_timeout_listener ascoltoKde = {kdeInattivo, kdeRipreso};
void extInattivo(void* d, ext_idle_notification_v1*) { static_cast<AttivitaW::Soglia*>(d)->inattivo(); }
void extRipreso(void* d, ext_idle_notification_v1*) { static_cast<AttivitaW::Soglia*>(d)->ripreso(); }
const ext_idle_notification_v1_listener ascoltoExt = {extInattivo, extRipreso};

}  // namespace

std::unique_ptr<AttivitaW> AttivitaW::avvia(const std::string& display) {
    auto c = Connessione::apri(display);
    if (!c || !c->g.seat || (!c->g.inattivita && !c->g.inattivitaKde)) return nullptr;
    std::unique_ptr<AttivitaW> a(new AttivitaW());
    a->c_ = std::move(c);
    auto& g = a->c_->g;
    for (std::size_t i = 0; i < a->soglie_.size(); ++i) {
        auto s = std::make_unique<Soglia>();
        s->durata = durate[i];
        s->blocco = &a->blocco_;
        const auto ms = static_cast<std::uint32_t>(durate[i].count());
        if (g.inattivita) {
            s->ext = ext_idle_notifier_v1_get_idle_notification(g.inattivita, ms, g.seat);
            ext_idle_notification_v1_add_listener(s->ext, &ascoltoExt, s.get());
        } else {
            s->kde = org_kde_kwin_idle_get_idle_timeout(g.inattivitaKde, g.seat, ms);
            org_kde_kwin_idle_timeout_add_listener(s->kde, &ascoltoKde, s.get());
        }
        a->soglie_[i] = std::move(s);
    }
    try {
        if (!a->c_->sincronizza()) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    a->inizio_ = Orologio::now();
    if (::pipe2(a->sveglia_, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    a->filo_ = filoSenzaSegnali([p = a.get()] { p->ciclo(); });
    return a;
}

AttivitaW::~AttivitaW() {
    if (filo_.joinable()) {
        [[maybe_unused]] const auto scritti = ::write(sveglia_[1], &fine, 1);
        filo_.join();
    }
    for (int fd : sveglia_)
        if (fd >= 0) ::close(fd);
    for (auto& s : soglie_) {
        if (!s) continue;
        if (s->kde) org_kde_kwin_idle_timeout_release(s->kde);
        if (s->ext) ext_idle_notification_v1_destroy(s->ext);
    }
}

namespace {

void giroFatto(void* dati, wl_callback* c, std::uint32_t) {
    static_cast<AttivitaW*>(dati)->sincronizzata();
    wl_callback_destroy(c);
}
const wl_callback_listener ascoltoGiro = {giroFatto};

}  // namespace

void AttivitaW::sincronizzata() {
    if (inViaggio_.empty()) return;
    {
        const std::lock_guard b(blocco_);
        risposte_ = inViaggio_.front();
        if (!primoGiro_) primoGiro_ = Orologio::now();
    }
    inViaggio_.pop_front();
    giro_.notify_all();
}

// Besides the timeouts' events, the thread answers a request loop's question with a round trip
// of its own connection, so that the answer takes in every event the compositor sent before.
void AttivitaW::ciclo() {
    giraFinoAllaFine();
    {
        const std::lock_guard b(blocco_);
        finito_ = true;
    }
    giro_.notify_all();
}

void AttivitaW::giraFinoAllaFine() {
    wl_display* d = c_->d;
    while (true) {
        while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
        wl_display_flush(d);
        pollfd attese[2] = {{wl_display_get_fd(d), POLLIN, 0}, {sveglia_[0], POLLIN, 0}};
        ::poll(attese, 2, -1);
        bool chiesta = false;
        if (attese[1].revents) {
            char comandi[64];
            const ssize_t n = ::read(sveglia_[0], comandi, sizeof comandi);
            for (ssize_t i = 0; i < n; ++i) {
                if (comandi[i] == fine) {
                    wl_display_cancel_read(d);
                    return;
                }
                chiesta = chiesta || comandi[i] == sincronia;
            }
        }
        if (attese[0].revents & POLLIN) {
            if (wl_display_read_events(d) < 0) return;
        } else {
            wl_display_cancel_read(d);
            if (attese[0].revents & (POLLERR | POLLHUP)) return;
        }
        if (chiesta) {
            std::uint64_t fino = 0;
            {
                const std::lock_guard b(blocco_);
                fino = chieste_;
            }
            inViaggio_.push_back(fino);
            wl_callback_add_listener(wl_display_sync(d), &ascoltoGiro, this);
        }
        if (wl_display_dispatch_pending(d) < 0) return;
    }
}

// A timeout starts counting when it is made: until the shortest could have fired, nothing is
// known, so the first question waits for it.
double AttivitaW::secondi() {
    std::this_thread::sleep_until(inizio_ + soglie_.front()->durata + std::chrono::milliseconds(30));
    std::unique_lock b(blocco_);
    const auto mia = ++chieste_;
    [[maybe_unused]] const auto scritti = ::write(sveglia_[1], &sincronia, 1);
    giro_.wait_for(b, attesaSincronia, [&] { return risposte_ >= mia || finito_; });
    const auto ora = Orologio::now();
    for (const auto& s : soglie_) {
        if (!s->inattivoDa) continue;
        // Idle since the timeout was made: what came before the helper started is not known,
        // and counts as long ago, as no event at all does. The compositor sends an expired
        // timeout's event before answering any request that came after it was due, however late
        // it runs: one that came before the first round trip's answer needs no margin.
        const bool primaDelGiro = primoGiro_ && *s->inattivoDa <= *primoGiro_;
        if (!s->ripresa && (primaDelGiro || *s->inattivoDa - s->durata <= inizio_ + margineInizio)) return 1e9;
        return std::chrono::duration<double>(ora - *s->inattivoDa + s->durata).count();
    }
    return 0;
}

}  // namespace controllo::wayland
