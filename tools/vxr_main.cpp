// vxr: the command-line tool; everything it does is in the vxr_commands library.
#include "tools/VxrCommands.h"

int main(int argc, char** argv)
{
    return RunVxr(argc, argv);
}
