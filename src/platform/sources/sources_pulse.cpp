// The server's source list, read with a main loop of the caller's own that
// gives up at a deadline: a server that is stopped or busy costs the caller
// that long at most, and nothing is left running behind.
#include <pulse/pulseaudio.h>

#include <chrono>

#include "platform/sources/sources.h"

namespace sources {

namespace {

// Shared with Source_listed through its user pointer; done is set only by the callback.
struct Reading {
  std::vector<Listed> listed;
  bool done = false;
};

void Source_listed(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* reading = static_cast<Reading*>(data);
  // A nonzero eol or a null info ends the reading, and Read then returns whatever was gathered.
  if (eol != 0 || info == nullptr) {
    reading->done = true;
    return;
  }
  Listed listed;
  listed.index = info->index;
  listed.name = info->name != nullptr ? info->name : "";
  listed.description = info->description != nullptr ? info->description : "";
  // PA_INVALID_INDEX means the source monitors no sink.
  listed.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  reading->listed.push_back(std::move(listed));
}

}  // namespace

std::optional<std::vector<Listed>> Read(int32_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) {
    return std::nullopt;
  }
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Vokar");
  Reading reading;
  bool asked = false;
  // With NOAUTOSPAWN, no server is started when none is running: the connection fails and Read
  // returns nothing.
  if (context != nullptr &&
      pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    while (!reading.done) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) {
        break;
      }
      // The list is requested once, the first time the context is READY.
      if (state == PA_CONTEXT_READY && !asked) {
        asked = true;
        if (pa_operation* o = pa_context_get_source_info_list(context, Source_listed, &reading)) {
          // Dropping the operation's reference does not cancel it: its callback still runs from
          // dispatch.
          pa_operation_unref(o);
        } else {
          break;
        }
      }
      // pa_mainloop_prepare takes its timeout in microseconds, so 40 ms left becomes 40000; once
      // the deadline has passed, the loop stops.
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0 || pa_mainloop_prepare(loop, static_cast<int>(left)) < 0 ||
          pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
        break;
      }
    }
  }
  // Cleanup runs on every path, so nothing is left connected after return.
  if (context != nullptr) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  // Reached without an end of list: a timeout, a bad context state or a failed request.
  if (!reading.done) {
    return std::nullopt;
  }
  return std::move(reading.listed);
}

}  // namespace sources
