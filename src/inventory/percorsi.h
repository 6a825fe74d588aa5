#pragma once

#include <optional>
#include <string>

namespace controllo {

// File-URL operations on plain paths.

// An absolute path without repeated, trailing or "." components; relative paths are
// taken from the current directory, as a file URL made from a path would be.
std::string percorsoFile(const std::string& percorso);
std::string ultimoComponente(const std::string& percorso);
std::string estensione(const std::string& percorso);
std::string senzaEstensione(const std::string& nome);
std::string senzaUltimoComponente(const std::string& percorso);

// The outermost ancestor-or-self whose last component has the extension "app".
std::optional<std::string> bundleEsterno(const std::optional<std::string>& percorso);

}  // namespace controllo
