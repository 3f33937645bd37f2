#pragma once

// A main window placed in the free area of its screen (the screen without its panels and docks):
// centred, as large as it was made or as the area lets it be, with its whole frame, title bar and
// borders included, inside the area. The window manager puts the frame around the window only
// once it shows, so the window is fitted again then, once.
//
// Thread: the window thread.

class QWidget;

namespace platform {

// Places `window`, a top-level widget made at its size and not yet shown, and fits its frame
// once the window manager has framed it. Without a screen it stays as it is.
void PlaceInFreeArea(QWidget& window);

}  // namespace platform
