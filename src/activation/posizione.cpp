#include "activation/posizione.h"

#include "activation/gruppo.h"
#include "inventory/descrizioni.h"

namespace controllo {

Valore finestraDescritta(MemoIdentita& memo, const Target& target) {
    const GruppoFinestre g = gruppo(memo, target);
    return descrivi(memo, g.attiva, target.chiave, g.area);
}

}  // namespace controllo
