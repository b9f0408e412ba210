// The player's own threads: the event thread that hands position and state events to the user interface, and
// the play thread that handles the pipeline's events (refresh, display, close). Also the position report, which
// decides what the user interface hears and when the end of the file has been played.
#include <cstdlib>

#include "ffbind/FFLogger.h"
#include "ffbind/MainThread.h"
#include "ffbind/MyUtils.h"
#include "player/PlaySession.h"

namespace {
thread_local bool t_pipelineThread = false;
// The channel whose handler the calling thread is running, if any.
thread_local const void* t_deliveringChannel = nullptr;

struct TDeliveryScope {
  explicit TDeliveryScope(const void* channel) : FOuter(t_deliveringChannel) { t_deliveringChannel = channel; }
  ~TDeliveryScope() { t_deliveringChannel = FOuter; }
  const void* FOuter;
};
}  // namespace

bool TCustomPlayer::OnPipelineThread() { return t_pipelineThread; }
void TCustomPlayer::MarkPipelineThread() { t_pipelineThread = true; }

void TCustomPlayer::EventThreadMain(std::shared_ptr<TEventChannel> channel) {
  for (;;) {
    TQueuedEvent event;
    while (channel->Ring.Take(event)) {
      const bool last = event.Kind == qeEndOfDelivery || (event.Kind == qeState && event.State == psStop);
      if (event.Kind != qeEndOfDelivery) {
        auto call = [channel, event] {
          if (channel->Superseded) return;
          TDeliveryScope scope(channel.get());
          try {
            if (event.Kind == qePosition) {
              if (const auto handler = channel->Position->Get()) (*handler)(channel->Sender, event.Position);
            } else if (const auto handler = channel->State->Get()) {
              (*handler)(channel->Sender, event.State);
            }
          } catch (const std::exception& e) {
            Logger().Log(channel->Sender, llError, std::string("player event: ") + e.what());
          }
        };
        if (channel->InMainThread->load())
          RunInMainThread(call);
        else
          call();
      }
      if (last) {
        channel->Finished.Set();
        return;
      }
    }
    channel->Ring.WaitNotEmpty(std::chrono::milliseconds(100));
  }
}

void TCustomPlayer::FinishEventChannel() {
  std::shared_ptr<TEventChannel> channel = std::move(FChannel);
  if (!channel) return;
  if (!channel->Thread.joinable()) return;
  if (t_deliveringChannel == channel.get() || channel->Thread.get_id() == std::this_thread::get_id()) {
    // Called from inside one of its own deliveries: it cannot end before this returns. What it still holds is
    // for a file that is no longer open.
    channel->Superseded = true;
    channel->Thread.detach();
    return;
  }
  while (!channel->Finished.WaitFor(std::chrono::milliseconds(20))) ProcessPendingMessages();
  channel->Thread.join();
}

void TCustomPlayer::PostEvent(const TQueuedEvent& event, const std::shared_ptr<TEventChannel>& channel) {
  if (channel) channel->Ring.Post(event);
}

void TCustomPlayer::SetState(TPlayState state, const std::shared_ptr<TEventChannel>& channel) {
  FState = state;
  if (OnState)
    PostEvent({qeState, state, 0}, channel);
  else if (state == psStop)
    PostEvent({qeEndOfDelivery, state, 0}, channel);
}

void TCustomPlayer::ReportPosition(TPlaySession& session) {
  if (session.IsImage) return;
  std::lock_guard<std::mutex> lock(FReportLock);
  std::int64_t position;
  if (session.VideoIndex >= 0) {
    position = RoundHalfEven(session.VideoClock() * 1000000.0) - session.StartTime;
  } else if (session.AudioIndex >= 0) {
    position = RoundHalfEven(session.AudioClock() * 1000000.0) - session.StartTime;
    // The sound may end a little before the file does.
    if (session.AudioDuration > 0 && position >= session.AudioDuration && position < session.Duration)
      position = session.Duration;
  } else {
    return;
  }
  FPosition = position;
  std::int64_t report = position;
  if (session.Duration > 0 && position >= session.Duration) {
    // The end: always one final report of exactly the duration.
    report = session.Duration;
    if (FLastReported != session.Duration) FLastReported = 0;
  }
  if (FLastReported == AV_NOPTS_VALUE || std::llabs(report - FLastReported) > 10000) {
    FLastReported = report;
    if (OnPosition) PostEvent({qePosition, psPlay, report}, session.Channel);
  }
  if (!session.IsCaptureDevice && !session.EndReported && session.EndOfQueues) {
    // A file with pictures reports its end once (the next picture re-arms it); one without, after every refresh.
    if (session.VideoIndex >= 0) session.EndReported = true;
    SetState(psEnd, session.Channel);
  }
}

void TCustomPlayer::PlayThreadMain(std::shared_ptr<TPlayThreadQueue> queue, std::shared_ptr<TEventChannel> channel) {
  MarkPipelineThread();
  SetState(psPlay, channel);
  try {
    for (;;) {
      const TPlayThreadEvent event = queue->Wait();
      std::lock_guard<std::mutex> lock(FPlayerLock);
      const std::shared_ptr<TPlaySession> session = Session();
      // Nothing open any more (a stop forced the file closed), or another file's: this thread is done.
      if (!session || session->PlayQueue != queue) break;
      if (event.Type == peQuit) {
        CloseSession();
        break;
      }
      HandlePlayEvent(*session, event);
    }
  } catch (const std::exception& e) {
    Logger().Log(this, llFatal, std::string("PlayThread Exception: ") + e.what());
    std::lock_guard<std::mutex> lock(FPlayerLock);
    const std::shared_ptr<TPlaySession> session = Session();
    if (session && session->PlayQueue == queue) CloseSession();
  }
  SetState(psStop, channel);
  FPlayFinished.Set();
}

void TCustomPlayer::HandlePlayEvent(TPlaySession& session, const TPlayThreadEvent& event) {
  switch (event.Type) {
    case peResize:
      session.SetDisplaySize(event.Width, event.Height);
      FScreenWidth = event.Width;
      FScreenHeight = event.Height;
      if (session.Paused) session.Refresh(true);
      break;
    case peExpose:
      if (session.Paused)
        session.Refresh(true);
      else
        session.Show();
      break;
    case peAllocPicture:
      session.AllocPicture();
      break;
    case peRefresh:
      session.Refresh(false);
      session.RefreshPending = false;
      break;
    case peDisplayChange:
      session.OpenDisplay(true);
      session.Show();
      break;
    case peQuit:
      break;
  }
}

void TCustomPlayer::CloseSession() {
  // The file counts as open until its threads have ended: a stop that waits returns only after that.
  const std::shared_ptr<TPlaySession> session = Session();
  if (!session) return;
  session->Close();
  if (session->Display) session->Display->Detach();
  {
    std::lock_guard<std::mutex> lock(FSessionLock);
    if (FSession == session) {
      FSession.reset();
      FPlayQueue.reset();
    }
    FLastStatistics = {session->Shown.load(), session->Dropped.load(), session->Skipped.load()};
  }
  {
    std::lock_guard<std::mutex> lock(FReportLock);
    FLastReported = AV_NOPTS_VALUE;
  }
  FPosition = -1;
  FReady.Set();
}
