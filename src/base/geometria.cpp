#include "base/geometria.h"

#include <algorithm>
#include <cmath>

namespace controllo {

Rettangolo standard(const Rettangolo& r) {
    Rettangolo s = r;
    if (s.larghezza < 0) {
        s.x += s.larghezza;
        s.larghezza = -s.larghezza;
    }
    if (s.altezza < 0) {
        s.y += s.altezza;
        s.altezza = -s.altezza;
    }
    return s;
}

double larghezza(const Rettangolo& r) { return std::fabs(r.larghezza); }

double altezza(const Rettangolo& r) { return std::fabs(r.altezza); }

Punto centro(const Rettangolo& r) {
    const Rettangolo s = standard(r);
    return Punto{s.x + s.larghezza / 2, s.y + s.altezza / 2};
}

bool contiene(const Rettangolo& r, Punto p) {
    const Rettangolo s = standard(r);
    return p.x >= s.x && p.x < s.x + s.larghezza && p.y >= s.y && p.y < s.y + s.altezza;
}

Rettangolo unione(const Rettangolo& a, const Rettangolo& b) {
    const Rettangolo sa = standard(a);
    const Rettangolo sb = standard(b);
    const double x = std::min(sa.x, sb.x);
    const double y = std::min(sa.y, sb.y);
    return Rettangolo{x, y, std::max(sa.x + sa.larghezza, sb.x + sb.larghezza) - x,
                      std::max(sa.y + sa.altezza, sb.y + sb.altezza) - y};
}

Rettangolo intersezione(const Rettangolo& a, const Rettangolo& b) {
    const Rettangolo sa = standard(a);
    const Rettangolo sb = standard(b);
    const double x0 = std::max(sa.x, sb.x), y0 = std::max(sa.y, sb.y);
    const double x1 = std::min(sa.x + sa.larghezza, sb.x + sb.larghezza);
    const double y1 = std::min(sa.y + sa.altezza, sb.y + sb.altezza);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

double superficie(const Rettangolo& r) { return larghezza(r) * altezza(r); }

}  // namespace controllo
