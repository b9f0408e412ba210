#pragma once
// Where a batch run stands. The run controller moves it; the progress window, the main window's tray entry
// and whatever else follows a run (notifications, keeping the computer awake) show or act on it.
//
//   idle --start--> converting --all tasks ended--> finished --finish--> idle
//                        |  ^    \--merged items to join--> joining --all ended--> finished
//                  pause |  | resume                           (pause and resume as while converting)
//                        v  |
//                       paused
//   converting, paused, joining --stop--> stopping --the stopped tasks ended--> finished
enum TRunState {
  rsIdle,        // no batch, or one set up and not started yet
  rsConverting,  // the tasks run one after another
  rsPaused,      // held; resuming goes back to converting or joining
  rsStopping,    // the user stopped the batch; its tasks are ending
  rsJoining,     // the converted members of merged items are being joined into their outputs
  rsFinished,    // the batch has ended (done, failed or stopped); its window still shows the result
};

// The state's name for the log.
inline const char* RunStateName(TRunState state) {
  switch (state) {
    case rsIdle: return "idle";
    case rsConverting: return "converting";
    case rsPaused: return "paused";
    case rsStopping: return "stopping";
    case rsJoining: return "joining";
    case rsFinished: return "finished";
  }
  return "?";
}
