#include <gtest/gtest.h>

#include "supporto.h"

namespace controllo::prova {
namespace {

TEST(Ciclo, RigaVuota) {
    Scena scena;
    const auto r = scena.chiedi("");
    EXPECT_EQ(r["codice"], "nativo");
}

}  // namespace
}  // namespace controllo::prova
