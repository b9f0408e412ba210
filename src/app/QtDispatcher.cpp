#include "app/QtDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

TQtMainThreadDispatcher::TQtMainThreadDispatcher() : FReceiver(std::make_unique<QObject>()) {
  FReceiver->setObjectName("MainThreadHandOver");
}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() {
  // Nobody may stay blocked on a call that would never run.
  if (IsMainThread()) FCalls.RunPending();
}

bool TQtMainThreadDispatcher::IsMainThread() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void TQtMainThreadDispatcher::RunInMainThread(const std::function<void()>& fn) {
  // Already on the window thread (or no application to wake): a direct call. Queuing here would wait for
  // ourselves for ever.
  if (!QCoreApplication::instance() || IsMainThread()) {
    fn();
    return;
  }
  QObject* receiver = FReceiver.get();
  FCalls.RunAndWait(fn, [this, receiver] {
    QMetaObject::invokeMethod(receiver, [this] { FCalls.RunPending(); }, Qt::QueuedConnection);
  });
}

void TQtMainThreadDispatcher::ProcessPendingMessages() {
  if (!IsMainThread()) return;
  FCalls.RunPending();
  // Widgets ask to be painted with a posted update request; sending just those keeps the windows drawn (the
  // progress of a handed-over call, a button disabled before the wait) without handling any other event.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

TQtMainThreadDispatcherScope::TQtMainThreadDispatcherScope() { InstallMainThreadDispatcher(&FDispatcher); }

TQtMainThreadDispatcherScope::~TQtMainThreadDispatcherScope() {
  if (MainThreadDispatcher() == &FDispatcher) InstallMainThreadDispatcher(nullptr);
}
