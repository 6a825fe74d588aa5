#include "platform/sistema.h"

#include <chrono>
#include <thread>

namespace controllo {

double PiattaformaDiSistema::adesso() {
    const auto ora = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(ora).count() - inizio2001;
}

void PiattaformaDiSistema::dormi(std::int64_t microsecondi) {
    if (microsecondi > 0) std::this_thread::sleep_for(std::chrono::microseconds(microsecondi));
}

}  // namespace controllo
