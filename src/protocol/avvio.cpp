#include "protocol/avvio.h"

#include "base/contesto.h"
#include "base/lettori.h"
#include "input/tasti.h"

namespace controllo {

Contesto avvio(Piattaforma& piattaforma, std::vector<std::string> argomenti) {
    Contesto contesto{piattaforma, std::move(argomenti)};
    for (std::size_t i = 0; i < contesto.argomenti.size(); ++i) {
        if (contesto.argomenti[i] != "--genitore") continue;
        if (i + 1 < contesto.argomenti.size())
            contesto.genitore = interoDecimale32(contesto.argomenti[i + 1]).value_or(-1);
        break;
    }
    contesto.ultimoInputSintetico = piattaforma.adesso() - 10.0;
    contesto.tasti = tabellaTasti();
    return contesto;
}

}  // namespace controllo
