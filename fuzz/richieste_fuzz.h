#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "platform/simulata/modello.h"

namespace controllo::fuzz {

// What the built requests can aim at, taken from the loaded desktop so that targets resolve.
struct Bersagli {
    std::vector<std::string> chiavi;        // keys of running and launchable programs, and near misses
    std::vector<std::string> avvii;         // launch paths, program paths and paths that lead nowhere
    std::vector<std::string> numeri;        // the window server's window numbers, as JSON text
    std::vector<std::string> processi;      // the owner of each of those windows, as JSON text
    std::vector<std::string> erroriLancio;  // descriptions a launch of the desktop fails with
};

Bersagli bersagliDi(const simulata::Modello& modello);

// Changes the desktop's services before the helper starts: permissions, OS version, capture
// failures, event creation, the pointer, the clock, the parent's id.
void variante(FuzzedDataProvider& dati, simulata::Modello& modello, std::vector<std::string>& argomenti);

// Typed text is the one field whose cost grows with its length in real time: 20,000 typed
// characters take about 0.15 s under the sanitizers, against a few milliseconds for most
// requests. The generated texts of one input repeat their units at most this many times in
// all (one text at the limit), besides texts just over the limit, which are refused at once.
inline constexpr std::size_t ripetizioniPerIngresso = 20000;

// One request line for one of the commands, with fields that mostly make sense and values
// drawn from the edges of what they accept. `ripetizioni` is what is left of the budget above.
std::string richiestaStrutturata(FuzzedDataProvider& dati, const Bersagli& bersagli, std::size_t& ripetizioni);

}  // namespace controllo::fuzz
