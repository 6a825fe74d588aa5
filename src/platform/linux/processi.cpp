#include "platform/linux/processi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

namespace controllo::linuxcomune {

namespace fs = std::filesystem;

namespace {

std::string contenuto(const fs::path& file) {
    std::string testo;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return testo;
    char blocco[4096];
    for (ssize_t n; (n = ::read(fd, blocco, sizeof blocco)) > 0;) testo.append(blocco, static_cast<std::size_t>(n));
    ::close(fd);
    return testo;
}

std::string senzaCancellato(std::string percorso) {
    const std::string segno = " (deleted)";
    if (percorso.size() > segno.size() && percorso.ends_with(segno)) percorso.resize(percorso.size() - segno.size());
    return percorso;
}

// python3.11 → python, node18 → node.
std::string radiceInterprete(std::string nome) {
    while (!nome.empty() && (std::isdigit(static_cast<unsigned char>(nome.back())) || nome.back() == '.'))
        nome.pop_back();
    return nome;
}

// How an interpreter's command line reads: which of its options take a value (as the next
// argument, or attached to a short option), after which the program comes inline, from
// standard input or from a module (no script file), and whose value is the script itself.
struct Sintassi {
    std::string_view valore, attaccato, fine, script;
    bool raggruppa = true;  // short options may be grouped: -ec, -Wignore
};

constexpr Sintassi python{.valore = "-W -X --check-hash-based-pycs", .fine = "-c -m"};
constexpr Sintassi perl{.valore = "-I", .attaccato = "-M -m -x -i -0 -l -C -d -D -F -V", .fine = "-e -E"};
constexpr Sintassi ruby{.valore = "-I -r -C -E --encoding --external-encoding --internal-encoding",
                        .attaccato = "-x -F -0 -K -T -W -i",
                        .fine = "-e"};
constexpr Sintassi node{.valore =
                            "-r --require --import --loader --experimental-loader -C --conditions --input-type "
                            "--title --env-file --inspect-port --redirect-warnings --icu-data-dir "
                            "--openssl-config --watch-path --stack-trace-limit",
                        .fine = "-e --eval -p --print",
                        .raggruppa = false};
constexpr Sintassi shell{.valore = "-o +o -O +O --rcfile --init-file", .fine = "-c -s"};
constexpr Sintassi fish{.valore = "-C --init-command -d --debug -o --debug-output --features -p --profile",
                        .fine = "-c --command"};
constexpr Sintassi cshell{.fine = "-c -s"};
constexpr Sintassi java{.valore =
                            "-cp -classpath --class-path -p --module-path --upgrade-module-path --add-modules "
                            "--limit-modules --add-reads --add-exports --add-opens --patch-module --source "
                            "--enable-native-access",
                        .fine = "-m --module",
                        .script = "-jar",
                        .raggruppa = false};
constexpr Sintassi lua{.valore = "-e -l -j", .attaccato = "-O", .fine = "-b"};
constexpr Sintassi php{.valore = "-c -d -z -t", .fine = "-r -R -B -E -S -a", .script = "-f -F"};
constexpr Sintassi rscript{.fine = "-e", .raggruppa = false};
constexpr Sintassi gjs{.valore = "-I --include-path --coverage-prefix --coverage-output", .fine = "-c --command"};
constexpr Sintassi guile{.valore = "-l -e -L -C -x", .fine = "-c", .script = "-s"};
constexpr Sintassi julia{.valore =
                             "-L --load -J --sysimage -t --threads -p --procs -C --cpu-target -H --home "
                             "--machine-file -O",
                         .fine = "-e --eval -E --print"};

const std::map<std::string_view, const Sintassi*>& sintassi() {
    static const std::map<std::string_view, const Sintassi*> tabella = {
        {"python", &python}, {"pypy", &python}, {"perl", &perl},  {"ruby", &ruby},  {"node", &node},
        {"nodejs", &node},   {"sh", &shell},    {"bash", &shell}, {"dash", &shell}, {"zsh", &shell},
        {"ksh", &shell},     {"mksh", &shell},  {"fish", &fish},  {"csh", &cshell}, {"tcsh", &cshell},
        {"java", &java},     {"lua", &lua},     {"luajit", &lua}, {"php", &php},    {"Rscript", &rscript},
        {"gjs", &gjs},       {"guile", &guile}, {"julia", &julia}};
    return tabella;
}

bool tra(std::string_view elenco, std::string_view nome) {
    for (std::size_t i = 0; i <= elenco.size();) {
        const std::size_t fine = std::min(elenco.find(' ', i), elenco.size());
        if (elenco.substr(i, fine - i) == nome) return true;
        i = fine + 1;
    }
    return false;
}

enum class Passo { avanti, valore, fine, script, scriptQui };

// One option argument; `resto` is what follows a short option inside the same argument.
Passo opzione(const Sintassi& s, std::string_view nome, bool resto) {
    if (tra(s.fine, nome)) return Passo::fine;
    if (tra(s.script, nome)) return resto ? Passo::scriptQui : Passo::script;
    if (tra(s.valore, nome)) return resto ? Passo::avanti : Passo::valore;
    return Passo::avanti;
}

// A group of short options: the first that takes a value takes the rest of the argument.
Passo gruppo(const Sintassi& s, std::string_view a) {
    for (std::size_t k = 1; k < a.size(); ++k) {
        const std::string nome = {a[0], a[k]};
        const bool resto = k + 1 < a.size();
        if (tra(s.attaccato, nome)) return Passo::avanti;
        const Passo p = opzione(s, nome, resto);
        if (p != Passo::avanti || tra(s.valore, nome)) return p;
    }
    return Passo::avanti;
}

Passo passoDi(const Sintassi& s, std::string_view a) {
    if (tra(s.valore, a) || tra(s.fine, a) || tra(s.script, a)) return opzione(s, a, false);
    if (a.starts_with("--") || !s.raggruppa) return Passo::avanti;
    return gruppo(s, a);
}

// tclsh and wish read a script only as their first argument, after "-encoding NAME", or
// after "-file" (any prefix of it); their other options come after the script.
std::optional<std::size_t> scriptTcl(const std::vector<std::string>& a) {
    const auto operando = [&](std::size_t i) -> std::optional<std::size_t> {
        if (i < a.size() && !a[i].empty() && a[i][0] != '-') return i;
        return std::nullopt;
    };
    if (a.size() > 3 && a[1] == "-encoding") return operando(3);
    if (a.size() > 2 && a[1].size() > 1 && std::string_view("-file").starts_with(a[1])) return operando(2);
    return operando(1);
}

// Only a regular file that is not itself a compiled program can stand for the process: a
// path named where a script goes that turns out to be an executable is not a script.
bool scriptPlausibile(const fs::path& p) {
    std::error_code e;
    if (!fs::is_regular_file(p, e)) return false;
    std::ifstream in(p, std::ios::binary);
    char magia[4] = {};
    in.read(magia, sizeof magia);
    return !(in.gcount() == 4 && std::string_view(magia, 4) ==
                                     "\x7f"
                                     "ELF");
}

bool interprete(const std::string& eseguibile) {
    const auto nome = radiceInterprete(fs::path(eseguibile).filename().string());
    return nome == "tclsh" || nome == "wish" || sintassi().count(nome) > 0;
}

}  // namespace

std::optional<std::size_t> operandoScript(const std::string& interprete, const std::vector<std::string>& argomenti) {
    if (interprete == "tclsh" || interprete == "wish") return scriptTcl(argomenti);
    const auto voce = sintassi().find(interprete);
    if (voce == sintassi().end()) return std::nullopt;
    const Sintassi& s = *voce->second;
    for (std::size_t i = 1; i < argomenti.size(); ++i) {
        const std::string_view a = argomenti[i];
        if (a == "--") return i + 1 < argomenti.size() ? std::optional(i + 1) : std::nullopt;
        if (a.empty() || a == "-") return std::nullopt;
        const bool opzionePiu = a[0] == '+' && tra(s.valore, "+o");  // the shells' +o, +x
        if (a[0] != '-' && !opzionePiu) return i;
        switch (passoDi(s, a)) {
            case Passo::avanti:
                break;
            case Passo::valore:
                ++i;
                break;
            case Passo::fine:
                return std::nullopt;
            case Passo::script:
                return i + 1 < argomenti.size() ? std::optional(i + 1) : std::nullopt;
            case Passo::scriptQui:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> scriptDi(const std::string& eseguibile, const std::vector<std::string>& argomenti,
                                    const fs::path& cartellaDiLavoro) {
    const auto i = operandoScript(radiceInterprete(fs::path(eseguibile).filename().string()), argomenti);
    if (!i) return std::nullopt;
    const fs::path a = argomenti[*i];
    const fs::path candidato = a.is_absolute() ? a : cartellaDiLavoro / a;
    if (!scriptPlausibile(candidato)) return std::nullopt;
    return candidato.lexically_normal().string();
}

std::vector<std::string> argomentiDaCmdline(std::string_view testo) {
    std::vector<std::string> parti;
    std::string parte;
    for (char ch : testo) {
        if (ch == '\0')
            parti.push_back(std::move(parte)), parte.clear();
        else
            parte += ch;
    }
    if (!parte.empty()) parti.push_back(std::move(parte));
    return parti;
}

// Field 22 of /proc/PID/stat; the command name in parentheses may hold spaces.
std::uint64_t avvioDaStat(std::string_view stat) {
    const auto chiusa = stat.rfind(')');
    if (chiusa == std::string::npos) return 0;
    std::istringstream campi(std::string(stat.substr(chiusa + 1)));
    std::string campo;
    for (int i = 3; i <= 22 && campi >> campo; ++i)
        if (i == 22) return std::strtoull(campo.c_str(), nullptr, 10);
    return 0;
}

namespace {

// Where distributions install programs: /usr/libexec for helpers no person starts, the
// portals among them; /usr/lib where a distribution has no libexec; /usr/bin. And their
// /usr/local twins, where a build from source goes by default. Never /opt, /tmp, a home or
// a store of user-installed packages.
constexpr std::array<std::string_view, 7> cartelleDiProgrammi = {
    "/usr/libexec/",       "/usr/lib/",       "/usr/lib64/",    "/usr/bin/",
    "/usr/local/libexec/", "/usr/local/lib/", "/usr/local/bin/"};

// Group write bits also stand for any write access an ACL grants to another user.
bool soloDiRoot(const StatoFile& s) { return s.proprietario == 0 && (s.modo & (S_IWGRP | S_IWOTH)) == 0; }

StatoFile statoDa(const struct stat& s) {
    return {static_cast<std::uint32_t>(s.st_uid), static_cast<std::uint32_t>(s.st_mode),
            static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

bool nomeDiPortale(const std::string& eseguibile) {
    return fs::path(eseguibile).filename().string().starts_with("xdg-desktop-portal-");
}

}  // namespace

std::optional<StatoFile> esaminaFile(const std::string& percorso) {
    struct stat s {};
    if (::lstat(percorso.c_str(), &s) != 0) return std::nullopt;
    return statoDa(s);
}

bool installatoDalSistema(std::string_view collegamento, const StatoFile& eseguito, const EsaminaFile& esamina) {
    if (collegamento.ends_with(" (deleted)")) return false;
    if (std::none_of(cartelleDiProgrammi.begin(), cartelleDiProgrammi.end(),
                     [&](std::string_view c) { return collegamento.starts_with(c); }))
        return false;
    // The kernel writes the link without ".", ".." or doubled slashes; a path with them is
    // not one it wrote, and a prefix of it need not be a folder on the way.
    const std::string percorso(collegamento);
    if (fs::path(percorso).lexically_normal().string() != percorso) return false;
    for (std::size_t barra = 0; barra != std::string::npos; barra = percorso.find('/', barra + 1)) {
        const auto cartella = esamina(barra == 0 ? "/" : percorso.substr(0, barra));
        if (!cartella || !S_ISDIR(cartella->modo) || !soloDiRoot(*cartella)) return false;
    }
    const auto file = esamina(percorso);
    return file && S_ISREG(file->modo) && soloDiRoot(*file) && file->dispositivo == eseguito.dispositivo &&
           file->inode == eseguito.inode;
}

std::optional<Processo> processo(std::int32_t pid, const fs::path& proc, const std::optional<std::string>& cmdline) {
    if (pid <= 0) return std::nullopt;
    const fs::path cartella = proc / std::to_string(pid);
    std::error_code e;
    const auto exe = fs::read_symlink(cartella / "exe", e);
    if (e) return std::nullopt;
    Processo p;
    p.pid = pid;
    p.eseguibile = senzaCancellato(exe.string());
    const auto cwd = fs::read_symlink(cartella / "cwd", e);
    const std::string argomenti = cmdline ? *cmdline : contenuto(cartella / "cmdline");
    p.programma = scriptDi(p.eseguibile, argomentiDaCmdline(argomenti), e ? fs::path("/") : cwd).value_or(p.eseguibile);
    p.nome = contenuto(cartella / "comm");
    if (!p.nome.empty() && p.nome.back() == '\n') p.nome.pop_back();
    p.avvio = avvioDaStat(contenuto(cartella / "stat"));
    struct stat eseguito {};
    p.portale = nomeDiPortale(p.eseguibile) && ::stat((cartella / "exe").c_str(), &eseguito) == 0 &&
                installatoDalSistema(exe.string(), statoDa(eseguito), esaminaFile);
    return p;
}

RegistroProcessi::RegistroProcessi(fs::path proc) : proc_(std::move(proc)) {}

std::optional<Impronta> RegistroProcessi::impronta(std::int32_t pid, bool interprete, bool conAvvio) const {
    const fs::path cartella = proc_ / std::to_string(pid);
    struct stat eseguibile {};
    if (::stat((cartella / "exe").c_str(), &eseguibile) != 0) return std::nullopt;
    Impronta i{0, eseguibile.st_dev, eseguibile.st_ino, {}};
    if (conAvvio) i.avvio = avvioDaStat(contenuto(cartella / "stat"));
    if (interprete) i.argomenti = contenuto(cartella / "cmdline");
    return i;
}

bool RegistroProcessi::uguale(std::int32_t pid, const Voce& voce) const {
    auto ora = impronta(pid, voce.interprete, voce.daRivedere);
    if (!ora) return false;
    if (!voce.daRivedere) ora->avvio = voce.impronta.avvio;
    return *ora == voce.impronta;
}

std::optional<Processo> RegistroProcessi::processo(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto noto = voci_.find(pid);
    if (noto != voci_.end()) {
        if (vista(pid, noto->second)) return noto->second.processo;
        voci_.erase(noto);
    }
    // The fingerprint comes first: a process that changes while it is read is read again next time.
    // Its command line is the one the process is read with: an exec after it changes the
    // executable the next look compares, a pid used again the start time read last.
    auto prima = impronta(pid, true, true);
    auto p = linuxcomune::processo(pid, proc_, prima ? std::optional(prima->argomenti) : std::nullopt);
    if (!p) return std::nullopt;
    const bool interprete = linuxcomune::interprete(p->eseguibile);
    if (!prima || prima->avvio != p->avvio) return p;
    if (!interprete) prima->argomenti.clear();
    voci_[pid] = Voce{std::move(*prima), *p, interprete, true, false};
    return p;
}

// True when the process is as read and now counts as looked at in this round.
bool RegistroProcessi::vista(std::int32_t pid, Voce& voce) const {
    if (voce.visto && !voce.daRivedere) return true;
    if (!uguale(pid, voce)) return false;
    voce.visto = true;
    voce.daRivedere = false;
    return true;
}

bool RegistroProcessi::invariati() {
    const auto prima = voci_.size();
    for (auto v = voci_.begin(); v != voci_.end();) v = vista(v->first, v->second) ? std::next(v) : voci_.erase(v);
    return voci_.size() == prima;
}

bool RegistroProcessi::invariato(std::int32_t pid) {
    const auto v = voci_.find(pid);
    if (v == voci_.end() || vista(pid, v->second)) return true;
    voci_.erase(v);
    return false;
}

void RegistroProcessi::nuovoGiro() {
    for (auto& [pid, voce] : voci_) voce.visto = false;
}

void RegistroProcessi::rivedi(std::int32_t pid) {
    if (const auto v = voci_.find(pid); v != voci_.end()) v->second.daRivedere = true;
}

void RegistroProcessi::tieni(const std::set<std::int32_t>& pid) {
    std::erase_if(voci_, [&](const auto& voce) { return !pid.count(voce.first); });
}

std::map<std::string, std::string> leggiVoceDesktop(const fs::path& file) { return voceDesktopDa(contenuto(file)); }

std::map<std::string, std::string> voceDesktopDa(const std::string& testo) {
    std::istringstream in(testo);
    std::map<std::string, std::string> voce;
    std::string riga;
    bool dentro = false;
    while (std::getline(in, riga)) {
        if (!riga.empty() && riga[0] == '[') {
            dentro = riga == "[Desktop Entry]";
            continue;
        }
        const auto uguale = riga.find('=');
        if (!dentro || riga.empty() || riga[0] == '#' || uguale == std::string::npos) continue;
        auto chiave = riga.substr(0, uguale);
        while (!chiave.empty() && chiave.back() == ' ') chiave.pop_back();
        auto valore = riga.substr(uguale + 1);
        valore.erase(0, valore.find_first_not_of(' '));
        voce.emplace(std::move(chiave), std::move(valore));
    }
    return voce;
}

namespace {

std::vector<std::string> lingue() {
    std::vector<std::string> elenco;
    for (const char* nome : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(nome); v && *v) {
            elenco.emplace_back(v);
            break;
        }
    if (const char* v = std::getenv("LANGUAGE"); v && *v) {
        std::istringstream parti(v);
        for (std::string l; std::getline(parti, l, ':');)
            if (!l.empty()) elenco.push_back(l);
    }
    return elenco;
}

// lang_COUNTRY.ENCODING@MODIFIER, in the order the desktop entry rules try its parts.
std::vector<std::string> varianti(const std::string& locale) {
    const auto chiocciola = locale.find('@');
    const std::string modificatore = chiocciola == std::string::npos ? "" : locale.substr(chiocciola);
    std::string resto = locale.substr(0, chiocciola);
    resto = resto.substr(0, resto.find('.'));
    const auto trattino = resto.find('_');
    const std::string lingua = resto.substr(0, trattino);
    std::vector<std::string> esito;
    if (trattino != std::string::npos) {
        if (!modificatore.empty()) esito.push_back(resto + modificatore);
        esito.push_back(resto);
    }
    if (!modificatore.empty()) esito.push_back(lingua + modificatore);
    esito.push_back(lingua);
    return esito;
}

}  // namespace

std::optional<std::string> nomeDellaVoce(const std::map<std::string, std::string>& voce) {
    for (const auto& locale : lingue()) {
        if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) continue;
        for (const auto& v : varianti(locale))
            if (const auto it = voce.find("Name[" + v + "]"); it != voce.end() && !it->second.empty())
                return it->second;
    }
    const auto it = voce.find("Name");
    if (it == voce.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::vector<std::string> argomentiExec(const std::string& exec) {
    std::vector<std::string> argomenti;
    std::string corrente;
    bool inCorso = false, virgolette = false, soloCodice = true;
    auto chiudi = [&] {
        if (inCorso && !(soloCodice && corrente.empty())) argomenti.push_back(corrente);
        corrente.clear();
        inCorso = false;
        soloCodice = true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char ch = exec[i];
        if (virgolette && ch == '\\' && i + 1 < exec.size()) {
            corrente += exec[++i];
            soloCodice = false;
            continue;
        }
        if (ch == '"') {
            virgolette = !virgolette;
            inCorso = true;
            soloCodice = false;
            continue;
        }
        if (!virgolette && (ch == ' ' || ch == '\t')) {
            chiudi();
            continue;
        }
        inCorso = true;
        if (ch == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%') corrente += '%', soloCodice = false;
            continue;
        }
        corrente += ch;
        soloCodice = false;
    }
    chiudi();
    return argomenti;
}

VociDesktop::VociDesktop(std::vector<fs::path> cartelle) : cartelle_(std::move(cartelle)) {}

VociDesktop VociDesktop::diSistema() {
    std::vector<fs::path> cartelle;
    const char* casa = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (casa && *casa)
        cartelle.emplace_back(fs::path(casa) / "applications");
    else if (home && *home)
        cartelle.emplace_back(fs::path(home) / ".local/share/applications");
    const char* dati = std::getenv("XDG_DATA_DIRS");
    std::istringstream elenco(dati && *dati ? dati : "/usr/local/share:/usr/share");
    for (std::string c; std::getline(elenco, c, ':');)
        if (!c.empty()) cartelle.emplace_back(fs::path(c) / "applications");
    return VociDesktop(std::move(cartelle));
}

void VociDesktop::aggiorna() {
    std::vector<fs::file_time_type> date;
    std::error_code e;
    for (const auto& c : cartelle_) date.push_back(fs::last_write_time(c, e));
    if (lette_ && date == date_) return;
    date_ = std::move(date);
    lette_ = true;
    voci_.clear();
    for (const auto& c : cartelle_) {
        for (fs::directory_iterator it(c, e), fine; !e && it != fine; it.increment(e)) {
            if (it->path().extension() != ".desktop") continue;
            auto v = leggiVoceDesktop(it->path());
            const auto nome = nomeDellaVoce(v);
            if (v["Type"] != "Application" || !nome) continue;
            const auto argomenti = argomentiExec(v["Exec"]);
            voci_.push_back(Voce{it->path().stem().string(), *nome, v["StartupWMClass"],
                                 argomenti.empty() ? std::string() : argomenti[0]});
        }
    }
}

std::optional<std::string> VociDesktop::nome(const std::string& classe, const Processo& p) {
    if (!lette_) aggiorna();
    auto minuscolo = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return std::tolower(ch); });
        return t;
    };
    const std::string base = fs::path(p.programma).filename().string();
    if (!classe.empty())
        for (const auto& v : voci_)
            if (v.classe == classe || (v.classe.empty() && minuscolo(v.id) == minuscolo(classe))) return v.nome;
    for (const auto& v : voci_)
        if (!v.comando.empty() && (v.comando == p.programma || v.comando == base)) return v.nome;
    return std::nullopt;
}

std::vector<Applicazione> applicazioniDi(const std::map<std::int32_t, Proprietario>& proprietari, VociDesktop& voci,
                                         RegistroProcessi& processi) {
    std::vector<std::pair<Processo, Applicazione>> elenco;
    std::set<std::int32_t> presenti;
    voci.aggiorna();
    for (const auto& [pid, proprietario] : proprietari) {
        presenti.insert(pid);
        auto p = processi.processo(pid);
        if (!p) continue;
        Applicazione a{.pid = pid, .eseguibile = p->programma};
        a.nomeLocalizzato = voci.nome(proprietario.classe, *p);
        if (!a.nomeLocalizzato) a.nomeLocalizzato = proprietario.classe.empty() ? p->nome : proprietario.classe;
        if (p->portale) a.identificatoreBundle = identificatorePortale;
        a.politica = proprietario.gestita && !p->portale ? politicaRegolare : 1;
        elenco.emplace_back(std::move(*p), std::move(a));
    }
    std::stable_sort(elenco.begin(), elenco.end(), [](const auto& a, const auto& b) {
        return a.first.avvio != b.first.avvio ? a.first.avvio < b.first.avvio : a.first.pid < b.first.pid;
    });
    processi.tieni(presenti);
    std::vector<Applicazione> esito;
    for (auto& [p, a] : elenco) esito.push_back(std::move(a));
    return esito;
}

}  // namespace controllo::linuxcomune
