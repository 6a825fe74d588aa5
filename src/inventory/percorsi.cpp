#include "inventory/percorsi.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace controllo {

std::string percorsoFile(const std::string& percorso) {
    std::string assoluto = percorso;
    if (assoluto.empty() || assoluto[0] != '/') {
        std::error_code errore;
        const auto qui = std::filesystem::current_path(errore);
        assoluto = (errore ? std::string("/") : qui.string()) + "/" + assoluto;
    }
    std::string normale;
    std::size_t i = 0;
    while (i < assoluto.size()) {
        const std::size_t fine = assoluto.find('/', i);
        const std::size_t f = fine == std::string::npos ? assoluto.size() : fine;
        const std::string_view componente(assoluto.data() + i, f - i);
        if (!componente.empty() && componente != ".") {
            normale += '/';
            normale += componente;
        }
        i = f + 1;
    }
    return normale.empty() ? "/" : normale;
}

std::string ultimoComponente(const std::string& percorso) {
    if (percorso == "/") return "/";
    const auto barra = percorso.rfind('/');
    return barra == std::string::npos ? percorso : percorso.substr(barra + 1);
}

std::string estensione(const std::string& percorso) {
    const std::string nome = ultimoComponente(percorso);
    const auto punto = nome.rfind('.');
    if (punto == std::string::npos || punto == 0) return "";
    return nome.substr(punto + 1);
}

std::string senzaEstensione(const std::string& nome) {
    const auto punto = nome.rfind('.');
    if (punto == std::string::npos || punto == 0) return nome;
    return nome.substr(0, punto);
}

std::string senzaUltimoComponente(const std::string& percorso) {
    const auto barra = percorso.rfind('/');
    if (barra == std::string::npos || barra == 0) return "/";
    return percorso.substr(0, barra);
}

std::optional<std::string> bundleEsterno(const std::optional<std::string>& percorso) {
    if (!percorso) return std::nullopt;
    std::optional<std::string> esterno;
    std::string corrente = percorsoFile(*percorso);
    for (;;) {
        if (estensione(corrente) == "app") esterno = corrente;
        const std::string genitore = senzaUltimoComponente(corrente);
        if (genitore == corrente) break;
        corrente = genitore;
    }
    return esterno;
}

}  // namespace controllo
