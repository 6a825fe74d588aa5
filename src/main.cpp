#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/errore.h"
#include "platform/scelta.h"
#include "platform/sistema.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"
#include "protocol/esegui.h"

int main(int argc, char** argv) {
    // A reader that goes away must end the process quietly, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    controllo::installaSegnaliDiFine();
    std::vector<std::string> argomenti(argv, argv + argc);
    auto scelta = controllo::scegliPiattaforma(argomenti);
    auto contesto = controllo::avvio(*scelta.piattaforma, std::move(argomenti));
    controllo::Esecutore esecutore = controllo::esegui;
    if (scelta.errore)
        esecutore = [motivo = *scelta.errore](controllo::Contesto&, const controllo::Valore&) -> controllo::Valore {
            throw controllo::ErroreNativo(motivo);
        };
    return controllo::cicloRichieste(contesto, stdin, stdout, esecutore);
}
