#include "app/QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool TQtMainThreadDispatcher::IsMainThread() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void TQtMainThreadDispatcher::RunInMainThread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // Already on the window thread (or no event loop to queue to): a direct call. Queuing here would wait for
  // ourselves for ever.
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void TQtMainThreadDispatcher::ProcessPendingMessages() {
  if (!IsMainThread()) return;
  // Queued calls are posted events; processing them lets a waiting worker go on.
  QCoreApplication::processEvents();
}

TQtMainThreadDispatcherScope::TQtMainThreadDispatcherScope() { InstallMainThreadDispatcher(&FDispatcher); }

TQtMainThreadDispatcherScope::~TQtMainThreadDispatcherScope() {
  if (MainThreadDispatcher() == &FDispatcher) InstallMainThreadDispatcher(nullptr);
}
