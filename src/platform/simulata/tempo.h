#pragma once

#include <cmath>
#include <cstdint>

namespace controllo::simulata {

// The virtual clock counts whole microseconds since 1 January 2001, so that sleeps add up
// exactly at any length; seconds appear only where the seam and the scenarios speak them.
using Microsecondi = std::int64_t;

inline Microsecondi inMicrosecondi(double secondi) { return std::llround(secondi * 1e6); }
inline double inSecondi(Microsecondi micro) { return static_cast<double>(micro) / 1e6; }

}  // namespace controllo::simulata
