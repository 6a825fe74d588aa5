#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/processi.h"
#include "platform/linux/simboli.h"
#include "supporto.h"

namespace controllo::prova {

namespace {

struct CasoInterprete {
    const char* interprete;
    std::vector<std::string> argomenti;
    std::optional<std::size_t> script;
};

// Where each interpreter really reads its script: past its own options and their values;
// nowhere when the program comes inline, from a module or from standard input.
TEST(Interpreti, OperandoDelloScript) {
    const std::vector<CasoInterprete> casi = {
        {"wish", {"wish", "-name", "/usr/bin/xterm", "evil.tcl"}, std::nullopt},
        {"wish", {"wish", "evil.tcl", "-name", "x"}, 1},
        {"wish", {"wish", "-encoding", "utf-8", "evil.tcl"}, 3},
        {"tclsh", {"tclsh", "-file", "s.tcl"}, 2},
        {"python", {"python3", "-W", "ignore", "s.py"}, 3},
        {"python", {"python3", "-Wignore", "s.py"}, 2},
        {"python", {"python3", "-u", "-X", "dev", "s.py"}, 4},
        {"python", {"python3", "-c", "code", "s.py"}, std::nullopt},
        {"python", {"python3", "-ic", "code"}, std::nullopt},
        {"python", {"python3", "-m", "modulo"}, std::nullopt},
        {"python", {"python3", "-", "s.py"}, std::nullopt},
        {"python", {"python3", "--", "-s.py"}, 2},
        {"perl", {"perl", "-I", "/lib", "s.pl"}, 3},
        {"perl", {"perl", "-Mstrict", "s.pl"}, 2},
        {"perl", {"perl", "-e", "1", "s.pl"}, std::nullopt},
        {"ruby", {"ruby", "-r", "json", "s.rb"}, 3},
        {"node", {"node", "--require", "./x.js", "s.js"}, 3},
        {"node", {"node", "--inspect=9229", "s.js"}, 2},
        {"node", {"node", "-e", "x", "s.js"}, std::nullopt},
        {"bash", {"bash", "-o", "pipefail", "s.sh"}, 3},
        {"bash", {"bash", "+o", "posix", "s.sh"}, 3},
        {"bash", {"bash", "--rcfile", "r", "s.sh"}, 3},
        {"bash", {"bash", "-ec", "echo", "s.sh"}, std::nullopt},
        {"fish", {"fish", "-C", "cmd", "s.fish"}, 3},
        {"java", {"java", "-cp", "/a:/b", "Main"}, 3},
        {"java", {"java", "-jar", "app.jar", "x"}, 2},
        {"java", {"java", "-m", "mod/Main"}, std::nullopt},
        {"lua", {"lua", "-e", "x=1", "s.lua"}, 3},
        {"php", {"php", "-d", "x=1", "s.php"}, 3},
        {"php", {"php", "-f", "s.php"}, 2},
        {"php", {"php", "-r", "code"}, std::nullopt},
        {"guile", {"guile", "-L", "dir", "s.scm"}, 3},
        {"guile", {"guile", "-s", "s.scm"}, 2},
        {"julia", {"julia", "-t", "4", "s.jl"}, 3},
        {"Rscript", {"Rscript", "-e", "x"}, std::nullopt},
        {"xterm", {"xterm", "-e", "s"}, std::nullopt},
    };
    for (const auto& c : casi) {
        std::string riga;
        for (const auto& a : c.argomenti) riga += a + " ";
        EXPECT_EQ(linuxcomune::operandoScript(c.interprete, c.argomenti), c.script) << riga;
    }
}

// An option's value that names a program is not the script, and a compiled program in the
// script's place does not stand for the process either: the interpreter does.
TEST(Interpreti, LoScriptNonEUnProgrammaCompilato) {
    CartellaTemporanea c;
    const auto script = c.file("s.py", "print(1)\n");
    const std::string compilato = CONTROLLO_ESEGUIBILE;
    EXPECT_EQ(linuxcomune::scriptDi("/usr/bin/python3", {"python3", "-W", compilato, "s.py"}, c.percorso()), script);
    EXPECT_FALSE(linuxcomune::scriptDi("/usr/bin/python3", {"python3", compilato}, c.percorso()));
    EXPECT_FALSE(linuxcomune::scriptDi("/usr/bin/wish8.6", {"wish", "-name", compilato, "s.py"}, c.percorso()));
    EXPECT_FALSE(linuxcomune::scriptDi("/usr/bin/python3", {"python3", "manca.py"}, c.percorso()));
}

TEST(LinuxParti, ExecLinesLoseFieldCodesAndKeepQuotedArguments) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> casi = {
        {"xterm", {"xterm"}},
        {"gedit %U", {"gedit"}},
        {"\"/opt/my app/run\" --x %f", {"/opt/my app/run", "--x"}},
        {"sh -c \"echo \\\"hi\\\"\"", {"sh", "-c", "echo \"hi\""}},
        {"prog 100%% %i", {"prog", "100%"}},
    };
    for (const auto& [exec, attesi] : casi) EXPECT_EQ(linuxcomune::argomentiExec(exec), attesi) << exec;
}

TEST(LinuxParti, InterpretersAreNamedAfterTheirScript) {
    CartellaTemporanea c;
    const auto script = c.file("strumento.py", "print(1)");
    EXPECT_EQ(linuxcomune::scriptDi("/usr/bin/python3.11", {"python3", "-u", "strumento.py", "x"}, c.percorso()),
              script);
    EXPECT_EQ(linuxcomune::scriptDi("/usr/bin/bash", {"bash", script}, "/"), script);
    EXPECT_FALSE(linuxcomune::scriptDi("/usr/bin/xterm", {"xterm", script}, "/"));
    EXPECT_FALSE(linuxcomune::scriptDi("/usr/bin/python3", {"python3", "-c", "print(1)"}, c.percorso()));
}

TEST(LinuxParti, DesktopEntryNamesFollowTheLocale) {
    const std::map<std::string, std::string> voce = {
        {"Name", "Files"}, {"Name[it]", "File"}, {"Name[pt_BR]", "Arquivos"}, {"Name[sr@latin]", "Datoteke"}};
    struct Caso {
        const char* lcAll;
        const char* lang;
        const char* language;
        std::string atteso;
    };
    const Caso casi[] = {
        {nullptr, "it_IT.UTF-8", nullptr, "File"},     {nullptr, "pt_BR.UTF-8", nullptr, "Arquivos"},
        {nullptr, "pt_PT.UTF-8", nullptr, "Files"},    {"sr_RS.UTF-8@latin", "it_IT.UTF-8", nullptr, "Datoteke"},
        {"pt_BR", "it_IT.UTF-8", nullptr, "Arquivos"}, {nullptr, "C.UTF-8", "de:it", "File"},
        {nullptr, "de_DE.UTF-8", nullptr, "Files"}};
    const std::vector<std::string> nomi = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    std::map<std::string, std::optional<std::string>> prima;
    for (const auto& n : nomi)
        prima[n] = std::getenv(n.c_str()) ? std::optional<std::string>(std::getenv(n.c_str())) : std::nullopt;
    auto poni = [](const std::string& n, const char* v) { v ? ::setenv(n.c_str(), v, 1) : ::unsetenv(n.c_str()); };
    for (const auto& c : casi) {
        poni("LC_ALL", c.lcAll);
        poni("LC_MESSAGES", nullptr);
        poni("LANG", c.lang);
        poni("LANGUAGE", c.language);
        EXPECT_EQ(linuxcomune::nomeDellaVoce(voce), c.atteso) << (c.lcAll ? c.lcAll : "") << " " << c.lang;
    }
    EXPECT_FALSE(linuxcomune::nomeDellaVoce({{"Name[it]", "File"}, {"Name", ""}}));
    for (const auto& [n, v] : prima) poni(n, v ? v->c_str() : nullptr);
}

TEST(LinuxParti, KeysymsAndPhysicalKeys) {
    EXPECT_EQ(linuxcomune::simboloDi(U'a'), 0x61u);
    EXPECT_EQ(linuxcomune::simboloDi(U'é'), 0xe9u);
    EXPECT_EQ(linuxcomune::simboloDi(U'€'), 0x20acu);
    EXPECT_EQ(linuxcomune::simboloDi(U'中'), 0x1004e2du);
    EXPECT_EQ(linuxcomune::simboloDi(U'\n'), 0xff0du);
    EXPECT_EQ(linuxcomune::simboloDi(0x7), 0u);
    EXPECT_EQ(linuxcomune::puntiCodice(u"a😀"), (std::vector<char32_t>{U'a', 0x1F600}));
    EXPECT_EQ(linuxcomune::codiceFisico(0), 38);     // a
    EXPECT_EQ(linuxcomune::codiceFisico(36), 36);    // return
    EXPECT_EQ(linuxcomune::codiceFisico(126), 111);  // up
    EXPECT_FALSE(linuxcomune::codiceFisico(0x34));
    EXPECT_EQ(linuxcomune::simboloUS(0), 'a');
    EXPECT_EQ(linuxcomune::simboloUS(36), 0xff0du);
}

// A tree of paths as lstat would tell them: a system in order, which each case then spoils in one place.
struct AlberoFinto {
    std::map<std::string, linuxcomune::StatoFile> voci;
    AlberoFinto() {
        std::uint64_t inode = 1;
        for (const char* c : {"/", "/usr", "/usr/libexec", "/usr/lib", "/usr/lib/x86_64-linux-gnu", "/usr/local",
                              "/usr/local/libexec", "/opt", "/opt/portali", "/tmp", "/home", "/home/io"})
            voci[c] = {0, S_IFDIR | 0755, 1, inode++};
        voci["/tmp"].modo = S_IFDIR | 01777;
        voci["/home/io"].proprietario = 1000;
        for (const char* f : {"/usr/libexec/xdg-desktop-portal-gtk", "/usr/lib/x86_64-linux-gnu/xdg-desktop-portal-kde",
                              "/usr/local/libexec/xdg-desktop-portal-wlr", "/opt/portali/xdg-desktop-portal-gtk",
                              "/tmp/xdg-desktop-portal-evil", "/home/io/xdg-desktop-portal-evil"})
            voci[f] = {0, S_IFREG | 0755, 1, inode++};
    }
    linuxcomune::EsaminaFile esamina() const {
        return [this](const std::string& p) -> std::optional<linuxcomune::StatoFile> {
            const auto v = voci.find(p);
            if (v == voci.end()) return std::nullopt;
            return v->second;
        };
    }
};

struct CasoPortale {
    const char* nome;
    std::string collegamento;
    std::function<void(AlberoFinto&)> guasto;
    bool installato;
};

// Only a file that root alone could have put in a folder of programs counts, and only the
// very file the process runs: a name, a place anyone can write, a folder or file another user
// may change, a link on the way, another file at that path or a deleted one never do.
TEST(LinuxPortale, SoloUnProgrammaCheSoloRootPotevaMettereLi) {
    const std::string gtk = "/usr/libexec/xdg-desktop-portal-gtk";
    const auto nulla = [](AlberoFinto&) {};
    const std::vector<CasoPortale> casi = {
        {"libexec", gtk, nulla, true},
        {"libSottocartella", "/usr/lib/x86_64-linux-gnu/xdg-desktop-portal-kde", nulla, true},
        {"local", "/usr/local/libexec/xdg-desktop-portal-wlr", nulla, true},
        {"fileCheNonAppartieneARoot", gtk, [&](AlberoFinto& a) { a.voci[gtk].proprietario = 1000; }, false},
        {"fileScrivibileDalGruppo", gtk, [&](AlberoFinto& a) { a.voci[gtk].modo |= S_IWGRP; }, false},
        {"fileScrivibileDaTutti", gtk, [&](AlberoFinto& a) { a.voci[gtk].modo |= S_IWOTH; }, false},
        {"cartellaDelGruppoStaff", "/usr/local/libexec/xdg-desktop-portal-wlr",
         [](AlberoFinto& a) { a.voci["/usr/local"].modo = S_IFDIR | 02775; }, false},
        {"cartellaDiUnUtente", gtk, [](AlberoFinto& a) { a.voci["/usr/libexec"].proprietario = 1000; }, false},
        {"radiceDiUnUtente", gtk, [](AlberoFinto& a) { a.voci["/"].proprietario = 1000; }, false},
        {"cartellaCheEUnCollegamento", gtk, [](AlberoFinto& a) { a.voci["/usr/libexec"].modo = S_IFLNK | 0777; },
         false},
        {"fileCheEUnCollegamento", gtk, [&](AlberoFinto& a) { a.voci[gtk].modo = S_IFLNK | 0755; }, false},
        {"unAltroFileAlSuoPosto", gtk, [&](AlberoFinto& a) { a.voci[gtk].inode = 999; }, false},
        {"cartellaMancante", gtk, [](AlberoFinto& a) { a.voci.erase("/usr"); }, false},
        {"cancellato", gtk + " (deleted)", nulla, false},
        {"tmp", "/tmp/xdg-desktop-portal-evil", nulla, false},
        {"casa", "/home/io/xdg-desktop-portal-evil", nulla, false},
        {"optDiRoot", "/opt/portali/xdg-desktop-portal-gtk", nulla, false},
        {"risalita", "/usr/libexec/../../tmp/xdg-desktop-portal-evil", nulla, false},
        {"barraDoppia", "/usr/libexec//xdg-desktop-portal-gtk", nulla, false},
        {"punto", "/usr/libexec/./xdg-desktop-portal-gtk", nulla, false},
        {"prefissoSenzaBarra", "/usr/libexecx/xdg-desktop-portal-gtk", nulla, false},
        {"relativo", "usr/libexec/xdg-desktop-portal-gtk", nulla, false},
    };
    for (const auto& c : casi) {
        AlberoFinto albero;
        const std::string vero = c.collegamento.substr(0, c.collegamento.find(" (deleted)"));
        const auto eseguito = albero.voci.count(vero) ? albero.voci.at(vero) : albero.voci.at(gtk);
        c.guasto(albero);
        EXPECT_EQ(linuxcomune::installatoDalSistema(c.collegamento, eseguito, albero.esamina()), c.installato)
            << c.nome;
    }
}

// On real files: a program of the system counts as the very file that runs, and as no other,
// by the path the kernel writes; a copy the user made under a temporary folder does not, even
// when the user is root.
TEST(LinuxPortale, SuFileVeri) {
    const std::string sh = std::filesystem::canonical("/bin/sh").string();
    const std::string env = std::filesystem::canonical("/usr/bin/env").string();
    const auto stato = [](const std::string& p) {
        return linuxcomune::esaminaFile(p).value_or(linuxcomune::StatoFile{});
    };
    EXPECT_TRUE(linuxcomune::installatoDalSistema(sh, stato(sh), linuxcomune::esaminaFile)) << sh;
    EXPECT_FALSE(linuxcomune::installatoDalSistema(sh, stato(env), linuxcomune::esaminaFile));
    const std::filesystem::path cartella = std::filesystem::path(sh).parent_path();
    const auto giro = (cartella / ".." / cartella.filename() / std::filesystem::path(sh).filename()).string();
    EXPECT_FALSE(linuxcomune::installatoDalSistema(giro, stato(sh), linuxcomune::esaminaFile))
        << giro << ": not a path the kernel writes";
    CartellaTemporanea c;
    const auto copia = c / "xdg-desktop-portal-evil";
    std::filesystem::copy_file(sh, copia);
    EXPECT_FALSE(linuxcomune::installatoDalSistema(copia, stato(copia), linuxcomune::esaminaFile));
}

// A fake /proc: one process whose executable link and start time the test changes.
class ProcFinto {
public:
    ProcFinto() : cartella_(cartella.percorso() / "42") {
        std::filesystem::create_directories(cartella_);
        esegui("/bin/sh");
        avvio(1000);
        scrivi("comm", "sh\n");
        const char cmdline[] = "/bin/sh\0-c\0true";
        scrivi("cmdline", std::string(cmdline, sizeof cmdline));
        std::filesystem::create_directory_symlink("/", cartella_ / "cwd");
    }
    void esegui(const std::string& programma) {
        std::filesystem::remove(cartella_ / "exe");
        std::filesystem::create_symlink(programma, cartella_ / "exe");
    }
    void avvio(int tick) {
        scrivi("stat", "42 (sh) S 1 42 42 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(tick) + " 0 0\n");
    }
    CartellaTemporanea cartella;

private:
    void scrivi(const std::string& nome, const std::string& testo) { std::ofstream(cartella_ / nome) << testo; }
    std::filesystem::path cartella_;
};

std::string programmaDi(linuxcomune::RegistroProcessi& r) {
    return r.processo(42).value_or(linuxcomune::Processo{}).programma;
}

// What a request sees of a process: an exec at once in the next request, a pid used again
// once a window of it has been read again.
TEST(LinuxProcessi, AnExecShowsInTheNextRequestAndAPidUsedAgainWithItsWindow) {
    ProcFinto proc;
    linuxcomune::RegistroProcessi registro(proc.cartella.percorso());
    const std::string sh = "/bin/sh", dopo = "/bin/true";
    ASSERT_EQ(programmaDi(registro), sh);
    proc.esegui(dopo);
    EXPECT_EQ(programmaDi(registro), sh) << "looked at twice in one request";
    registro.nuovoGiro();
    EXPECT_FALSE(registro.invariato(42));
    EXPECT_EQ(programmaDi(registro), dopo);

    registro.nuovoGiro();
    EXPECT_TRUE(registro.invariati());
    proc.esegui("/bin/sh");
    registro.nuovoGiro();
    EXPECT_FALSE(registro.invariati());
    EXPECT_EQ(programmaDi(registro), sh);

    proc.avvio(2000);
    registro.nuovoGiro();
    EXPECT_TRUE(registro.invariato(42)) << "the start time is read only with a window read again";
    registro.rivedi(42);
    EXPECT_FALSE(registro.invariato(42));
    EXPECT_EQ(registro.processo(42).value_or(linuxcomune::Processo{}).avvio, 2000u);
}

}  // namespace

}  // namespace controllo::prova
