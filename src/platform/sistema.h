#pragma once

#include <functional>
#include <thread>

#include "platform/piattaforma.h"

namespace controllo {

// What every backend of a real system shares: the wall clock, real sleeping, and the
// signals that ask the process to end.
class PiattaformaDiSistema : public Piattaforma {
public:
    // The thread that makes the platform is the one that runs the requests and their pauses.
    PiattaformaDiSistema();
    double adesso() override;
    // Returns early when the process is asked to end.
    void dormi(std::int64_t microsecondi) override;
    bool daTerminare() override;
};

// SIGTERM, SIGINT and SIGHUP no longer end the process at once: the handler only notes them
// (a flag and a byte on a pipe), and the request loop, the pauses and the commands between
// their events look there, so that the process releases what it holds before it ends.
// Installed once, before any thread starts; the handler reaches only static storage.
void installaSegnaliDiFine();
bool fineChiesta();
// Readable once the end is asked (-1 before installation): a wait that polls descriptors adds
// it to notice the signal without a race between checking the flag and starting to wait.
int descrittoreFine();

// A thread that never takes those signals, so that they interrupt the main thread's waits.
std::thread filoSenzaSegnali(std::function<void()> corpo);

}  // namespace controllo
