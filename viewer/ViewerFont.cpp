/*
 * Defines the program-wide font object, which starts with QFont's default.
 */
#include "viewer/ViewerFont.h"

CFont g_fontView;
