#include "platform/process/ChildProcess.hpp"

#include "platform/files/FileDescriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <utility>

extern char** environ;

namespace Platform {
namespace {

struct Pipe {
    FileDescriptor readEnd, writeEnd;
};

// Keeps a pipe end off descriptors 0 to 2 (free when the caller closed its standard streams), where the
// child's own dup2 onto the same number would leave it marked close-on-exec.
bool liftAboveStandardStreams(FileDescriptor& fd)
{
    if (fd.get() > 2) return true;
    const int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (lifted < 0) return false;
    fd.reset(lifted);
    return true;
}

std::optional<Pipe> makePipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    Pipe pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
    if (!liftAboveStandardStreams(pipe.readEnd) || !liftAboveStandardStreams(pipe.writeEnd)) return std::nullopt;
    return pipe;
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&attributes_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// While alive, a write to a pipe whose reader has gone fails with EPIPE instead of killing the process;
// a SIGPIPE raised meanwhile on this thread is taken back before the old mask returns.
class SigpipeBlocked {
public:
    SigpipeBlocked()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        ::sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlocked()
    {
        sigset_t pending;
        if (!wasPending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            ::sigtimedwait(&pipe_, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t pipe_, previous_;
    bool wasPending_ = false;
};

struct Reader {
    FileDescriptor fd;
    const ChunkSink* sink;

    void readOnce()
    {
        std::array<std::uint8_t, 65536> chunk;
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n > 0) (*sink)(ByteView(chunk.data(), static_cast<std::size_t>(n)));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
    }
};

struct Writer {
    FileDescriptor fd;
    std::string_view pending;

    void writeSome()
    {
        const ssize_t n = ::write(fd.get(), pending.data(), pending.size());
        if (n >= 0) pending.remove_prefix(static_cast<std::size_t>(n));
        // The child may leave without reading; what it did not take is dropped.
        else if (errno != EINTR && errno != EAGAIN) pending = {};
        if (pending.empty()) fd.reset();
    }
};

// Moves bytes until the child has closed both output streams and taken (or refused) all its input.
void pump(Reader& output, Reader& error, Writer& input)
{
    const SigpipeBlocked sigpipeBlocked;
    while (output.fd || error.fd || input.fd) {
        std::array<pollfd, 3> fds{};
        std::array<std::function<void()>, 3> handlers;
        std::size_t count = 0;
        for (Reader* reader : {&output, &error}) {
            if (!reader->fd) continue;
            fds[count] = {reader->fd.get(), POLLIN, 0};
            handlers[count++] = [reader] { reader->readOnce(); };
        }
        if (input.fd) {
            fds[count] = {input.fd.get(), POLLOUT, 0};
            handlers[count++] = [&input] { input.writeSome(); };
        }
        if (::poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) continue;
            // Without poll nothing can be moved; closing our ends lets the child run to its end.
            output.fd.reset();
            error.fd.reset();
            input.fd.reset();
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (fds[i].revents != 0) handlers[i]();
    }
}

// The caller's environment with the additions in place of the variables of the same name. The strings
// live in `storage`, which must outlive the returned pointers.
std::vector<char*> childEnvironment(const Environment& additions, std::vector<std::string>& storage)
{
    std::vector<char*> envp;
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        const auto replaced = std::find_if(additions.begin(), additions.end(),
                                           [&](const auto& addition) { return addition.first == name; });
        if (replaced == additions.end()) envp.push_back(*variable);
    }
    storage.reserve(additions.size());
    for (const auto& [name, value] : additions) {
        storage.push_back(name + "=" + value);
        envp.push_back(storage.back().data());
    }
    envp.push_back(nullptr);
    return envp;
}

int terminationStatus(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return -1;
}

// Waits for the child when it goes out of scope, so that even an exception from a sink leaves no zombie.
// Declared before the pipe ends, it runs after they are closed and the child can no longer block on them.
class Reaper {
public:
    explicit Reaper(pid_t pid) : pid_(pid) {}
    ~Reaper()
    {
        if (pid_ > 0) terminationStatus(pid_);
    }
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;
    int status() { return terminationStatus(std::exchange(pid_, -1)); }

private:
    pid_t pid_;
};

} // namespace

std::optional<int> runChild(const ChildRequest& request, const ChunkSink& onOutput, const ChunkSink& onError)
{
    std::optional<Pipe> output = makePipe();
    std::optional<Pipe> error = request.captureError ? makePipe() : std::optional<Pipe>(Pipe{});
    std::optional<Pipe> input = request.input ? makePipe() : std::optional<Pipe>(Pipe{});
    if (!output || !error || !input) return std::nullopt;

    SpawnActions actions;
    if (request.input) ::posix_spawn_file_actions_adddup2(actions.get(), input->readEnd.get(), STDIN_FILENO);
    else if (!request.inheritInput)
        ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), output->writeEnd.get(), STDOUT_FILENO);
    if (request.captureError) ::posix_spawn_file_actions_adddup2(actions.get(), error->writeEnd.get(), STDERR_FILENO);
    // Descriptors that other code opened without close-on-exec stay out of the child as well.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.path.c_str()));
    for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> addedVariables;
    std::vector<char*> envp = request.environment.empty() ? std::vector<char*>{}
                                                          : childEnvironment(request.environment, addedVariables);

    SpawnAttributes attributes;
    pid_t pid = 0;
    if (::posix_spawn(&pid, request.path.c_str(), actions.get(), attributes.get(), argv.data(),
                      envp.empty() ? environ : envp.data()) != 0)
        return std::nullopt;
    Reaper child(pid);

    // Only the child may hold these ends, or the streams would never reach their end.
    output->writeEnd.reset();
    error->writeEnd.reset();
    input->readEnd.reset();
    if (input->writeEnd) ::fcntl(input->writeEnd.get(), F_SETFL, O_NONBLOCK);

    Reader outputReader{std::move(output->readEnd), &onOutput};
    Reader errorReader{std::move(error->readEnd), &onError};
    Writer inputWriter{std::move(input->writeEnd), request.input ? std::string_view(*request.input) : std::string_view()};
    if (inputWriter.pending.empty()) inputWriter.fd.reset();
    pump(outputReader, errorReader, inputWriter);
    return child.status();
}

} // namespace Platform
