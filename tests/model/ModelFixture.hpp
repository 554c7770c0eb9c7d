#pragma once

// One model on a hand-run main queue, with the computer of a test, every published change recorded,
// and the invariants of the phases checked after every turn of the main queue.

#include "model/PairModel.hpp"
#include "support/TempDir.hpp"
#include "support/model/ManualMainQueue.hpp"
#include "support/model/ScanningPhone.hpp"
#include "support/model/TestSystem.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ModelTest {

using Field = PairModel::Field;

const char* nameOf(Field field);
std::string describe(const PairModel::Phase& phase);

// What must hold whenever the main thread is idle; failures are reported as test failures.
void checkInvariants(const PairModel& model);

// Whether the model watches its files (then changes made on disk reach it as it would in the app).
enum class Files { read, followed };

class Harness {
public:
    // `serverList` is the content of the server list file; none: no file.
    explicit Harness(const std::string& serverList = R"({"servers":[{"name":"Build box","ssh":["build"],"user":"deploy","hosts":["10.0.0.9"]}]})",
                     Files files = Files::read);
    // Ends a running pairing, then lets the model go. A test may reset `model` itself.
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // The changes published since the last call, oldest first.
    std::vector<Field> takeChanges();
    // A published model operation is one main-thread turn too: runs it, then checks the invariants.
    void turn(const std::function<void(PairModel&)>& operation);
    // Drains the main queue until `condition` holds (deadline 10 s).
    bool settle(const std::function<bool()>& condition, double seconds = 10.0);
    // The port of the current link.
    std::uint16_t linkPort() const;

    TestSupport::TempDir dir;
    std::shared_ptr<TestSupport::TestSystem> system;
    std::shared_ptr<TestSupport::ManualMainQueue> queue = std::make_shared<TestSupport::ManualMainQueue>();
    std::shared_ptr<PairModel> model;
    std::unique_ptr<TestSupport::ScanningPhone> phone;

private:
    std::vector<Field> changes_;
};

template <typename Case>
bool is(const PairModel::Phase& phase)
{
    return std::holds_alternative<Case>(phase);
}

} // namespace ModelTest
