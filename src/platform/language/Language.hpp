#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// The user's language. Messages are written in English where they are said and looked up in the
// catalogue of the user's language (GNU gettext, text domain "tarnwick-pair"); without one they stay
// English. A message with values names them in braces ("{name}: key added for {user}"), so that a
// translation may put them in another order.
namespace Language {

inline constexpr const char* textDomain = "tarnwick-pair";

// Takes the user's language from the environment and finds the catalogues: the build tree's for a
// program run from there, else the installed ones. Once, at the start of main, before any thread.
void setUp();

// Where <language>/LC_MESSAGES/tarnwick-pair.mo are looked for: $TARNWICK_LOCALE_DIR when set, the build
// tree's for a program run from there, else the installed folder: the one beside the program's own
// folder when it holds catalogues of ours (a package installs under /usr whatever the build was
// configured for, and an unpacked one anywhere), else the one the build was configured with.
std::string catalogueFolder();

// The language of the catalogue the messages come from ("de", "pt_BR"), or "" when they stay English.
std::string messagesLanguage();
// Whether the messages' language is written from right to left (its catalogue says so).
bool readsRightToLeft();

using Value = std::pair<std::string_view, std::string_view>;
using Values = std::initializer_list<Value>;

// `pattern` with each {name} of `values` replaced by its value, in one pass (a value's own braces stay as
// they are); other braces stay as written. A name is made of ASCII letters, digits and '_'.
std::string filled(std::string_view pattern, std::span<const Value> values);
inline std::string filled(std::string_view pattern, Values values)
{
    return filled(pattern, std::span<const Value>(values.begin(), values.size()));
}

} // namespace Language

// The message in the user's language, with its values filled in.
std::string i18n(const char* english);
std::string i18n(const char* english, Language::Values values);
// The form of the message for `count` in the user's language, with {count} and the values filled in.
std::string i18np(const char* singular, const char* plural, unsigned long count, Language::Values values = {});
// A short message whose sense depends on where it stands ("Add" on a button): `context` tells translators.
std::string i18nc(const char* context, const char* english);
// Marks a message for the catalogue without translating it here: it is translated where it is shown, or
// it travels as it is (the notes the phone receives are shown in the phone's own language choice).
constexpr const char* i18n_noop(const char* english) { return english; }
