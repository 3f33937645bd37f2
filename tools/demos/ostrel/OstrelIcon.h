#pragma once

// Ostrel's window icon, drawn rather than shipped: a payment card, in the large (32-pixel) and
// small (16-pixel) sizes the title bar, the task switcher and the minimised window take.

#include <QIcon>

QIcon OstrelIcon();
