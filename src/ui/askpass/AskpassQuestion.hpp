#pragma once

#include <string>
#include <string_view>

// One question ssh asks through its askpass program, read from its argument and environment. No Qt, so
// the reading is plain logic.
struct AskpassQuestion {
    enum class Kind {
        secret, // a password or a key's passphrase, answered with the text typed
        yesNo,  // whether to trust a host key, answered "yes" or "no"
        changedKey, // whether to trust a key while another is known for the server: always answered "no"
        confirm, // SSH_ASKPASS_PROMPT=confirm: answered by the exit status alone
        notice, // SSH_ASKPASS_PROMPT=none: shown until ssh ends the program
    };

    Kind kind = Kind::secret;
    std::string prompt; // ssh's text, as given
    std::string server; // the server list entry's name; empty when the ssh run named none
    bool refused = false; // the same ssh process asked this before, so the last answer was refused

    // What a secret question asks for, as the note about a refused answer names it: "passphrase",
    // "password", or "answer" for other secrets (a one-time code, say).
    std::string_view secretName() const;

    // The dialog's window title, which task bars and window switchers show: what is asked and for
    // which server ("Password for web1", "Trust web1?"); the app's name when the ssh run named none.
    std::string title() const;

    // The kind of `prompt`, given the value of SSH_ASKPASS_PROMPT (empty when unset).
    static Kind kindOf(std::string_view prompt, std::string_view promptHint);
    // ssh's text of a yes/no question without its closing "Are you sure … (yes/no/[fingerprint])?" line,
    // which the dialog's buttons replace. A question that is only that line stays as it is.
    static std::string withoutClosingQuestion(std::string_view prompt);
    // The prompt without the trailing blank and line breaks ssh leaves for a terminal's cursor.
    static std::string trimmed(std::string_view prompt);
};
