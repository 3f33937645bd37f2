#pragma once

// The newer-Windows font and window-frame effects. On this platform the version test answers
// "later", desktop composition (glass) is never on, and windows keep the desktop's font, so the
// effects are not applied.

class QWidget;
class QRect;

bool IsWindowsVistaOrLater();
// Leaves the window's font as the desktop gives it.
void SetVistaFont(QWidget* form);
bool IsCompositionEnabled();
// Nothing to extend without composition.
void ExtendGlassFrame(QWidget* window, const QRect& margins);
