#pragma once

// Every backend's acceptance test: the cases in contratto_test.cpp run against each backend
// through one fixture class per backend (`BancoContratto`) and cover every call of the seam.
//
// A backend joins the suite with one class and one line, in a test file of its own:
//
//     class BancoWayland final : public BancoContratto { ... };
//     INSTANTIATE_TEST_SUITE_P(Wayland, Contratto, ::testing::Values(backendContratto<BancoWayland>("Wayland")),
//                              nomeContratto);
//
// The fixture builds the scene every case starts from:
//   - two programs, A and B, each the owner of one ordinary window of 300 × 200 points titled
//     "Contratto A" and "Contratto B", A's at (40, 40) and B's at (420, 40), A's in front and A
//     the frontmost program; no other window that a listing shows;
//   - `avviabile`: a file whose opening starts a program and succeeds;
//   - `percorsoDiA`: the path whose opening would start A's program, which runs already;
//   - the backend as start-up composes it (`RipiegoSenzaDisplay` over a real one).
// Where backends may differ, the fixture declares the backend's rule (`Regole`) and the suite
// checks that the backend keeps the rule it declares.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "decoratori.h"
#include "platform/piattaforma.h"

namespace controllo::prova {

enum class Puntatore { globale, proprio };

struct Regole {
    // Whether the helper's own events count in `secondiDallUltimoEvento` (the reference
    // platform's do; X11 counts only the person's).
    bool contaEventiPropri = false;
    // What `posizionePuntatore` and `spostaPuntatore` reach: the global pointer, which the core
    // reads before an input command and puts back after it, or only where the helper's own
    // events put its pointer, which nothing warps (a Wayland client can neither read nor warp the
    // person's pointer).
    Puntatore puntatore = Puntatore::globale;
    // Whether `personaTiene` sees a key the person holds (the reference platform's default
    // answers false, and so does the simulated desktop).
    bool vedeTastiTenuti = true;
    // Whether the desktop can go away under the backend (`spegniDisplay`).
    bool haDisplay = true;
};

class BancoContratto {
public:
    virtual ~BancoContratto() = default;
    // Empty when the scene is up, else what did not come up; the case then fails with it.
    virtual std::string pronto() = 0;
    virtual Piattaforma& piattaforma() = 0;
    virtual Regole regole() const = 0;
    virtual std::int32_t pidA() const = 0;
    virtual std::int32_t pidB() const = 0;
    virtual std::string avviabile() const = 0;
    virtual std::string percorsoDiA() const = 0;
    // The person moves the pointer to (700, 600), or presses (true) or releases a key.
    virtual void personaMuove() = 0;
    virtual void personaTasto(bool giu) = 0;
    // What every key of the keyboard map gives, in words; the same text while the map is
    // unchanged. Empty for a backend with no map of its own to change.
    virtual std::string mappaTasti() = 0;
    // The desktop's server ends for good; only where `haDisplay`.
    virtual void spegniDisplay() = 0;
    // Whether the condition comes true within the time the backend's desktop needs to catch up
    // (checked once where it needs none).
    virtual bool attendi(const std::function<bool()>& condizione) = 0;
};

struct BackendContratto {
    std::string nome;
    std::function<std::unique_ptr<BancoContratto>()> crea;
};

template <typename Banco>
BackendContratto backendContratto(std::string nome) {
    return {std::move(nome), [] { return std::make_unique<Banco>(); }};
}

inline void PrintTo(const BackendContratto& b, std::ostream* os) { *os << b.nome; }

inline std::string nomeContratto(const ::testing::TestParamInfo<BackendContratto>& info) { return info.param.nome; }

// Each case reaches the backend through a recording, and fails when it did not make every call
// it stands for.
class Contratto : public ::testing::TestWithParam<BackendContratto> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The calls of the seam this case stands for; each must have been made by its end.
    void copre(const std::string& caso);
    Piattaforma& p() { return *registrata_; }
    BancoContratto& banco() { return *banco_; }
    const Regole& regole() const { return regole_; }
    // The indices of the two programs' windows in the listing, front to back; -1 when missing.
    std::pair<int, int> posti();

    std::unique_ptr<BancoContratto> banco_;
    std::unique_ptr<PiattaformaRegistrata> registrata_;
    Regole regole_;
    std::string caso_;
};

// The calls each case stands for, by case: together, every call of the seam.
const std::map<std::string, std::vector<std::string>>& coperturaContratto();

}  // namespace controllo::prova
