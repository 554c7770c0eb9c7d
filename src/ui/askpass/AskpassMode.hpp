#pragma once

#include "ui/askpass/AskpassQuestion.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string_view>

class AskpassDialog;

// The app started by ssh as its askpass program (PairKit::Askpass): one dialog for the one question in
// its argument. Questions of servers set up side by side take turns through a lock in the app's folder,
// so one dialog is on screen at a time.
namespace AskpassMode {

// How long a question waits for an answer before it counts as unanswered.
inline constexpr std::chrono::minutes answerWithin{2};

// Whether this start is ssh's: the folder variable is set and not empty.
bool requested();

// Waits for its turn, asks, answers ssh and returns the exit status. `within` is the time the dialog
// waits for an answer.
int run(int argc, char** argv, std::chrono::milliseconds within = answerWithin);

// The question the process `ssh` asks with `prompt`, its kind and server from the environment. Recorded
// in the folder's markers; a secret question this ssh asked before is marked refused. Called in turn.
AskpassQuestion question(std::string_view prompt, pid_t ssh, const std::filesystem::path& folder);

// Where an answer goes: ssh reads it from our standard output; our standard error is ssh's, which the
// app reads; `ssh` is the process that asked.
struct Ends {
    int answer = STDOUT_FILENO;
    int notes = STDERR_FILENO;
    pid_t ssh = 0;
};

// Gives ssh the closed dialog's answer, or what no answer means for its kind; returns the exit status.
int deliver(AskpassDialog& dialog, const Ends& ends);
// What no answer means: a secret question ends ssh with the unanswered line on its standard error (else
// ssh would send an empty password and ask again), a yes/no question answers "no", a confirmation fails.
int unanswered(AskpassQuestion::Kind kind, const Ends& ends);

} // namespace AskpassMode
