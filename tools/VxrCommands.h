// The subcommands of vxr; each takes the arguments after its name (argv[0] is
// the subcommand) and returns the process exit status.
#pragma once

int RunDump(int argc, char** argv);
int RunTokens(int argc, char** argv);
int RunRefs(int argc, char** argv);
int RunIndex(int argc, char** argv);
