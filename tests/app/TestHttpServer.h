#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests and the screenshots, on a thread of its own (so it
// answers while the window thread sits in a modal loop). Each path gets a prepared answer; every request is
// recorded. Answers can be bent the ways a real server goes wrong: an error status, a redirect, no
// Content-Length, fewer bytes than announced, a late answer, or a body held half-way until Release().
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct THttpAnswer {
  int Status = 200;
  QByteArray Body;
  bool WithLength = true;   // send a Content-Length header
  qint64 Length = -1;       // the length announced; -1: the body's. A longer one ends the body early
  QByteArray Location;      // for a redirect
  int DelayMs = 0;          // before the answer starts
  qint64 HoldAfter = -1;    // send this many bytes of the body, then wait for Release()

  THttpAnswer(int status = 200, const QByteArray& body = QByteArray()) : Status(status), Body(body) {}
  THttpAnswer WithoutLength() const { return Changed([](THttpAnswer& a) { a.WithLength = false; }); }
  THttpAnswer Announcing(qint64 length) const { return Changed([length](THttpAnswer& a) { a.Length = length; }); }
  THttpAnswer RedirectTo(const QString& url) const {
    return Changed([url](THttpAnswer& a) { a.Location = url.toUtf8(); });
  }
  THttpAnswer Late(int delayMs) const { return Changed([delayMs](THttpAnswer& a) { a.DelayMs = delayMs; }); }
  THttpAnswer HeldAfter(qint64 bytes) const { return Changed([bytes](THttpAnswer& a) { a.HoldAfter = bytes; }); }

private:
  template <typename F>
  THttpAnswer Changed(F change) const {
    THttpAnswer copy = *this;
    change(copy);
    return copy;
  }
};

struct THttpRequest {
  QString Path;
  QByteArray UserAgent;
};

class TTestHttpServer {
public:
  // With a certificate and its key (PEM files) the server speaks HTTPS.
  explicit TTestHttpServer(const QString& certificateFile = QString(), const QString& keyFile = QString());
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  // Whether it could start (HTTPS needs a TLS backend).
  bool Listening() const { return FPort != 0; }
  // "http://127.0.0.1:<port>" (or https) + path; path starts with "/".
  QString Url(const QString& path) const;
  // What a path answers (others: 404).
  void Set(const QString& path, const THttpAnswer& answer);
  void Set(const QString& path, const QByteArray& body) { Set(path, THttpAnswer(200, body)); }
  QList<THttpRequest> Requests() const;
  // Paths asked for, in order.
  QStringList Paths() const;
  // Answers that are waiting half-way (HoldAfter).
  int Held() const;
  // Held answers send the rest of their body and end.
  void Release();

  // A port on 127.0.0.1 where nothing listens.
  static quint16 ClosedPort();

private:
  struct TState;
  class TWorker;
  std::shared_ptr<TState> FState;
  class QThread* FThread = nullptr;
  TWorker* FWorker = nullptr;
  quint16 FPort = 0;
  bool FSecure = false;
};

// While it lives, TLS connections of the process trust the certificate (PEM file) besides the system's.
class TTrustedCertificate {
public:
  explicit TTrustedCertificate(const QString& certificateFile);
  ~TTrustedCertificate();

private:
  std::shared_ptr<void> FBefore;
};
