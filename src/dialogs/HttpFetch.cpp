/*
 * Runs one GET request and turns the reply's Qt signals into SizeKnown, BlockReceived and a
 * closing Finished or Failed. FReply marks the running transfer: it is cleared before a closing
 * signal goes out, and code that continues after an emit compares it with the reply it started
 * from, because a slot may have aborted or restarted. HeadersArrived must settle FSize before
 * TakeBlocks hands out data. The end is reported once the reply has finished and its buffer is
 * drained, which may be after a pause.
 */
#include "dialogs/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// What a reply may hold unread while the program does not take it (paused): the server is then held back.
constexpr qint64 ReadBufferSize = 64 * 1024;
constexpr int MaximumRedirects = 10;
}  // namespace

THttpFetch::THttpFetch(QNetworkAccessManager& network, const QUrl& url, const QByteArray& userAgent, int timeoutMs,
                       qint64 maxSize, QObject* parent)
    : QObject(parent), FNetwork(network), FUrl(url), FUserAgent(userAgent), FTimeoutMs(timeoutMs), FMaxSize(maxSize) {
  FTimer = new QTimer(this);
  FTimer->setSingleShot(true);
  connect(FTimer, &QTimer::timeout, this, &THttpFetch::TimedOut);
}

// The deferred part of Abort has the reply as its context, not this object, so it still runs after
// the object is gone.
THttpFetch::~THttpFetch() { Abort(); }

void THttpFetch::Start() {
  Abort();
  FSize = -1;
  FReceived = 0;
  FReplyDone = false;
  QNetworkRequest request(FUrl);
  request.setHeader(QNetworkRequest::UserAgentHeader, FUserAgent);
  // Stored bytes, not a compressed form: the announced size is then the size of what arrives.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(MaximumRedirects);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  FReply = FNetwork.get(request);
  FReply->setReadBufferSize(ReadBufferSize);
  connect(FReply, &QNetworkReply::metaDataChanged, this, &THttpFetch::HeadersArrived);
  connect(FReply, &QNetworkReply::readyRead, this, &THttpFetch::TakeBlocks);
  // Progress restarts the single-shot timer, so the limit measures silence, not total time: with
  // 30000 ms a ten-minute download passes as long as no gap reaches 30 s.
  connect(FReply, &QNetworkReply::downloadProgress, this, [this] {
    if (!FPaused) FTimer->start(FTimeoutMs);
  });
  connect(FReply, &QNetworkReply::finished, this, &THttpFetch::ReplyFinished);
  FTimer->start(FTimeoutMs);
}

void THttpFetch::Abort() {
  FTimer->stop();
  if (!FReply) return;
  QNetworkReply* reply = FReply;
  FReply = nullptr;
  // Disconnected before the deferred abort, whose finished signal would otherwise arrive in
  // ReplyFinished.
  reply->disconnect(this);
  // Not from inside the reply's own signal: it may be on its way to report an error status itself.
  QTimer::singleShot(0, reply, [reply] {
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
  });
}

void THttpFetch::SetPaused(bool paused) {
  if (FPaused == paused) return;
  FPaused = paused;
  if (!FReply) return;
  if (paused) {
    FTimer->stop();
    return;
  }
  FTimer->start(FTimeoutMs);
  // What came meanwhile, and the end when it came too.
  QTimer::singleShot(0, this, [this, reply = FReply] {
    // By now the transfer may have been aborted, restarted or paused again.
    if (FReply == reply && !FPaused) TakeBlocks();
  });
}

