#pragma once

#include <QIcon>

// The app's QR-viewfinder icon, drawn at the sizes trays and window lists ask for. The desktop's copy
// is resources/tarnwick-pair.svg, which follows the same geometry.
QIcon appIcon();
