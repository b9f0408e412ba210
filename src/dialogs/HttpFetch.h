#pragma once
// One HTTP GET for the update check and the update download (http and https). The size of a response is its
// Content-Length; the body then arrives in blocks of up to 1024 bytes, in order. Nothing here ever blocks: the
// window goes on while the reply comes in. A reply that stays silent for longer than the time limit (before its
// headers, or between two blocks) fails, so a slow or hung server never holds the program.
//
// Redirects are followed as long as they do not lead from https to http. The body is asked for as it is stored
// (no compression), so the bytes counted are the bytes announced.
#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

class THttpFetch : public QObject {
  Q_OBJECT
public:
  enum TFailure {
    fNoSize,      // no answer with a size: no connection, an error status, no Content-Length, too large, silent
    fIncomplete,  // the size was known, but not that many bytes came (or more)
  };
  static constexpr int BlockSize = 1024;

  // userAgent: the User-Agent header. maxSize: a larger announced size counts as no size (-1: no limit).
  THttpFetch(QNetworkAccessManager& network, const QUrl& url, const QByteArray& userAgent, int timeoutMs,
             qint64 maxSize, QObject* parent = nullptr);
  ~THttpFetch() override;

  void Start();
  // Stops the transfer; no signal follows.
  void Abort();
  // While paused no block is taken (the server is held back once a small buffer is full) and the time limit
  // does not run.
  void SetPaused(bool paused);
  qint64 Size() const { return FSize; }  // -1 until known
  qint64 Received() const { return FReceived; }
  bool Running() const { return FReply != nullptr; }

signals:
  void SizeKnown(qint64 size);
  void BlockReceived(const QByteArray& block);
  // All announced bytes arrived.
  void Finished();
  void Failed(THttpFetch::TFailure failure, const QString& reason);

private:
  void HeadersArrived();
  void TakeBlocks();
  void ReplyFinished();
  void TimedOut();
  void Fail(TFailure failure, const QString& reason);
  void Done();

  QNetworkAccessManager& FNetwork;
  QUrl FUrl;
  QByteArray FUserAgent;
  int FTimeoutMs;
  qint64 FMaxSize;
  QPointer<QNetworkReply> FReply;
  QTimer* FTimer = nullptr;
  qint64 FSize = -1;
  qint64 FReceived = 0;
  bool FPaused = false;
  bool FReplyDone = false;  // the reply has finished; blocks may still wait to be taken
};