void THttpFetch::HeadersArrived() {
  // Called from several places; a known size makes the later calls do nothing.
  if (!FReply || FSize >= 0) return;
  const QVariant statusValue = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusValue.isValid()) return;
  const int status = statusValue.toInt();
  if (status >= 300 && status < 400) return;  // a redirect: the next answer counts
  if (status < 200 || status >= 300) {
    const QString phrase = FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    Fail(fNoSize, QString("%1 answered %2 %3").arg(FReply->url().toString()).arg(status).arg(phrase).trimmed());
    return;
  }
  const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
  bool ok = false;
  const qint64 size = length.toLongLong(&ok);
  // Zero is a valid size: SizeKnown(0) is followed by Finished without a block.
  if (!length.isValid() || !ok || size < 0) {
    Fail(fNoSize, FReply->url().toString() + " sent no size (Content-Length)");
    return;
  }
  if (FMaxSize >= 0 && size > FMaxSize) {
    Fail(fNoSize,
         QString("%1 is too large (%2 bytes, at most %3)").arg(FReply->url().toString()).arg(size).arg(FMaxSize));
    return;
  }
  FSize = size;
  const QPointer<QNetworkReply> reply = FReply;
  emit SizeKnown(size);
  // Data that came with the headers may bring no further readyRead, so it is taken here.
  if (FReply == reply && reply && reply->bytesAvailable() > 0) TakeBlocks();
}

void THttpFetch::TakeBlocks() {
  if (!FReply || FPaused) return;
  if (FSize < 0) {
    HeadersArrived();
    if (!FReply || FSize < 0) return;
  }
  const QPointer<QNetworkReply> reply = FReply;
  while (FReply == reply && reply && !FPaused && reply->bytesAvailable() > 0) {
    // 2500 waiting bytes go out as 1024, 1024 and 452.
    const QByteArray block = reply->read(qMin<qint64>(BlockSize, reply->bytesAvailable()));
    if (block.isEmpty()) break;
    FReceived += block.size();
    // Checked before the emit, so a block that passes the announced size is not handed on: with
    // 2000 announced, a second block of 1024 makes 2048 and fails.
    if (FReceived > FSize) {
      Fail(fIncomplete, QString("%1 sent more than the %2 bytes it announced").arg(FUrl.toString()).arg(FSize));
      return;
    }
    emit BlockReceived(block);
  }
  if (FReply == reply && reply && !FPaused && FReplyDone && reply->bytesAvailable() == 0) Done();
}

void THttpFetch::ReplyFinished() {
  if (!FReply) return;
  // Set before HeadersArrived, which can itself reach TakeBlocks and so Done.
  FReplyDone = true;
  if (FSize < 0) HeadersArrived();
  if (!FReply) return;
  if (FSize < 0) {
    const QString why = FReply->error() != QNetworkReply::NoError ? FReply->errorString() : "no answer";
    Fail(fNoSize, why);
    return;
  }
  TakeBlocks();
}

void THttpFetch::Done() {
  FTimer->stop();
  // A connection that closes once every announced byte is in has delivered the whole body.
  const bool complete = FReceived == FSize;
  // Read while FReply is still set; it only adds detail when bytes are missing.
  const QString why = FReply->error() != QNetworkReply::NoError ? FReply->errorString() : QString();
  QNetworkReply* reply = FReply;
  FReply = nullptr;
  reply->disconnect(this);
  reply->deleteLater();
  if (complete) {
    emit Finished();
    return;
  }
  emit Failed(fIncomplete, QString("%1 of the %2 bytes of %3 arrived%4")
                               .arg(FReceived)
                               .arg(FSize)
                               .arg(FUrl.toString(), why.isEmpty() ? QString() : " (" + why + ")"));
}

void THttpFetch::TimedOut() {
  if (!FReply) return;
  const QString limit = QString::number(FTimeoutMs / 1000.0, 'g', 3);
  if (FSize < 0)
    Fail(fNoSize, FUrl.toString() + " did not answer within " + limit + " s");
  else
    Fail(fIncomplete, FUrl.toString() + " sent nothing for " + limit + " s");
}

void THttpFetch::Fail(TFailure failure, const QString& reason) {
  // Stopped first, so a slot of Failed sees Running() false and may call Start again.
  Abort();
  emit Failed(failure, reason);
}
