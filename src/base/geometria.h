#pragma once

#include "platform/piattaforma.h"

namespace controllo {

// Rectangle arithmetic as the window server's geometry does it: width and height of the
// standardized rectangle, so a negative extent counts by its size.
double larghezza(const Rettangolo& r);
double altezza(const Rettangolo& r);
Rettangolo standard(const Rettangolo& r);
Punto centro(const Rettangolo& r);
// The minimum edges are inside, the maximum edges outside.
bool contiene(const Rettangolo& r, Punto p);
Rettangolo unione(const Rettangolo& a, const Rettangolo& b);
// The part both hold; an empty rectangle when they do not meet.
Rettangolo intersezione(const Rettangolo& a, const Rettangolo& b);
double superficie(const Rettangolo& r);

}  // namespace controllo
