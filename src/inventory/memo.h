#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inventory/identita.h"
#include "protocol/contesto.h"

namespace controllo {

// The program identities read during one request: each pid is identified once and the
// running programs are listed once. Answers equal those of `identita` and `programma`
// on a desktop that does not change meanwhile; a memo must not outlive its request.
class MemoIdentita {
public:
    explicit MemoIdentita(Contesto& contesto) : contesto_(contesto) {}

    Contesto& contesto() { return contesto_; }
    const std::optional<SchedaProgramma>& identita(std::int32_t pid);
    std::optional<SchedaProgramma> programma(const std::string& chiave);
    // The key of the process is `chiave`, under canonical equivalence.
    bool haChiave(std::int32_t pid, const std::string& chiave);

private:
    Contesto& contesto_;
    std::map<std::int32_t, std::optional<SchedaProgramma>> identita_;
    std::optional<std::vector<SchedaProgramma>> schede_;
};

}  // namespace controllo
