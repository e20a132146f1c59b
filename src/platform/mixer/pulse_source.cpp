// The sound server's source volume through libpulse's threaded main loop.
//
// Locks: the loop's own lock guards the context (every libpulse call is made
// under it, and callbacks run with it held); mutex_ guards the copy the UI
// reads. The loop thread takes mutex_ inside callbacks, so the UI thread never
// holds mutex_ while it takes the loop's lock, and never waits for an answer.
#include "platform/mixer/pulse_source.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/mixer/mixer.h"
#include "platform/mixer/source_match.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace pulse_source {

namespace {

// The log's lines for what happens to the control.
constexpr const char* FOUND = "Mixer: the microphone's volume is the sound server's source ";
// Each prefix gets text appended: LOST_SERVER and REFUSED get the reason from the connection (the
// server's error text or a fixed phrase), and LOST_SOURCE gets the wanted device name.
constexpr const char* LOST_SERVER =
    "Mixer: the sound server is gone, the volume is the program's own gain: ";
constexpr const char* LOST_SOURCE =
    "Mixer: the sound server's source is gone, the volume is the program's own gain: ";
constexpr const char* REFUSED =
    "Mixer: the sound server refused a volume change, the volume is the program's own gain: ";

// 65535 is the control's 100 %, PA_VOLUME_NORM the server's; both ways round
// to nearest, and a value set is read back unchanged.
uint32_t To_control(pa_volume_t v) {
  // The 64-bit product keeps v * 65535 from overflowing. Volumes above PA_VOLUME_NORM (amplified)
  // clamp to 65535; for example, PA_VOLUME_NORM / 2 gives 32768.
  return static_cast<uint32_t>(std::min<uint64_t>(
      65535, (static_cast<uint64_t>(v) * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM));
}

// Rounds to nearest the other way. For example, 32768 becomes 32769 on the server, and
// To_control(32769) gives 32768 again; 65535 becomes PA_VOLUME_NORM exactly.
pa_volume_t From_control(uint32_t value) {
  return static_cast<pa_volume_t>((static_cast<uint64_t>(value) * PA_VOLUME_NORM + 32767) / 65535);
}

// Each watch owns one threaded main loop and its context. Members under "Loop side" are touched
// only on the loop thread or before it runs. The fields under mutex_ are the copy that the UI-side
// calls read, so those calls never need the loop's lock to answer.
class Pulse_source final : public Source {
 public:
  Pulse_source(std::string wanted, window::Window* callback, uint32_t handle)
      : wanted_(std::move(wanted)), callback_(callback), handle_(handle) {}

  // Returns at once when Start could not create the loop.
  ~Pulse_source() override {
    if (loop_ == nullptr) {
      return;
    }
    pa_threaded_mainloop_stop(loop_);  // joins the loop's thread
    // The loop's thread is joined, so no callback can run while the retry timer and the context
    // are freed.
    if (retry_ != nullptr) {
      pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
    }
    Drop_context();
    pa_threaded_mainloop_free(loop_);
  }

  // Connects before the loop runs, then waits up to FIRST_ANSWER_MS for Resolve or Unreachable to
  // call Answered. A timeout still returns true, so Watch gives null only when the loop cannot be
  // created or started.
  bool Start() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
      return false;
    }
    Connect();  // the loop does not run yet: no lock needed
    if (pa_threaded_mainloop_start(loop_) < 0) {
      return false;
    }
    std::unique_lock lock(mutex_);
    // The predicate also covers an answer that came before the wait began, and spurious wakeups.
    answered_.wait_for(lock, std::chrono::milliseconds(FIRST_ANSWER_MS),
                       [this] { return first_answer_; });
    return true;
  }

  bool In_control() override {
    std::lock_guard lock(mutex_);
    return in_control_;
  }

  bool Get_volume(uint32_t* value) override {
    std::lock_guard lock(mutex_);
    if (in_control_) {
      *value = value_;
    }
    return in_control_;
  }

