#include "inventory/percorsi.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace controllo {

namespace {

std::string dallaCartellaCorrente(const std::string& percorso) {
    std::error_code errore;
    const auto qui = std::filesystem::current_path(errore);
    return (errore ? std::string("/") : qui.string()) + "/" + percorso;
}

// `assoluto` without its empty and "." components.
std::string senzaComponentiVuoti(std::string_view assoluto) {
    std::string normale;
    normale.reserve(assoluto.size());
    std::size_t i = 0;
    while (i < assoluto.size()) {
        const std::size_t fine = assoluto.find('/', i);
        const std::size_t f = fine == std::string_view::npos ? assoluto.size() : fine;
        const std::string_view componente = assoluto.substr(i, f - i);
        if (!componente.empty() && componente != ".") {
            normale += '/';
            normale += componente;
        }
        i = f + 1;
    }
    return normale.empty() ? "/" : normale;
}

bool estensioneApp(std::string_view nome) {
    const auto punto = nome.rfind('.');
    return punto != std::string_view::npos && punto != 0 && nome.substr(punto + 1) == "app";
}

}  // namespace

std::string percorsoFile(const std::string& percorso) {
    if (!percorso.empty() && percorso[0] == '/') return senzaComponentiVuoti(percorso);
    return senzaComponentiVuoti(dallaCartellaCorrente(percorso));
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

// The outermost bundle is the first component from the root that is one.
std::optional<std::string> bundleEsterno(const std::optional<std::string>& percorso) {
    if (!percorso) return std::nullopt;
    const std::string file = percorsoFile(*percorso);
    std::size_t i = 1;
    while (i < file.size()) {
        const std::size_t fine = file.find('/', i);
        const std::size_t f = fine == std::string::npos ? file.size() : fine;
        if (estensioneApp(std::string_view(file).substr(i, f - i))) return file.substr(0, f);
        i = f + 1;
    }
    return std::nullopt;
}

}  // namespace controllo
