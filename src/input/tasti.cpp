#include "input/tasti.h"

#include <algorithm>
#include <iterator>

#include "base/errore.h"

namespace controllo {

TabellaTasti tabellaTasti() {
    return {
        {"a", 0},      {"b", 11},    {"c", 8},        {"d", 2},          {"e", 14},         {"f", 3},
        {"g", 5},      {"h", 4},     {"i", 34},       {"j", 38},         {"k", 40},         {"l", 37},
        {"m", 46},     {"n", 45},    {"o", 31},       {"p", 35},         {"q", 12},         {"r", 15},
        {"s", 1},      {"t", 17},    {"u", 32},       {"v", 9},          {"w", 13},         {"x", 7},
        {"y", 16},     {"z", 6},     {"0", 29},       {"1", 18},         {"2", 19},         {"3", 20},
        {"4", 21},     {"5", 23},    {"6", 22},       {"7", 26},         {"8", 28},         {"9", 25},
        {"enter", 36}, {"tab", 48},  {"spazio", 49},  {"backspace", 51}, {"esc", 53},       {"delete", 117},
        {"home", 115}, {"end", 119}, {"pageup", 116}, {"pagedown", 121}, {"sinistra", 123}, {"destra", 124},
        {"giu", 125},  {"su", 126},  {"f1", 122},     {"f2", 120},       {"f3", 99},        {"f4", 118},
        {"f5", 96},    {"f6", 97},   {"f7", 98},      {"f8", 100},       {"f9", 101},       {"f10", 109},
        {"f11", 103},  {"f12", 111},
    };
}

namespace {

struct Modificatore {
    const char* nome;
    std::uint64_t bandiera;
};
constexpr Modificatore modificatori[] = {
    {"command", bandieraComando}, {"control", bandieraControllo}, {"alt", bandieraAlt}, {"shift", bandieraMaiuscole}};

}  // namespace

std::uint64_t bandiere(const std::vector<std::string>& nomi) {
    std::uint64_t risultato = 0;
    for (const auto& m : modificatori)
        if (std::find(nomi.begin(), nomi.end(), m.nome) != nomi.end()) risultato |= m.bandiera;
    return risultato;
}

void verificaModificatori(const std::vector<std::string>& nomi) {
    for (const auto& nome : nomi) {
        const auto noto = std::find_if(std::begin(modificatori), std::end(modificatori),
                                       [&](const Modificatore& m) { return nome == m.nome; });
        if (noto == std::end(modificatori))
            throw Errore{"tasti", "Modificatore non riconosciuto: \"" + nome +
                                      "\". I modificatori sono \"command\", \"control\", \"alt\" e \"shift\"."};
    }
}

}  // namespace controllo
