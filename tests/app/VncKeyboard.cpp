/*
 * Presses a key in another program through the VNC server which that program opens. FreeVncPort
 * finds a port for it; PressKeyOverVnc connects, goes through the handshake with blocking calls
 * and repeats the key until the caller's condition holds. One deadline spans all steps, and a
 * failure returns false with the reason in error.
 */
#include "VncKeyboard.h"

#include <algorithm>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Takes no more than count bytes, so the next message stays in the socket; a count of 0 succeeds
// at once.
bool ReadExactly(QTcpSocket& socket, qint64 count, QByteArray& data, const QDeadlineTimer& deadline) {
  data.clear();
  while (data.size() < count) {
    // An expired deadline still waits 1 ms, and bytes already buffered are read without waiting.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
      return false;
    data += socket.read(count - data.size());
  }
  return true;
}

QByteArray KeyEvent(bool down, std::uint32_t keysym) {
  QByteArray event(8, '\0');
  event[0] = 4;  // KeyEvent
  event[1] = down ? 1 : 0;
  // Highest byte first: 0xff0d becomes 00 00 ff 0d in bytes 4 to 7.
  for (int i = 0; i < 4; ++i) event[4 + i] = static_cast<char>((keysym >> (8 * (3 - i))) & 0xff);
  return event;
}

}  // namespace

int FreeVncPort() {
  QTcpServer probe;
  // Port 0 lets the system choose a free one.
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 5955;
  const int port = probe.serverPort();
  probe.close();
  return port;
}

bool PressKeyOverVnc(int port, std::uint32_t keysym, const std::function<bool()>& done, int timeoutMs,
                     std::string& error) {
  const QDeadlineTimer deadline(timeoutMs);
  QTcpSocket socket;
  // The program opens its server when its application object is made.
  while (true) {
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (socket.waitForConnected(1000)) break;
    // Resets the socket, so the next round can connect anew.
    socket.abort();
    if (deadline.hasExpired()) {
      error = "no VNC server on port " + std::to_string(port);
      return false;
    }
    QThread::msleep(100);
  }
  // Version 3.3: the server says its version, the client answers with the same; no authentication (the
  // server says so); the client shares the desktop; the server describes its screen (the 24th byte ends the
  // fixed part, the name follows).
  QByteArray data;
  if (!ReadExactly(socket, 12, data, deadline) || !data.startsWith("RFB ")) {
    error = "no RFB greeting";
    return false;
  }
  socket.write("RFB 003.003\n");
  if (!ReadExactly(socket, 4, data, deadline) || data != QByteArray("\0\0\0\1", 4)) {
    error = "the server asks for authentication";
    return false;
  }
  socket.write(QByteArray(1, '\1'));
  if (!ReadExactly(socket, 24, data, deadline)) {
    error = "no screen description";
    return false;
  }
  const quint32 nameLength = (quint32(quint8(data[20])) << 24) | (quint32(quint8(data[21])) << 16) |
                             (quint32(quint8(data[22])) << 8) | quint32(quint8(data[23]));
  if (!ReadExactly(socket, nameLength, data, deadline)) {
    error = "no screen name";
    return false;
  }
  // Asked before the first press, so no key is sent if the condition already holds. A press may
  // come too early to be noticed and is repeated, so the program can receive the key more than
  // once.
  while (!done()) {
    if (deadline.hasExpired()) {
      error = "the key had no effect";
      return false;
    }
    if (socket.state() == QAbstractSocket::ConnectedState) {
      socket.write(KeyEvent(true, keysym) + KeyEvent(false, keysym));
      socket.waitForBytesWritten(1000);
    }
    QThread::msleep(300);
  }
  return true;
}
