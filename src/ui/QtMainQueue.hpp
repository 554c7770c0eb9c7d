#pragma once

#include "platform/io/MainQueue.hpp"

#include <QObject>

// The GUI thread as the model's main queue: posted work runs as a queued call on `context`'s thread, in
// the order posted. `context` (the application object) must outlive everything that posts.
class QtMainQueue : public Platform::MainQueue {
public:
    explicit QtMainQueue(QObject* context);
    void post(std::function<void()> work) override;

private:
    QObject* const context_;
};
