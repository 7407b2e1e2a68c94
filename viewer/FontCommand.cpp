// The Font command of the child window (command 32769).
#include "shell/CSplitter.h"

void CSplitter::OnSetFont()
{
}
