#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/piattaforma.h"

namespace controllo::linuxcomune {

// What /proc tells of a running process.
struct Processo {
    std::int32_t pid = 0;
    std::string eseguibile;   // /proc/PID/exe
    std::string programma;    // the script an interpreter runs, else the executable
    std::string nome;         // /proc/PID/comm
    std::uint64_t avvio = 0;  // start time, in clock ticks since boot
    bool portale = false;     // a file-chooser portal installed with the system
};

// `cmdline` is the command line when the caller has read it already: reading it waits on the
// process's memory map, which a process that is starting holds for most of its start.
std::optional<Processo> processo(std::int32_t pid, const std::filesystem::path& proc = "/proc",
                                 const std::optional<std::string>& cmdline = std::nullopt);

// What changes when a pid comes to stand for another program: the start time (a pid used
// again) and the executable's file (an exec); for a script interpreter also the command line.
struct Impronta {
    std::uint64_t avvio = 0;
    std::uint64_t dispositivo = 0;
    std::uint64_t inode = 0;
    std::string argomenti;
    bool operator==(const Impronta&) const = default;
};

// The processes that own windows, read whole from /proc once and again only when their
// fingerprint changes. The executable is looked at once per round (`nuovoGiro`, a request),
// one stat a process; the start time only for a pid that came with a window read again
// (`rivedi`), since a pid used again comes with new windows.
class RegistroProcessi {
public:
    explicit RegistroProcessi(std::filesystem::path proc = "/proc");

    std::optional<Processo> processo(std::int32_t pid);
    // Whether none of the processes read so far has exec'd another program since; those that
    // did are forgotten, the others count as looked at for this round.
    bool invariati();
    // The same for one process.
    bool invariato(std::int32_t pid);
    void nuovoGiro();
    void rivedi(std::int32_t pid);
    // Forgets the processes not among these.
    void tieni(const std::set<std::int32_t>& pid);

private:
    struct Voce {
        Impronta impronta;
        Processo processo;
        bool interprete = false;
        bool visto = false;       // looked at in this round
        bool daRivedere = false;  // its start time too
    };
    bool uguale(std::int32_t pid, const Voce& voce) const;
    bool vista(std::int32_t pid, Voce& voce) const;
    std::optional<Impronta> impronta(std::int32_t pid, bool interprete, bool conAvvio) const;
    std::filesystem::path proc_;
    std::map<std::int32_t, Voce> voci_;
};

// The script a command line runs when the executable is a known interpreter: the operand
// where that interpreter reads its script, past its own options and their values, when it
// names a regular file that is not itself a compiled program; else nothing.
std::optional<std::string> scriptDi(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                                    const std::filesystem::path& cartellaDiLavoro);

// Where an interpreter (python, perl, wish, … without version suffix) takes its script from
// a command line: the argument's index, or nothing when the program comes inline, from
// standard input or from a module.
std::optional<std::size_t> operandoScript(const std::string& interprete, const std::vector<std::string>& argomenti);

// The parsers of /proc files: a NUL-separated command line, the start time in a stat line.
std::vector<std::string> argomentiDaCmdline(std::string_view testo);
std::uint64_t avvioDaStat(std::string_view stat);

// The desktop entries of the installed programs, read again only when a folder changes.
class VociDesktop {
public:
    explicit VociDesktop(std::vector<std::filesystem::path> cartelle);
    static VociDesktop diSistema();

    // The Name of the entry that matches the window class or the program, if any.
    std::optional<std::string> nome(const std::string& classe, const Processo& p);
    // Reads the entries again when a folder changed since.
    void aggiorna();

private:
    struct Voce {
        std::string id;  // file name without .desktop
        std::string nome, classe, comando;
    };
    std::vector<std::filesystem::path> cartelle_;
    std::vector<std::filesystem::file_time_type> date_;
    std::vector<Voce> voci_;
    bool lette_ = false;
};

// The parsed [Desktop Entry] group of a file: key to value.
std::map<std::string, std::string> leggiVoceDesktop(const std::filesystem::path& file);
std::map<std::string, std::string> voceDesktopDa(const std::string& testo);

// The entry's Name in the language of the process's locale (LC_ALL, LC_MESSAGES, LANG, then
// LANGUAGE; it_IT.UTF-8@euro falls back to it_IT@euro, it_IT, it@euro, it), else its Name.
std::optional<std::string> nomeDellaVoce(const std::map<std::string, std::string>& voce);

// The Exec line split into arguments, with its field codes removed.
std::vector<std::string> argomentiExec(const std::string& exec);

constexpr const char* identificatorePortale = "org.freedesktop.impl.portal.FileChooser";

// A path as lstat tells it, no link followed.
struct StatoFile {
    std::uint32_t proprietario = 0;
    std::uint32_t modo = 0;  // type and permission bits, as in st_mode
    std::uint64_t dispositivo = 0;
    std::uint64_t inode = 0;
};
using EsaminaFile = std::function<std::optional<StatoFile>(const std::string&)>;
std::optional<StatoFile> esaminaFile(const std::string& percorso);

// Whether the program a process runs was installed with the system: `collegamento` is what
// /proc/PID/exe reads and `eseguito` the file that link leads to. The path lies in a folder
// where programs are installed, names that very file, and the file and every folder above it
// belong to root with no write permission for group or others: only root could have put it
// there. A deleted executable never counts.
bool installatoDalSistema(std::string_view collegamento, const StatoFile& eseguito, const EsaminaFile& esamina);

// What the windows of one process tell of it: whether one of them is a window manager's
// client, and the first window class among them.
struct Proprietario {
    bool gestita = false;
    std::string classe;
};

// The workspace as the windows reveal it: every process with a window, in order of start.
std::vector<Applicazione> applicazioniDi(const std::map<std::int32_t, Proprietario>& proprietari, VociDesktop& voci,
                                         RegistroProcessi& processi);

}  // namespace controllo::linuxcomune
