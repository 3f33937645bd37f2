#pragma once

// Loading a log off the window thread: the load runs on a worker thread of its own while the
// window thread goes on handling its events, so the windows keep painting, the progress the
// worker posts shows as it comes, and a window can be closed. The user's other input (clicks,
// keys, the wheel, shortcuts) is set aside meanwhile.
//
// Thread: called on the window thread; the worker is joined before the call returns.

#include <functional>
#include <stop_token>

// What the window thread does with the user's input while the work runs.
enum class TInputWhileLoading {
  Dropped,  // dropped, but for a window's close
  Handled,  // handled at once: a modal window of the work takes it (a Stop button)
};

// Runs `load` on a worker thread and returns once it has ended, the window thread's events
// handled meanwhile (the user's input as `input` says). Should the application quit meanwhile
// (its last window closed), a stop is requested through the token `load` gets and the worker
// waited for; false then. The token comes from `stop`, through which the window thread too may
// ask the work to stop. An exception of `load` is thrown again here.
bool RunLoadWhilePainting(const std::function<void(std::stop_token)>& load,
                          TInputWhileLoading input = TInputWhileLoading::Dropped,
                          std::stop_source stop = {});
