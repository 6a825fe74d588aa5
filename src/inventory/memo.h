#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/contesto.h"
#include "inventory/identita.h"

namespace controllo {

// The program identities read during one request: each pid is identified once and the
// running programs are listed once. Answers equal those of `identita` and `programma`
// on a desktop that does not change meanwhile; a memo must not outlive its request.
class MemoIdentita {
public:
    explicit MemoIdentita(Contesto& contesto) : contesto_(contesto) {}

    Contesto& contesto() { return contesto_; }
    const std::optional<SchedaProgramma>& identita(std::int32_t pid);
    // The record `programma` gives for the key, or nullptr; it lives as long as the memo.
    const SchedaProgramma* programma(const std::string& chiave);
    // The key of the process is `chiave`, under the platform's rule for keys.
    bool haChiave(std::int32_t pid, const std::string& chiave);

private:
    const SchedaProgramma* cerca(const std::string& chiave);

    Contesto& contesto_;
    std::map<std::int32_t, std::optional<SchedaProgramma>> identita_;
    // The first running program's record for each key in the platform's form; the records
    // are those of `identita_`, whose nodes stay in place.
    std::optional<std::map<std::string, const SchedaProgramma*, std::less<>>> schede_;
    std::map<std::string, const SchedaProgramma*, std::less<>> programmi_;
};

}  // namespace controllo
