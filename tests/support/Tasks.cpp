/*
 * Turns task failures into text and waits for a queue's other holders to let go.
 */
#include "support/Tasks.hpp"

#include "platform/io/Task.hpp"

namespace TestSupport {

std::string failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Platform::Cancelled&) {
        return "<cancelled>";
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "<unknown>";
    }
}

bool releaseQueue(std::shared_ptr<Platform::SerialQueue>& queue, double seconds)
{
    // An empty pointer counts zero, never one, so it waits out the deadline and returns false.
    if (!eventually([&] { return queue.use_count() == 1; }, seconds)) return false;
    queue.reset();
    return true;
}

} // namespace TestSupport
