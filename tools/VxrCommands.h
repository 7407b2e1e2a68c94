// The subcommands of vxr; each takes the arguments after its name (argv[0] is
// the subcommand) and returns the process exit status.
#pragma once

#include <memory>
#include <string>

class CXRefDatabase;

/// Loads a database for command; on failure the reason is on standard error
/// and the result null. Made the current database.
std::unique_ptr<CXRefDatabase> LoadDatabase(const char* command, const std::string& path);

int RunDump(int argc, char** argv);
int RunTokens(int argc, char** argv);
int RunRefs(int argc, char** argv);
int RunIndex(int argc, char** argv);
// What a name means (tools/QueryCommands.cpp).
int RunDefs(int argc, char** argv);
int RunCallers(int argc, char** argv);
int RunCallees(int argc, char** argv);
int RunIncluders(int argc, char** argv);
int RunRefsClassified(int argc, char** argv);
/// cscope's command line and line-oriented protocol, for editors.
int RunCscope(int argc, char** argv);
