// The hand-over to the window thread: work from another thread runs on the window thread while that thread
// waits; a wait of the engine (ProcessPendingMessages) runs only that work and the repaints, and leaves the
// user's input, timers and other queued work for later.
#include <atomic>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/QtDispatcher.h"
#include "ffbind/MainThread.h"

namespace {
// Counts how often it is painted.
class TPaintCounter : public QWidget {
public:
  int Paints = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    ++Paints;
    QPainter(this).fillRect(rect(), Qt::white);
  }
};
}  // namespace

TEST(MainThreadHandOver, WorkFromAnotherThreadRunsOnTheWindowThread) {
  TQtMainThreadDispatcherScope scope;
  QThread* windowThread = QThread::currentThread();
  EXPECT_TRUE(IsMainThread());
  bool direct = false;
  RunInMainThread([&] { direct = QThread::currentThread() == windowThread; });
  EXPECT_TRUE(direct);  // already there: at once

  // Without a wait the window's event loop runs the call.
  std::atomic<bool> done{false};
  std::atomic<bool> onWindowThread{false};
  std::atomic<bool> workerWasMain{true};
  std::thread worker([&] {
    workerWasMain = IsMainThread();
    RunInMainThread([&] { onWindowThread = QThread::currentThread() == windowThread; });
    done = true;  // only after the call has run
  });
  EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_FALSE(workerWasMain);
  EXPECT_TRUE(onWindowThread);

  // A failure of the call reaches the thread that handed it over.
  std::string failure;
  std::thread failing([&] {
    try {
      RunInMainThread([] { throw std::runtime_error("handler failed"); });
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  EXPECT_TRUE(WaitFor([&] { return !failure.empty(); }, 5000));
  failing.join();
  EXPECT_EQ(failure, "handler failed");
}

TEST(MainThreadHandOver, AWaitRunsHandedOverWorkAndRepaintsButTakesNoInput) {
  TQtMainThreadDispatcherScope scope;
  auto& dispatcher = static_cast<TQtMainThreadDispatcher&>(*MainThreadDispatcher());
  TPaintCounter window;
  window.resize(200, 100);
  auto* button = new QPushButton("Pause", &window);
  button->setGeometry(10, 10, 80, 30);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  Settle();

  // Waiting meanwhile: a click on the button, a timer that is due, a queued call, and a repaint asked for.
  const QPoint centre = button->rect().center();
  QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre),
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre),
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  bool timerFired = false;
  QTimer::singleShot(1, [&] { timerFired = true; });
  bool queuedRan = false;
  QMetaObject::invokeMethod(&window, [&] { queuedRan = true; }, Qt::QueuedConnection);
  const int paintsBefore = window.Paints;
  window.update();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the timer is due now

  std::atomic<bool> handedOverRan{false};
  std::thread worker([&] { RunInMainThread([&] { handedOverRan = true; }); });
  ASSERT_TRUE(WaitWithoutEvents([&] { return dispatcher.HasPendingCalls(); }, 5000));
  ProcessPendingMessages();  // what a wait of the engine does between its checks
  worker.join();
  EXPECT_TRUE(handedOverRan);
  EXPECT_GT(window.Paints, paintsBefore);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(timerFired);
  EXPECT_FALSE(queuedRan);

  // Nothing was lost: the event loop handles them afterwards.
  Settle();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(queuedRan);
}
