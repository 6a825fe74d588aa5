#include "inventory/memo.h"

#include "inventory/ruolo.h"
#include "inventory/unicode.h"

namespace controllo {

const std::optional<SchedaProgramma>& MemoIdentita::identita(std::int32_t pid) {
    const auto trovata = identita_.find(pid);
    if (trovata != identita_.end()) return trovata->second;
    return identita_.emplace(pid, controllo::identita(contesto_, pid)).first->second;
}

const SchedaProgramma* MemoIdentita::programma(const std::string& chiave) {
    if (const auto trovato = programmi_.find(chiave); trovato != programmi_.end()) return trovato->second;
    return programmi_.emplace(chiave, cerca(chiave)).first->second;
}

// Every running program is identified before the search, as `programma` does; the first
// program of each key, in the workspace's order, is the one found.
const SchedaProgramma* MemoIdentita::cerca(const std::string& chiave) {
    if (!schede_) {
        schede_.emplace();
        for (const auto& app : contesto_.piattaforma.applicazioni())
            if (const auto& scheda = identita(app.pid))
                schede_->emplace(formaChiave(contesto_.piattaforma, scheda->chiave), &*scheda);
    }
    const auto trovata = schede_->find(formaChiave(contesto_.piattaforma, chiave));
    return trovata == schede_->end() ? nullptr : trovata->second;
}

bool MemoIdentita::haChiave(std::int32_t pid, const std::string& chiave) {
    const auto& scheda = identita(pid);
    return scheda && stessaChiave(contesto_.piattaforma, scheda->chiave, chiave);
}

const std::vector<ElementoDecisivo>& MemoIdentita::elementiDecisivi(std::int32_t pid) {
    const auto trovati = decisivi_.find(pid);
    if (trovati != decisivi_.end()) return trovati->second;
    return decisivi_.emplace(pid, controllo::elementiDecisivi(contesto_, pid)).first->second;
}

}  // namespace controllo
