#include "protocol/avvio.h"

#include <malloc.h>

#include "base/contesto.h"
#include "base/lettori.h"
#include "input/tasti.h"

namespace controllo {

namespace {

// A capture allocates and frees megabytes on every request (the JPEG, its Base64, the
// reply's text). Left to itself the allocator maps such blocks afresh and gives the top of
// the heap back after each request, so every capture paid for thousands of page faults
// of zeroed memory. Blocks up to 16 MB now stay on the heap and up to 32 MB of it stay
// mapped; larger ones (a huge request line) are still mapped and returned as they go.
void tieniMemoria() {
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace

Contesto avvio(Piattaforma& piattaforma, std::vector<std::string> argomenti) {
    tieniMemoria();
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
