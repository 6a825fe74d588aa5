#include "base/bundle.h"

#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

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
    struct stat info {};
    return ::stat(percorso.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An Info.plist is a small regular file: a device or a huge file would be read without
// end. The check is made on what was opened, so a file swapped in meanwhile is not read,
// and a file that grew since is read no further than one byte past its size.
constexpr off_t infoMassima = 4 * 1024 * 1024;

std::optional<std::string> contenutoRegolare(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > infoMassima) return std::nullopt;
    std::string dati(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t letti = 0;
    while (letti < dati.size()) {
        const ssize_t n = ::read(fd, dati.data() + letti, dati.size() - letti);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        letti += static_cast<std::size_t>(n);
    }
    if (letti > static_cast<std::size_t>(info.st_size)) return std::nullopt;
    dati.resize(letti);
    return dati;
}

// A FIFO would block the open until a writer came; the open does not wait.
std::optional<std::string> contenuto(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> dati = contenutoRegolare(fd);
    ::close(fd);
    return dati;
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
