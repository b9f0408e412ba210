#pragma once
// What the program does when a batch has ended ("After Done"), and the computer's power switch it needs for
// two of the choices. Restarting and shutting down go through the login manager (systemd-logind) over the
// system's message bus, which asks the user for permission where the system requires it.
#include <memory>
#include <string>

// The choices of the "After Done" menu and of the preferences' list, in their order.
enum TAfterDoneAction {
  adNoAction,
  adExit,
  adOpenFolder,
  adExitAndOpenFolder,
  adRestart,
  adShutDown,
};

class TSystemPower {
public:
  virtual ~TSystemPower() = default;
  // Ask for the computer to be switched off or restarted. The answer may come later; false when the request
  // could not even be sent (the reason in error).
  virtual bool PowerOff(std::string& error) = 0;
  virtual bool Reboot(std::string& error) = 0;
};

// The login manager's PowerOff and Reboot (org.freedesktop.login1).
std::unique_ptr<TSystemPower> MakeLogindPower();
