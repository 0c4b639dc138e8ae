#include "platform/capture/DeviceCameraWatch.h"

#include <gst/gst.h>

#include <cstdio>
#include <mutex>

#include "platform/GstDiagnostics.h"
#include "platform/GstHandles.h"
#include "platform/capture/DeviceCameraIdentity.h"

namespace capture {

// Reached by the monitor's bus from provider threads, and by the watch from the user-interface
// thread; onRemoved is read and cleared under the mutex. The bus keeps its own share of this
// until its last call has returned.
struct DeviceRemovalWatch::Shared {
  const std::unique_ptr<GstDevice, platform::GstObjectUnref> device;
  DeviceIdentity identity;
  std::mutex mutex;
  std::function<void()> onRemoved;

  Shared(GstDevice* watched, std::function<void()> callback)
      : device(GST_DEVICE(gst_object_ref(watched))), identity(IdentityOf(watched)), onRemoved(std::move(callback)) {}

  static GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
      static_cast<std::shared_ptr<Shared>*>(data)->get()->Removed(message);
    }
    // Nothing is queued: nobody pops this bus.
    return GST_BUS_DROP;
  }

  void Removed(GstMessage* message) {
    GstDevice* parsed = nullptr;
    gst_message_parse_device_removed(message, &parsed);
    const std::unique_ptr<GstDevice, platform::GstObjectUnref> removed(parsed);
    if (!removed) return;
    if (removed.get() != device.get() && !SameCamera(IdentityOf(removed.get()), identity)) return;
    GST_CAT_INFO(quorvane_debug, "camera %s removed", identity.name.c_str());
    std::lock_guard lock(mutex);
    if (onRemoved) onRemoved();
  }
};

DeviceRemovalWatch::DeviceRemovalWatch(GstDevice* device, std::function<void()> onRemoved)
    : shared_(std::make_shared<Shared>(device, std::move(onRemoved))), monitor_(gst_device_monitor_new()) {
  gst_device_monitor_add_filter(monitor_.get(), "Video/Source", nullptr);
  const platform::GstBusPtr bus(gst_device_monitor_get_bus(monitor_.get()));
  gst_bus_set_sync_handler(bus.get(), &Shared::OnMessage, new std::shared_ptr<Shared>(shared_),
                           [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
  // A monitor that cannot start watches nothing; the pipeline's own errors still stop the frames.
  started_ = gst_device_monitor_start(monitor_.get());
  if (!started_) std::fprintf(stderr, "quorvane: no watch for the removal of camera %s\n", shared_->identity.name.c_str());
}

DeviceRemovalWatch::~DeviceRemovalWatch() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->onRemoved = nullptr;
  }
  const platform::GstBusPtr bus(gst_device_monitor_get_bus(monitor_.get()));
  gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
  if (started_) gst_device_monitor_stop(monitor_.get());
}

}  // namespace capture
