#pragma once

#include "platform/piattaforma.h"

namespace controllo {

// What every backend of a real system shares: the wall clock and real sleeping.
class PiattaformaDiSistema : public Piattaforma {
public:
    double adesso() override;
    void dormi(std::int64_t microsecondi) override;
};

}  // namespace controllo
