#pragma once

// filebridge as its process runs it: the engine on the Qt loop, the backdrop and the control's
// windows on the display, and the settings window with its tray icon (hidden at start).

// Runs the program until it is told to end: a shutdown request, "Exit" or the tray's "Shutdown"
// answered Yes, or a byte on `stopFd` (-1: none), each tracing the stop line; also when it cannot
// start. Returns the exit code: 0 once told to end, 1 when it could not start.
// REQUIRES: the QApplication exists; on its thread.
int RunFileBridge(int stopFd);
