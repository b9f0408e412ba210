#pragma once
// No sleep while converting: while a batch converts or joins, the program holds a "sleep" inhibitor of the
// login manager (org.freedesktop.login1.Manager.Inhibit on the system bus, "Brenlow is converting files"), so
// that the computer does not suspend in the middle of a long batch. The inhibitor is a file descriptor; closing
// it lets the computer sleep again. It is released when the batch ends, is stopped or paused, and when the
// program ends. Restarting or shutting down after a batch are not held up: only sleep is inhibited.
//
// Without a system bus or a login manager nothing happens (a line goes to the log).
#include <QDBusConnection>
#include <QObject>

#include "model/RunState.h"

class QDBusError;
class QDBusMessage;
class TRunController;

class TSleepInhibitor : public QObject {
  Q_OBJECT
public:
  // bus: the system bus (tests give a private one).
  TSleepInhibitor(TRunController& controller, const QDBusConnection& bus, QObject* parent = nullptr);
  // The program ends: an inhibitor still held is released.
  ~TSleepInhibitor() override;

  // Asks for the inhibitor (nothing when it is held or asked for already).
  void Acquire();
  // Lets the computer sleep again (an answer still on its way is released when it arrives).
  void Release();
  // The inhibitor is held (its descriptor is open).
  bool Held() const { return FDescriptor >= 0; }

private slots:
  // The login manager's answers. The reply (which holds a copy of the descriptor) is gone when they return.
  void InhibitReplied(const QDBusMessage& reply);
  void InhibitFailed(const QDBusError& error);

private:
  void StateChanged(TRunState state);

  QDBusConnection FBus;
  int FDescriptor = -1;
  bool FWanted = false;   // the batch wants the computer awake
  bool FAsking = false;   // an Inhibit call is on its way
};
