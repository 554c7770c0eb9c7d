#include "ui/askpass/AskpassQuestion.hpp"

#include "platform/language/Language.hpp"

#include <vector>

namespace {

// ssh's yes/no question, first asked and asked again after an answer it did not take.
bool asksYesOrNo(std::string_view text)
{
    return text.find("(yes/no") != std::string_view::npos || text.find("Please type 'yes'") != std::string_view::npos;
}

// ssh asks about a key while known_hosts holds another for the server (of another type, or when told
// not to be strict): trusting it would hide what a changed key may mean.
bool anotherKeyKnown(std::string_view text)
{
    return text.find("keys of different type are already known") != std::string_view::npos
        || text.find("REMOTE HOST IDENTIFICATION HAS CHANGED") != std::string_view::npos;
}

// The lines are views into `text`, which must outlive them. Blank lines in the middle are kept,
// but a final line break adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        result.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return result;
}

} // namespace

std::string_view AskpassQuestion::secretName() const
{
    const auto mentions = [this](std::string_view word) { return prompt.find(word) != std::string::npos; };
    // Tested first, so a prompt with both words is about a passphrase.
    if (mentions("passphrase")) return "passphrase";
    if (mentions("password") || mentions("Password")) return "password";
    return "answer";
}

std::string AskpassQuestion::title() const
{
    if (server.empty()) return "Tarnwick Pair";
    // The titles of the dialogs that ask ssh's questions, which task bars show.
    const Language::Values named{{"server", server}};
    switch (kind) {
    case Kind::secret:
        // TRANSLATORS: a window title; {server} is the server's name in the list.
        if (secretName() == "password") return i18n("Password for {server}", named);
        // TRANSLATORS: a window title: ssh asks for the passphrase of a key; {server} is the server's name.
        if (secretName() == "passphrase") return i18n("Passphrase for {server}", named);
        break;
    // TRANSLATORS: a window title: ssh asks whether to trust a new host key; {server} is the server's name.
    case Kind::yesNo: return i18n("Trust {server}?", named);
    // TRANSLATORS: a window title: the server shows another host key than known; {server} is its name.
    case Kind::changedKey: return i18n("Another host key for {server}", named);
    case Kind::confirm:
    case Kind::notice: break;
    }
    // TRANSLATORS: a window title: ssh asks something else; {server} is the server's name in the list.
    return i18n("Question from {server}", named);
}

AskpassQuestion::Kind AskpassQuestion::kindOf(std::string_view prompt, std::string_view promptHint)
{
    // The hint outranks the wording: with "confirm" even a text holding "(yes/no" is a
    // confirmation.
    if (promptHint == "confirm") return Kind::confirm;
    if (promptHint == "none") return Kind::notice;
    if (!asksYesOrNo(prompt)) return Kind::secret;
    return anotherKeyKnown(prompt) ? Kind::changedKey : Kind::yesNo;
}

std::string AskpassQuestion::withoutClosingQuestion(std::string_view prompt)
{
    // `kept` points into this string, so it has to stay alive until the loop below is done.
    // Trimming first also makes the closing question the last line.
    const std::string whole = trimmed(prompt);
    std::vector<std::string_view> kept = lines(whole);
    if (kept.size() > 1 && asksYesOrNo(kept.back())) kept.pop_back();
    std::string text;
    for (const std::string_view line : kept) {
        // Also drops blank lines at the start, as `text` is still empty after them.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return trimmed(text);
}

std::string AskpassQuestion::trimmed(std::string_view prompt)
{
    const auto end = prompt.find_last_not_of(" \t\r\n");
    return std::string(end == std::string_view::npos ? std::string_view{} : prompt.substr(0, end + 1));
}
