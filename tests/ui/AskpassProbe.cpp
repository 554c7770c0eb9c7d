// The app's askpass mode with a short wait for an answer, so that a test sees what a question left
// unanswered does to the process that asked, without waiting two minutes.
#include "ui/askpass/AskpassMode.hpp"

int main(int argc, char** argv)
{
    return AskpassMode::run(argc, argv, std::chrono::milliseconds(300));
}
