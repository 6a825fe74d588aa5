#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/contesto.h"
#include "inventory/identita.h"

namespace controllo {

// An accessibility window of a process whose subrole can decide a window's role, with its
// place: the subrole is neither empty nor the standard one.
struct ElementoDecisivo {
    Rettangolo posto;
    std::string sottoruolo;
};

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
    // The elements `ruolo` can decide by for the process, read once: a listing of thousands of
    // windows of one program would otherwise read every element's place once per window.
    const std::vector<ElementoDecisivo>& elementiDecisivi(std::int32_t pid);

private:
    const SchedaProgramma* cerca(const std::string& chiave);

    Contesto& contesto_;
    std::map<std::int32_t, std::optional<SchedaProgramma>> identita_;
    // The first running program's record for each key in the platform's form; the records
    // are those of `identita_`, whose nodes stay in place.
    std::optional<std::map<std::string, const SchedaProgramma*, std::less<>>> schede_;
    std::map<std::string, const SchedaProgramma*, std::less<>> programmi_;
    std::map<std::int32_t, std::vector<ElementoDecisivo>> decisivi_;
};

}  // namespace controllo
