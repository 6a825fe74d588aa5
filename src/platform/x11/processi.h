#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/piattaforma.h"
#include "platform/x11/scansione.h"

namespace controllo::x11 {

// What /proc tells of a running process.
struct Processo {
    std::int32_t pid = 0;
    std::string eseguibile;    // /proc/PID/exe
    std::string programma;     // the script an interpreter runs, else the executable
    std::string nome;          // /proc/PID/comm
    std::uint64_t avvio = 0;   // start time, in clock ticks since boot
};

std::optional<Processo> processo(std::int32_t pid, const std::filesystem::path& proc = "/proc");

// The script a command line runs when the executable is a known interpreter.
std::optional<std::string> scriptDi(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                                    const std::filesystem::path& cartellaDiLavoro);

// The desktop entries of the installed programs, read again only when a folder changes.
class VociDesktop {
public:
    explicit VociDesktop(std::vector<std::filesystem::path> cartelle);
    static VociDesktop diSistema();

    // The Name of the entry that matches the window class or the program, if any.
    std::optional<std::string> nome(const std::string& classe, const Processo& p);

private:
    struct Voce {
        std::string id;   // file name without .desktop
        std::string nome, classe, comando;
    };
    void aggiorna();
    std::vector<std::filesystem::path> cartelle_;
    std::vector<std::filesystem::file_time_type> date_;
    std::vector<Voce> voci_;
    bool lette_ = false;
};

// The parsed [Desktop Entry] group of a file: key to value.
std::map<std::string, std::string> leggiVoceDesktop(const std::filesystem::path& file);

// The Exec line split into arguments, with its field codes removed.
std::vector<std::string> argomentiExec(const std::string& exec);

constexpr const char* identificatorePortale = "org.freedesktop.impl.portal.FileChooser";

// The workspace as the windows reveal it: every process with a window, in order of start.
std::vector<Applicazione> applicazioniDa(const Scansione& scansione, VociDesktop& voci);

}  // namespace controllo::x11
