#pragma once
// A keyboard for a copy of the program started on Qt's VNC platform ("vnc:port=N"): the tests' way to answer a
// box that another process shows, with a key as its user would (the RFB protocol's key events).
#include <cstdint>
#include <functional>
#include <string>

inline constexpr std::uint32_t VncKeyReturn = 0xff0d;  // the X keysym of Return

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreeVncPort();

// Connects to the VNC server on the port (it may not listen yet), then presses and releases the key every
// 300 ms until done() holds (a key that comes before the window has no one to go to) or timeoutMs passed.
// False with a reason when it could not connect or done() never held.
bool PressKeyOverVnc(int port, std::uint32_t keysym, const std::function<bool()>& done, int timeoutMs,
                     std::string& error);
