#include "platform/capture/DeviceCameraWatch.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/capture/DeviceCameraIdentity.h"

namespace capture {

// Reached by the monitor's bus from provider threads, and by the watch from the user-interface
// thread; onRemoved is read and cleared under the mutex. The bus keeps its own share of this
// until its last call has returned.
struct DeviceRemovalWatch::Shared {
  GstDevice* device;
  DeviceIdentity identity;
  std::mutex mutex;
  std::function<void()> onRemoved;

  Shared(GstDevice* watched, std::function<void()> callback)
      : device(GST_DEVICE(gst_object_ref(watched))), identity(IdentityOf(watched)), onRemoved(std::move(callback)) {}
  ~Shared() { gst_object_unref(device); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  static GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
      static_cast<std::shared_ptr<Shared>*>(data)->get()->Removed(message);
    }
    // Nothing is queued: nobody pops this bus.
    return GST_BUS_DROP;
  }

  void Removed(GstMessage* message) {
    GstDevice* removed = nullptr;
    gst_message_parse_device_removed(message, &removed);
    if (removed == nullptr) return;
    const bool ours = removed == device || SameCamera(IdentityOf(removed), identity);
    gst_object_unref(removed);
    if (!ours) return;
    std::lock_guard lock(mutex);
    if (onRemoved) onRemoved();
  }
};

DeviceRemovalWatch::DeviceRemovalWatch(GstDevice* device, std::function<void()> onRemoved)
    : shared_(std::make_shared<Shared>(device, std::move(onRemoved))), monitor_(gst_device_monitor_new()) {
  gst_device_monitor_add_filter(monitor_, "Video/Source", nullptr);
  GstBus* bus = gst_device_monitor_get_bus(monitor_);
  gst_bus_set_sync_handler(bus, &Shared::OnMessage, new std::shared_ptr<Shared>(shared_),
                           [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  gst_object_unref(bus);
  // A monitor that cannot start watches nothing; the pipeline's own errors still stop the frames.
  started_ = gst_device_monitor_start(monitor_);
}

DeviceRemovalWatch::~DeviceRemovalWatch() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->onRemoved = nullptr;
  }
  GstBus* bus = gst_device_monitor_get_bus(monitor_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  if (started_) gst_device_monitor_stop(monitor_);
  gst_object_unref(monitor_);
}

}  // namespace capture
