#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/piattaforma.h"
#include "platform/x11/connessione.h"

namespace controllo::x11 {

using Orologio = std::chrono::steady_clock;

// A raw input event as XInput2 reports it: its XI type and detail (key or button).
struct Grezzo {
    int tipo = 0;
    std::uint32_t dettaglio = 0;
};

// The raw input the watcher hears: keys, buttons and motion of every master device.
std::uint32_t mascheraGrezzi();

// Whether a raw event is input that counts: keys, motion, the left and right buttons, and the
// wheel's presses (not the middle button, nor the wheel's releases).
bool contaGrezzo(const Grezzo& evento);

// The raw events this process posted, announced as they are posted, so that the echo of each is
// told from someone else's input. The server echoes them in the order they were posted, so an
// echo also forgets the announcements before it that never came back (a motion to where the
// pointer already is). No announcement is forgotten for its age alone while events are read:
// a helper stopped for a while (a loaded machine, a debugger) reads its own echoes late.
class Annunci {
public:
    void annuncia(Grezzo evento);
    // True when the event is the echo of an announced one, which is then forgotten.
    bool togli(const Grezzo& evento);
    // What is announced from now on; taken before a round trip on the connection the echoes
    // come on, and given to `dimentica` once its answer and every event before it are read.
    std::uint64_t segno() const { return prossimo_; }
    void dimentica(std::uint64_t segno);
    // Where no such round trip proves it, what is still unechoed `scadenza` after it was
    // announced; called only after a round trip, once the events before it are read.
    void scaduti(Orologio::duration scadenza);
    void svuota() { voci_.clear(); }

private:
    struct Voce {
        Grezzo evento;
        std::uint64_t numero = 0;
        Orologio::time_point quando;
    };
    std::deque<Voce> voci_;
    std::uint64_t prossimo_ = 0;
};

// Watches the raw input of every device on a connection and a thread of its own, and keeps
// the time of the last event per type. Events this process posted itself are announced
// first and not counted, so what remains is the person's (or another program's).
class Attivita {
public:
    // Null when the display offers no XInput2.
    static std::unique_ptr<Attivita> avvia(const char* display);
    ~Attivita();
    Attivita(const Attivita&) = delete;
    Attivita& operator=(const Attivita&) = delete;

    void annuncia(Grezzo evento);
    // Sends the watcher's connection a round trip and returns at once, so that the caller's own
    // round trips go out meanwhile. An answer takes in every event the server sent before the
    // round trip it is given, or before one it makes itself.
    unsigned int chiediSincronia();
    double secondiDa(TipoEvento tipo);
    // Since the last event of any type.
    double secondiDaQualsiasi(std::optional<unsigned int> sincronia = std::nullopt);

private:
    Attivita() = default;
    static std::unique_ptr<Attivita> avviaSu(std::unique_ptr<Connessione> x);
    void ciclo();
    void attendiSincronia(std::optional<unsigned int> sincronia);
    void smaltisci();
    void rileggiModificatori();
    void registra(const Grezzo& evento);
    std::optional<TipoEvento> tipoDi(const Grezzo& evento);

    std::unique_ptr<Connessione> x_;
    std::set<xcb_keycode_t> modificatori_;
    bool sinistro_ = false, destro_ = false;
    int svegliaLettura_ = -1, svegliaScrittura_ = -1;

    std::mutex blocco_;
    Annunci annunciati_;
    std::array<std::optional<Orologio::time_point>, 32> ultimi_{};
    std::thread filo_;
};

}  // namespace controllo::x11
