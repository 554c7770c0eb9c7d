#pragma once

#include "setup/edits/NewServer.hpp"
#include "setup/list/PairConfig.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace PairKit {

// One change of the server list, made to the list as the file holds it at that moment (never to a
// copy read earlier): it changes `list` in place, or leaves it and gives the sentence that refuses it.
using ListEdit = std::function<std::optional<std::string>(PairConfig& list)>;

// Appends the entry the add rule (entryToAdd) makes, or refuses as that rule does.
ListEdit adding(NewServer server);
// Removes every entry of that name; refused with "There's no server called {name}." when there is none.
ListEdit removing(std::string name);

struct ListEditResult {
    enum class Outcome { saved, refused, unreadable, unsaved };
    Outcome outcome = Outcome::saved;
    PairConfig list = {};     // saved: the list written; refused: the list as read
    std::string message = {}; // refused: the refusal; unreadable: "Couldn't read …"; unsaved: "Couldn't save …"
};

// Applies `edit` to the server list file as one step among every program that edits it: under the
// list's lock, reads the file (no file: the first list), applies the edit and replaces the file
// atomically. A file that can't be read or used is left exactly as it is.
ListEditResult editServerList(const std::filesystem::path& file, const ListEdit& edit);

} // namespace PairKit
