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
    if (const auto trovato = programmi_.find(chiave); trovato != programmi_.end()) return trovato->second;
    return programmi_.emplace(chiave, cerca(chiave)).first->second;
}

std::optional<SchedaProgramma> MemoIdentita::cerca(const std::string& chiave) {
    if (!schede_) {
        schede_.emplace();
        for (const auto& app : contesto_.piattaforma.applicazioni())
            if (const auto& scheda = identita(app.pid)) schede_->emplace_back(formaCanonica(scheda->chiave), *scheda);
    }
    const std::string cercata = formaCanonica(chiave);
    for (const auto& [canonica, scheda] : *schede_)
        if (canonica == cercata) return scheda;
    return std::nullopt;
}

bool MemoIdentita::haChiave(std::int32_t pid, const std::string& chiave) {
    const auto& scheda = identita(pid);
    return scheda && stessaChiave(scheda->chiave, chiave);
}

}  // namespace controllo
