#pragma once

// Loading a log off the window thread: the load runs on a worker thread of its own while the
// window thread goes on handling its events, but for the user's input, so the windows keep
// painting and the progress the worker posts shows as it comes.
//
// Thread: called on the window thread; the worker is joined before the call returns.

#include <functional>
#include <stop_token>

// What the window thread does with the user's input while the work runs.
enum class TInputWhileLoading {
  Held,     // handled once the work has ended
  Handled,  // handled at once: a modal window of the work takes it (a Stop button)
};

// Runs `load` on a worker thread and returns once it has ended, the window thread's events
// handled meanwhile (the user's input as `input` says). Should the application quit
// meanwhile, a stop is requested through the token `load` gets and the worker waited for;
// false then. The token comes from `stop`, through which the window thread too may ask the
// work to stop. An exception of `load` is thrown again here.
bool RunLoadWhilePainting(const std::function<void(std::stop_token)>& load,
                          TInputWhileLoading input = TInputWhileLoading::Held,
                          std::stop_source stop = {});
