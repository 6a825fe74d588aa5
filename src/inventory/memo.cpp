#include "inventory/memo.h"

#include "inventory/unicode.h"

namespace controllo {

const std::optional<SchedaProgramma>& MemoIdentita::identita(std::int32_t pid) {
    const auto trovata = identita_.find(pid);
    if (trovata != identita_.end()) return trovata->second;
    return identita_.emplace(pid, controllo::identita(contesto_, pid)).first->second;
}

// Every running program is identified before the search, as `programma` does.
std::optional<SchedaProgramma> MemoIdentita::programma(const std::string& chiave) {
    if (!schede_) {
        schede_.emplace();
        for (const auto& app : contesto_.piattaforma.applicazioni())
            if (const auto& scheda = identita(app.pid)) schede_->push_back(*scheda);
    }
    for (const auto& scheda : *schede_)
        if (stessaChiave(scheda.chiave, chiave)) return scheda;
    return std::nullopt;
}

bool MemoIdentita::haChiave(std::int32_t pid, const std::string& chiave) {
    const auto& scheda = identita(pid);
    return scheda && stessaChiave(scheda->chiave, chiave);
}

}  // namespace controllo
