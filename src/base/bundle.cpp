#include "base/bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace controllo {

namespace {

struct LiberaPlist {
    void operator()(plist_t nodo) const { plist_free(nodo); }
};
using Plist = std::unique_ptr<void, LiberaPlist>;

std::optional<std::string> testoDi(plist_t dizionario, const char* chiave) {
    const plist_t nodo = plist_dict_get_item(dizionario, chiave);
    if (!nodo || plist_get_node_type(nodo) != PLIST_STRING) return std::nullopt;
    char* valore = nullptr;
    plist_get_string_val(nodo, &valore);
    if (!valore) return std::nullopt;
    std::string testo(valore);
    std::free(valore);
    return testo;
}

// A path with a NUL byte names no file: the system calls would see only its head.
bool eCartella(const std::string& percorso) {
    if (percorso.find('\0') != std::string::npos) return false;
    struct stat info{};
    return ::stat(percorso.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The stream opens a directory too, and then throws on the first read.
std::optional<std::string> contenuto(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    try {
        std::string dati((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return dati;
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Bundle> apriBundle(const std::string& percorso) {
    if (!eCartella(percorso)) return std::nullopt;
    const auto dati = contenuto(percorso + "/Contents/Info.plist");
    if (!dati || dati->empty() || dati->size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t radice = nullptr;
    plist_from_memory(dati->data(), static_cast<std::uint32_t>(dati->size()), &radice);
    const Plist info(radice);
    if (!radice || plist_get_node_type(radice) != PLIST_DICT) return std::nullopt;
    return Bundle{testoDi(radice, "CFBundleIdentifier"), testoDi(radice, "CFBundleName"),
                  testoDi(radice, "CFBundleExecutable")};
}

}  // namespace controllo
