/* A C file with DOS line ends. */
#include <stdio.h>

int main(int argc, char *argv[])
{
    char c = '\n'; // newline
    printf("%s: \"%d\"\n", argv[0], argc); /* say "hi */
    return 0x1F + 1.5e10 + .5 + 12UL;
}
