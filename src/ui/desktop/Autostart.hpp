#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// "Start at Login": the desktop's autostart entry (XDG autostart) that starts the app at login in
// the background. The entry is the launcher entry with the running program's path and the
// autostart keys.
namespace Autostart {

// $XDG_CONFIG_HOME/autostart/tarnwick-pair.desktop, with ~/.config when XDG_CONFIG_HOME is not set
// (or not an absolute path).
std::filesystem::path entryFile();

// The autostart entry made from the launcher entry's text: its [Desktop Entry] group with Exec
// starting `program` with --background, TryExec naming it, no startup notification (nothing
// appears for it to end), and the key that says the entry is enabled.
std::string entryFor(std::string_view launcherEntry, std::string_view program);

// Exec's form of one argument: quoted when it holds a character that the launcher would split or
// interpret, then escaped as every string value is (a backslash written as two).
std::string execArgument(std::string_view argument);

// Whether the entry exists and is not switched off (Hidden=true or X-GNOME-Autostart-enabled=false).
bool isOn(const std::filesystem::path& file);

// Writes the entry (atomically) for `program`, creating the autostart folder when needed; throws
// std::system_error naming the file that failed.
void turnOn(const std::filesystem::path& file, std::string_view program);
// Removes the entry; a missing one is fine. Throws std::system_error when it stays.
void turnOff(const std::filesystem::path& file);

} // namespace Autostart
