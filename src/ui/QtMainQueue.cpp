#include "ui/QtMainQueue.hpp"

#include <QMetaObject>

QtMainQueue::QtMainQueue(QObject* context) : context_(context) {}

void QtMainQueue::post(std::function<void()> work)
{
    // Queued calls to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}
