#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/errore.h"
#include "base/lettori.h"
#include "mcp/server.h"
#include "platform/scelta.h"
#include "platform/sistema.h"
#include "protocol/avvio.h"
#include "protocol/ciclo.h"
#include "protocol/esegui.h"

int main(int argc, char** argv) {
    // A reader that goes away must end the process quietly, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    controllo::installaSegnaliDiFine();
    // A capture's reply is about a megabyte: in a pipe of the default 64 KB the helper and
    // the parent would take turns a dozen times per reply. Nothing happens where standard
    // output is not a pipe or the system refuses the size.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    std::vector<std::string> argomenti(argv, argv + argc);
    auto scelta = controllo::scegliPiattaforma(argomenti);
    auto contesto = controllo::avvio(*scelta.piattaforma, std::move(argomenti));
    controllo::Esecutore esecutore = controllo::esegui;
    if (scelta.errore)
        esecutore = [motivo = *scelta.errore](controllo::Contesto&, const controllo::Valore&) -> controllo::Valore {
            throw controllo::ErroreNativo(motivo);
        };
    // "piattaforma" answers which backend start-up chose and why, whatever else fails.
    esecutore = [descrizione = controllo::descrizioneScelta(scelta), resto = std::move(esecutore)](
                    controllo::Contesto& c, const controllo::Valore& richiesta) -> controllo::Valore {
        if (controllo::testo(richiesta, "comando") == "piattaforma") return descrizione;
        return resto(c, richiesta);
    };
    const auto& dati = contesto.argomenti;
    if (!dati.empty() && std::find(dati.begin() + 1, dati.end(), "--mcp") != dati.end())
        return controllo::mcp::cicloMcp(contesto, STDIN_FILENO, stdout, esecutore,
                                        {controllo::mcp::consentitiDa(dati), controllo::descrittoreFine()});
    return controllo::cicloRichieste(contesto, stdin, stdout, esecutore);
}
