#pragma once

// A long command of the viewer's windows: its work runs on a worker thread while the progress
// window shows its line of text, its meter and a Stop button, modal, so that the windows stay
// painted, the user can stop it, and no other command starts meanwhile.
//
// Thread: the window thread; the worker is joined before RunLongCommand returns.

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>

class TLogViewsHost;
class TProgressForm;

enum class TCommandEnd {
  Done,     // the work ran to its end
  Stopped,  // the user stopped it (Stop, Escape, closing the progress window)
  Failed,   // the work failed, as the notification panel has said
  Quit,     // the program is quitting: the work was stopped and nothing more should happen
};

// What the work tells the progress window as it goes. Any thread.
class TCommandProgress {
 public:
  explicit TCommandProgress(TProgressForm& form) : form_(form) {}

  // The meter at `percent` (0 .. 100); only a change reaches the window.
  void SetPercent(int percent);

 private:
  TProgressForm& form_;
  std::atomic<int> percent_{-1};
};

// What a long command does on its worker thread: false when it ended early for a stop requested
// through `stop`.
using TLongWork = std::function<bool(std::stop_token stop, TCommandProgress& progress)>;

// Runs `work` with the progress window up, `text` its line; returns once it has ended. Should
// `work` fail, the notification panel says so: `failed`, then the reason as the user reads it
// ("not enough memory").
TCommandEnd RunLongCommand(TLogViewsHost& host, TProgressForm& progress, const std::string& text,
                           const std::string& failed, const TLongWork& work);
