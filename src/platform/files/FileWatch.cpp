#include "platform/files/FileWatch.hpp"

#include "platform/files/FileDescriptor.hpp"
#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto settle = std::chrono::milliseconds(100);
constexpr auto longestWait = std::chrono::milliseconds(300);

// Whatever can change what a folder's entries hold; IN_MODIFY only postpones the telling, so a file
// written in place is read once its writer has closed it.
constexpr std::uint32_t folderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

} // namespace

class FileWatch::Watcher {
public:
    Watcher(const Paths& paths, std::function<void()> changed)
        : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          changed_(std::move(changed))
    {
        if (!inotify_) fail(i18n("can't watch files"));
        if (!stop_) fail(i18n("can't watch files"));
        for (const auto& file : paths.files) {
            wantName(file);
            std::error_code error;
            if (const auto target = linkTarget(file, error); !error && target != file) wantName(target);
        }
        for (const auto& folder : paths.folders) {
            wantName(folder);
            wanted_.push_back({.folder = folder, .everything = true, .names = {}});
        }
        arm();
        thread_ = std::thread([this] { run(); });
    }

    ~Watcher()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }

private:
    struct Watched {
        std::filesystem::path folder;
        bool everything = false;     // every entry of the folder counts
        std::set<std::string> names; // otherwise only these
    };

    // The name's changes, through its folder.
    void wantName(const std::filesystem::path& path)
    {
        const auto parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
        wanted_.push_back({.folder = parent, .everything = false, .names = {path.filename().string()}});
    }

    // Watches every wanted folder that is there. For one that is not (never made, or deleted with its
    // parents), the nearest folder above it that is there is watched for the name on the way down, so
    // the folder is watched again as soon as it is made again. True when a wanted folder is watched now
    // that was not before: what was written in it meanwhile has not been told.
    bool arm()
    {
        bool newlyWatched = false;
        for (const Watched& wanted : wanted_) {
            Watched want = wanted;
            for (;;) {
                const auto [watched, isNew] = add(want.folder);
                if (watched) {
                    watched->everything = watched->everything || want.everything;
                    watched->names.insert(want.names.begin(), want.names.end());
                    newlyWatched = newlyWatched || (isNew && want.folder == wanted.folder);
                    break;
                }
                const auto parent = want.folder.parent_path();
                if (parent.empty() || parent == want.folder) break;
                want = {.folder = parent, .everything = false, .names = {want.folder.filename().string()}};
            }
        }
        return newlyWatched;
    }

    // The folder's watch, and whether it is new; none when the folder isn't there.
    std::pair<Watched*, bool> add(const std::filesystem::path& folder)
    {
        const int wd = ::inotify_add_watch(inotify_.get(), folder.c_str(), folderEvents | IN_ONLYDIR);
        if (wd < 0) return {nullptr, false};
        const auto [found, isNew] = watches_.try_emplace(wd, Watched{.folder = folder, .everything = false, .names = {}});
        return {&found->second, isNew};
    }

    void run()
    {
        bool pending = false;
        Clock::time_point first{}, last{};
        const auto due = [&] { return std::min(last + settle, first + longestWait); };
        for (;;) {
            int timeout = -1;
            if (pending) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due() - Clock::now()).count();
                timeout = static_cast<int>(std::max<std::int64_t>(0, left));
            }
            pollfd fds[] = {{inotify_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) return;
            if (ready > 0 && fds[1].revents) return;
            if (ready > 0 && (fds[0].revents & POLLIN) && readEvents()) {
                last = Clock::now();
                if (!pending) first = last;
                pending = true;
            }
            if (pending && Clock::now() >= due()) {
                pending = false;
                changed_();
            }
        }
    }

    // Whether any event concerns what is watched.
    bool readEvents()
    {
        bool relevant = false;
        bool foldersChanged = false;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                relevant = concerns(*event) || relevant;
                foldersChanged = changesFolders(*event) || foldersChanged;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return (foldersChanged && arm()) || relevant;
    }

    bool concerns(const inotify_event& event) const
    {
        if (event.mask & IN_Q_OVERFLOW) return true;
        const auto found = watches_.find(event.wd);
        if (found == watches_.end() || (event.mask & IN_IGNORED)) return false;
        const Watched& watched = found->second;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return watched.everything;
        const std::string name = event.len > 0 ? std::string(event.name) : std::string();
        return watched.everything || watched.names.contains(name);
    }

    // Whether the event may have made, removed or moved a folder on the way to a wanted one; a watch that
    // went (its folder deleted or moved away) is forgotten.
    bool changesFolders(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) return true;
        if (event.mask & IN_MOVE_SELF) {
            // The watch would follow the folder to its new place; its path is what counts.
            ::inotify_rm_watch(inotify_.get(), event.wd);
            watches_.erase(event.wd);
            return true;
        }
        if (event.mask & IN_IGNORED) {
            watches_.erase(event.wd);
            return true;
        }
        return (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO));
    }

    FileDescriptor inotify_;
    FileDescriptor stop_;
    std::function<void()> changed_;
    std::vector<Watched> wanted_;    // the folders to watch, and for what
    std::map<int, Watched> watches_; // by watch descriptor; touched by the thread only once it runs
    std::thread thread_;
};

FileWatch::FileWatch(const Paths& paths, std::function<void()> changed)
    : watcher_(std::make_unique<Watcher>(paths, std::move(changed)))
{
}

FileWatch::~FileWatch() = default;

} // namespace Platform
