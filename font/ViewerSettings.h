// Start-up and shut-down of the viewer font: read from section "Font" of the
// profile file before the first window, written back at exit (only what changed).
#pragma once

/// Reads g_lfView from section "Font", makes g_fontView from it and keeps a
/// copy in g_lfViewSaved.
void LoadViewerSettings();
/// Writes to section "Font" what differs between g_lfView and g_lfViewSaved.
void SaveViewerSettings();
