#pragma once

class QWidget;
struct ActivationRequest;

// Names the window after the app's launcher entry, so that docks and task bars give it the entry's
// icon: on X11 both parts of WM_CLASS are the desktop file name, which the entry's StartupWMClass
// repeats (on Wayland Qt sends that name as the app id). Done once the window exists, before it shows.
void nameWindowAfterLauncherEntry(QWidget& window);

// Hands a later start's proof of launch to the desktop just before the window is brought forward: on
// Wayland the token that Qt's activation request then uses; on X11 the startup id, put on the window
// for the window manager, and the message that ends the launcher's busy feedback.
void prepareActivation(QWidget& window, const ActivationRequest& request);
