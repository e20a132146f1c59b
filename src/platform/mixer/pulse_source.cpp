// The sound server's source volume through libpulse's threaded main loop. Every
// request is made under the loop's lock and waited for; the subscription
// callback runs on the loop's thread and only posts a message.
#include "platform/mixer/pulse_source.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace pulse_source {

namespace {

// Control identifier of the microphone volume (as in mixer.cpp).
constexpr uint32_t VOLUME_CONTROL = 1;
// Capture device names are cut to 31 bytes; so are source descriptions here.
constexpr size_t NAME_BYTES = 31;

uint32_t To_control(pa_volume_t v) {
  return static_cast<uint32_t>(std::min<uint64_t>(
      65535, (static_cast<uint64_t>(v) * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM));
}

pa_volume_t From_control(uint32_t value) {
  return static_cast<pa_volume_t>((static_cast<uint64_t>(value) * PA_VOLUME_NORM + 32767) / 65535);
}

class Pulse_source final : public Source {
 public:
  ~Pulse_source() override {
    if (loop_ != nullptr) {
      pa_threaded_mainloop_stop(loop_);
    }
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) {
      pa_threaded_mainloop_free(loop_);
    }
  }

  bool Connect(const std::string& device_name, window::Window* callback) {
    callback_ = callback;
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
      return false;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Vokar");
    if (context_ == nullptr) {
      return false;
    }
    pa_context_set_state_callback(context_, State_changed, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
      return false;
    }
    pa_threaded_mainloop_lock(loop_);
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) {
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) {
        pa_threaded_mainloop_unlock(loop_);
        return false;
      }
      pa_threaded_mainloop_wait(loop_);
    }
    // Find the source whose description (or name) is the device's name.
    wanted_ = device_name.substr(0, NAME_BYTES);
    Wait(pa_context_get_source_info_list(context_, Source_listed, this));
    if (!found_) {
      pa_threaded_mainloop_unlock(loop_);
      return false;
    }
    pa_context_set_subscribe_callback(context_, Subscribed, this);
    Wait(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SOURCE, Succeeded, this));
    pa_threaded_mainloop_unlock(loop_);
    return true;
  }

  void Set_handle(uint32_t handle) override { handle_.store(handle); }

  bool Get_volume(uint32_t* value) override {
    pa_threaded_mainloop_lock(loop_);
    ok_ = false;
    Wait(pa_context_get_source_info_by_index(context_, index_, Source_read, this));
    const bool ok = ok_;
    *value = To_control(pa_cvolume_avg(&volume_));
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }

  bool Set_volume(uint32_t value) override {
    pa_threaded_mainloop_lock(loop_);
    pa_cvolume volume;
    pa_cvolume_set(&volume, std::max<uint8_t>(volume_.channels, 1), From_control(value));
    ok_ = false;
    own_value_.store(value);
    Wait(pa_context_set_source_volume_by_index(context_, index_, &volume, Succeeded, this));
    const bool ok = ok_;
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }

 private:
  // Caller holds the loop's lock.
  void Wait(pa_operation* operation) {
    if (operation == nullptr) {
      return;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(operation);
  }

  static void State_changed(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<Pulse_source*>(self)->loop_, 0);
  }

  static void Succeeded(pa_context*, int success, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    s->ok_ = success != 0;
    pa_threaded_mainloop_signal(s->loop_, 0);
  }

  static void Source_listed(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    if (eol == 0 && info != nullptr && !s->found_) {
      const std::string description =
          std::string(info->description ? info->description : "").substr(0, NAME_BYTES);
      const std::string name = std::string(info->name ? info->name : "").substr(0, NAME_BYTES);
      if (description == s->wanted_ || name == s->wanted_) {
        s->found_ = true;
        s->index_ = info->index;
        s->volume_ = info->volume;
      }
    }
    if (eol != 0) {
      pa_threaded_mainloop_signal(s->loop_, 0);
    }
  }

  static void Source_read(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    if (eol == 0 && info != nullptr) {
      s->volume_ = info->volume;
      s->ok_ = true;
    }
    if (eol != 0) {
      pa_threaded_mainloop_signal(s->loop_, 0);
    }
  }

  // A source changed: read its volume and tell the window when it is not the
  // value this program set last. Runs on the loop's thread.
  static void Subscribed(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                         void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE ||
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE ||
        index != s->index_) {
      return;
    }
    pa_operation* o = pa_context_get_source_info_by_index(context, index, Changed_volume, self);
    if (o != nullptr) {
      pa_operation_unref(o);
    }
  }

  static void Changed_volume(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* s = static_cast<Pulse_source*>(self);
    if (eol != 0 || info == nullptr) {
      return;
    }
    const uint32_t value = To_control(pa_cvolume_avg(&info->volume));
    if (value != s->own_value_.exchange(UINT32_MAX) && s->callback_ != nullptr) {
      window::Post_message(s->callback_, messages::MM_MIXM_CONTROL_CHANGE, s->handle_.load(),
                           VOLUME_CONTROL);
    }
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  window::Window* callback_ = nullptr;
  std::atomic<uint32_t> handle_{0};
  std::atomic<uint32_t> own_value_{UINT32_MAX};
  std::string wanted_;
  bool found_ = false;
  bool ok_ = false;
  uint32_t index_ = 0;
  pa_cvolume volume_{};
};

}  // namespace

std::unique_ptr<Source> Source::Find(const std::string& device_name, window::Window* callback) {
  auto source = std::make_unique<Pulse_source>();
  if (!source->Connect(device_name, callback)) {
    return nullptr;
  }
  return source;
}

}  // namespace pulse_source