  bool Set_volume(uint32_t value) override {
    // The index and channel count are copied under mutex_ and used after it is released, since
    // mutex_ must not be held while the loop's lock is taken.
    uint32_t index = 0;
    uint8_t channels = 1;
    {
      std::lock_guard lock(mutex_);
      if (!in_control_) {
        return false;
      }
      value_ = value;
      // Counted before sending, so a change event caused by this very change is held back by
      // Subscribed until Set_done has the answer.
      ++pending_;
      index = index_;
      channels = channels_;
    }
    pa_cvolume volume;
    // Every channel gets the same volume. channels_ is at least 1 because Resolve and Volume_read
    // clamp it.
    pa_cvolume_set(&volume, channels, From_control(value));
    pa_threaded_mainloop_lock(loop_);
    pa_operation* operation = nullptr;
    // While reconnecting there may be no context, or one that is not ready; then nothing is sent
    // and the change counts as refused.
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
      operation = pa_context_set_source_volume_by_index(context_, index, &volume, Set_done, this);
    }
    // The error text is read while the loop's lock is still held, because it reads the context.
    const std::string reason = operation == nullptr ? Server_error() : std::string();
    pa_threaded_mainloop_unlock(loop_);
    if (operation == nullptr) {
      std::lock_guard lock(mutex_);
      // The loop thread may have zeroed pending_ through Leave_control in the meantime, so the
      // count is kept from going negative.
      pending_ = std::max(pending_ - 1, 0);
      Leave_control(REFUSED + reason);
      return false;
    }
    // Dropping the reference does not cancel the operation: Set_done still gets the answer.
    pa_operation_unref(operation);
    return true;
  }

  std::vector<std::string> Take_events() override {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  // ---- Loop thread (or before the loop runs), with the loop's lock ----

  std::string Server_error() const {
    // Gives "no connection" when there is no context to ask.
    return context_ != nullptr ? pa_strerror(pa_context_errno(context_)) : "no connection";
  }

  void Drop_context() {
    if (context_ != nullptr) {
      // The callbacks are cleared before disconnecting, so the context's own end does not reach
      // State_changed and get taken for a lost server.
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
  }

  // Runs from Start and from Retry, and always replaces any earlier context.
  // PA_CONTEXT_NOAUTOSPAWN means a missing server is not started; it is retried instead. A failure
  // that shows up later arrives through State_changed.
  void Connect() {
    Drop_context();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vokar");
    if (context_ == nullptr) {
      Unreachable("cannot create a connection");
      return;
    }
    pa_context_set_state_callback(context_, State_changed, this);
    pa_context_set_subscribe_callback(context_, Subscribed, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      Unreachable(Server_error());
    }
  }

  // No server now: the control is the program's own until a retry connects.
  void Unreachable(const std::string& reason) {
    {
      std::lock_guard lock(mutex_);
      Leave_control(LOST_SERVER + reason);
      Answered();
    }
    // One timer serves every retry: it is created once and restarted after that, so at most one
    // attempt is ever pending.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    // The deadline is now plus RETRY_MS, in microseconds (500 ms gives 500000 µs).
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(RETRY_MS) * PA_USEC_PER_MSEC);
    if (retry_ == nullptr) {
      retry_ = api->time_new(api, &when, Retry, this);
    } else {
      api->time_restart(retry_, &when);
    }
  }

  // A failed attempt comes back through Unreachable, which restarts the timer, so attempts repeat
  // every RETRY_MS until one connects.
  static void Retry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    static_cast<Pulse_source*>(self)->Connect();
  }

  // States between connecting and ready are ignored. A ready context subscribes to source events
  // and lists the sources; a failed or terminated one is handled as an unreachable server.
  static void State_changed(pa_context* context, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
      pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr);
      s->List();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
      s->Unreachable(s->Server_error());
    }
  }

  // Only one listing runs at a time. A request made during a listing sets list_again_, and
  // Source_listed runs it at the end, so a burst of events gives at most one more listing. If the
  // request cannot be sent, listing_ is reset so the next event can try again.
  void List() {
    if (listing_) {
      list_again_ = true;
      return;
    }
    listing_ = true;
    listed_.clear();
    pa_operation* o = pa_context_get_source_info_list(context_, Source_listed, this);
    if (o != nullptr) {
      pa_operation_unref(o);
    } else {
      listing_ = false;
    }
  }

  // Called once per source and then once with eol nonzero, at the end or on an error; the list
  // gathered so far is resolved either way. listed_ and volumes_ grow together, so a position in
  // one is valid in the other.
  static void Source_listed(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    if (eol == 0 && info != nullptr) {
      source_match::Listed listed;
      listed.index = info->index;
      listed.name = info->name != nullptr ? info->name : "";
      listed.description = info->description != nullptr ? info->description : "";
      listed.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
      s->listed_.push_back(std::move(listed));
      s->volumes_.push_back(info->volume);
      return;
    }
    s->listing_ = false;
    s->Resolve();
    s->volumes_.clear();
    if (std::exchange(s->list_again_, false)) {
      s->List();
    }
  }

  // The listing is complete: take control of the wanted source, or leave it.
  void Resolve() {
    // Answered is called whatever is found, so Start stops waiting even when the source is
    // missing.
    const int32_t found = source_match::Find(listed_, wanted_);
    std::lock_guard lock(mutex_);
    Answered();
    if (found < 0) {
      Leave_control(LOST_SOURCE + wanted_);
      return;
    }
    const auto& source = listed_[static_cast<size_t>(found)];
    const pa_cvolume& volume = volumes_[static_cast<size_t>(found)];
    // Relisting after some other source came or went keeps the current value and the changes still
    // on their way.
    if (in_control_ && index_ == source.index) {
      return;
    }
    in_control_ = true;
    index_ = source.index;
    channels_ = std::max<uint8_t>(volume.channels, 1);
    // The average over the channels is used: left at PA_VOLUME_NORM and right at 0 give about
    // 32768.
    value_ = To_control(pa_cvolume_avg(&volume));
    pending_ = 0;
    events_.push_back(FOUND + source.name);
    Post();
  }

  // A source came or went: list again. The wanted one changed: read it,
  // unless changes of ours are still on their way (their answers come first).
  static void Subscribed(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                         void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE) {
      return;
    }
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind != PA_SUBSCRIPTION_EVENT_CHANGE) {
      s->List();
      return;
    }
    {
      std::lock_guard lock(s->mutex_);
      if (!s->in_control_ || index != s->index_) {
        return;
      }
      // Reading now could return a value older than the one just sent. changed_meanwhile_ makes
      // Set_done read once the last answer is in.
      if (s->pending_ > 0) {
        s->changed_meanwhile_ = true;
        return;
      }
    }
    s->Read(context, index);
  }

  void Read(pa_context* context, uint32_t index) {
    pa_operation* o = pa_context_get_source_info_by_index(context, index, Volume_read, this);
    if (o != nullptr) {
      pa_operation_unref(o);
    }
  }

  static void Volume_read(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    if (eol != 0 || info == nullptr) {
      return;
    }
    std::lock_guard lock(s->mutex_);
    // Ignored when control was lost, the source changed, or a change was sent after this read was
    // asked for.
    if (!s->in_control_ || info->index != s->index_ || s->pending_ > 0) {
      return;
    }
    s->channels_ = std::max<uint8_t>(info->volume.channels, 1);
    const uint32_t value = To_control(pa_cvolume_avg(&info->volume));
    // Posts only on a real difference, so an echo of our own change (32768 sent, 32769 stored,
    // 32768 read) posts nothing.
    if (value != s->value_) {
      s->value_ = value;
      s->Post();
    }
  }

  static void Set_done(pa_context* context, int success, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    bool read = false;
    uint32_t index = 0;
    {
      std::lock_guard lock(s->mutex_);
      // Leave_control may already have reset the count, so it is kept from going below 0.
      s->pending_ = std::max(s->pending_ - 1, 0);
      if (success == 0) {
        s->Leave_control(REFUSED + s->Server_error());
        return;
      }
      // Short-circuit: the flag is consumed only when no answer is outstanding, so it survives
      // until the last one arrives.
      read = s->pending_ == 0 && std::exchange(s->changed_meanwhile_, false);
      index = s->index_;
    }
    if (read) {
      s->Read(context, index);
    }
  }

  // ---- Any thread, with mutex_ ----

  void Leave_control(const std::string& why) {
    // Acts only when control changes hands, so repeated failures log and post once. Zeroing
    // pending_ keeps late answers from making it negative.
    if (in_control_) {
      in_control_ = false;
      pending_ = 0;
      events_.push_back(why);
      Post();
    }
  }

  // Fires once; only Start waits on it.
  void Answered() {
    if (!first_answer_) {
      first_answer_ = true;
      answered_.notify_all();
    }
  }

  void Post() const {
    if (callback_ != nullptr) {
      window::Post_message(callback_, messages::MM_MIXM_CONTROL_CHANGE, handle_,
                           mixer::VOLUME_CONTROL);
    }
  }

  const std::string wanted_;
  window::Window* const callback_;
  const uint32_t handle_;

  // Loop side (the loop's lock).
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;
  bool listing_ = false;
  bool list_again_ = false;
  std::vector<source_match::Listed> listed_;
  std::vector<pa_cvolume> volumes_;  // of listed_, while a listing runs

  // What the UI reads (mutex_).
  std::mutex mutex_;
  std::condition_variable answered_;
  bool first_answer_ = false;
  bool in_control_ = false;
  // The server's index of the controlled source; meaningful only while in_control_ is true.
  uint32_t index_ = 0;
  uint8_t channels_ = 1;
  uint32_t value_ = 0;
  int32_t pending_ = 0;  // changes sent and not answered yet
  // Set when the watched source changed while our own changes were unanswered.
  bool changed_meanwhile_ = false;
  std::vector<std::string> events_;
};

}  // namespace

// A Source that fails to start is destroyed here, and the caller gets null.
std::unique_ptr<Source> Source::Watch(const std::string& device_name, window::Window* callback,
                                      uint32_t handle) {
  auto source = std::make_unique<Pulse_source>(device_name, callback, handle);
  if (!source->Start()) {
    return nullptr;
  }
  return source;
}

}  // namespace pulse_source
