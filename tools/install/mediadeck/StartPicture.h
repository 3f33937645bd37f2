#pragma once

// The start page's picture: the suite's card and PIN pad, drawn rather than read from a file, so
// the launcher shows it from any medium.

#include <QPixmap>

QPixmap StartPicture();
