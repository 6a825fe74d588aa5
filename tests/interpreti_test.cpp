#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/x11/processi.h"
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
        EXPECT_EQ(x11::operandoScript(c.interprete, c.argomenti), c.script) << riga;
    }
}

// An option's value that names a program is not the script, and a compiled program in the
// script's place does not stand for the process either: the interpreter does.
TEST(Interpreti, LoScriptNonEUnProgrammaCompilato) {
    CartellaTemporanea c;
    const auto script = c.file("s.py", "print(1)\n");
    const std::string compilato = CONTROLLO_ESEGUIBILE;
    EXPECT_EQ(x11::scriptDi("/usr/bin/python3", {"python3", "-W", compilato, "s.py"}, c.percorso()), script);
    EXPECT_FALSE(x11::scriptDi("/usr/bin/python3", {"python3", compilato}, c.percorso()));
    EXPECT_FALSE(x11::scriptDi("/usr/bin/wish8.6", {"wish", "-name", compilato, "s.py"}, c.percorso()));
    EXPECT_FALSE(x11::scriptDi("/usr/bin/python3", {"python3", "manca.py"}, c.percorso()));
}

}  // namespace

}  // namespace controllo::prova
