#pragma once

// Names the application as its launcher entry does ("Tarnwick Pair", desktop file "tarnwick-pair") and
// gives its windows the app's style and icon. Once the QApplication exists; the same for the app and for
// its askpass dialogs, so desktops show both as the one app.
void identifyApplication();
