#include "platform/capture/DeviceCameraWatch.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/GStreamer.h"
#include "platform/GstDiagnostics.h"
#include "platform/GstHandles.h"
#include "platform/capture/DeviceCameraIdentity.h"

namespace capture {

// Reached by the monitor's bus from provider threads, and by the watch from the user-interface
// thread; onRemoved is read and cleared under the mutex.
struct DeviceRemovalWatch::Shared {
  const std::unique_ptr<GstDevice, platform::GstObjectUnref> device;
  DeviceIdentity identity;
  std::mutex mutex;
  std::function<void()> onRemoved;

  Shared(GstDevice* watched, std::function<void()> callback)
      : device(GST_DEVICE(gst_object_ref(watched))), identity(IdentityOf(watched)), onRemoved(std::move(callback)) {}

  void Removed(GstDevice* removed) {
    if (removed != device.get() && !SameCamera(IdentityOf(removed), identity)) return;
    GST_CAT_INFO(quorvane_debug, "camera %s removed", identity.name.c_str());
    std::lock_guard lock(mutex);
    if (onRemoved) onRemoved();
  }
};

namespace {

// One monitor serves the whole program, started at its first use and never stopped:
// PipeWire's device provider (0.3.65) crashes in its own thread when a started monitor is
// stopped, and a second monitor that goes away takes the providers' device messages from the
// first (GStreamer 1.22), so there must be no other. Its bus is reached from provider threads;
// the list of watches is guarded by its mutex.
class RemovalMonitor {
 public:
  static RemovalMonitor& Get() {
    // Left to the end of the process on purpose, see above.
    static RemovalMonitor* monitor = new RemovalMonitor;
    return *monitor;
  }

  std::vector<GstDevicePtr> Devices() {
    std::vector<GstDevicePtr> devices;
    GList* listed = gst_device_monitor_get_devices(monitor_.get());
    for (GList* item = listed; item != nullptr; item = item->next) devices.emplace_back(GST_DEVICE(item->data));
    g_list_free(listed);
    return devices;
  }

  void Add(const std::shared_ptr<DeviceRemovalWatch::Shared>& watch) {
    std::lock_guard lock(mutex_);
    watches_.push_back(watch);
  }

  void Remove(const DeviceRemovalWatch::Shared* watch) {
    std::lock_guard lock(mutex_);
    std::erase_if(watches_, [watch](const auto& listed) { return listed.get() == watch; });
  }

 private:
  RemovalMonitor() : monitor_((platform::EnsureGStreamer(), gst_device_monitor_new())) {
    gst_device_monitor_add_filter(monitor_.get(), "Video/Source", nullptr);
    const platform::GstBusPtr bus(gst_device_monitor_get_bus(monitor_.get()));
    gst_bus_set_sync_handler(bus.get(), &RemovalMonitor::OnMessage, this, nullptr);
    // A monitor that cannot start watches nothing; the pipeline's own errors still stop the frames.
    if (!gst_device_monitor_start(monitor_.get())) std::fprintf(stderr, "quorvane: no watch for unplugged cameras\n");
  }

  static GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer self) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
      GstDevice* parsed = nullptr;
      gst_message_parse_device_removed(message, &parsed);
      const std::unique_ptr<GstDevice, platform::GstObjectUnref> removed(parsed);
      if (removed) static_cast<RemovalMonitor*>(self)->Removed(removed.get());
    }
    // Nothing is queued: nobody pops this bus.
    return GST_BUS_DROP;
  }

  // The watches are called outside the list's lock, so that one may go away meanwhile: each
  // keeps its own state alive through its share.
  void Removed(GstDevice* removed) {
    std::vector<std::shared_ptr<DeviceRemovalWatch::Shared>> watches;
    {
      std::lock_guard lock(mutex_);
      watches = watches_;
    }
    for (const auto& watch : watches) watch->Removed(removed);
  }

  const std::unique_ptr<GstDeviceMonitor, platform::GstObjectUnref> monitor_;
  // The watches, each kept alive by its share until it is removed.
  std::mutex mutex_;
  std::vector<std::shared_ptr<DeviceRemovalWatch::Shared>> watches_;
};

}  // namespace

std::vector<GstDevicePtr> ListVideoSources() { return RemovalMonitor::Get().Devices(); }

DeviceRemovalWatch::DeviceRemovalWatch(GstDevice* device, std::function<void()> onRemoved)
    : shared_(std::make_shared<Shared>(device, std::move(onRemoved))) {
  RemovalMonitor::Get().Add(shared_);
}

DeviceRemovalWatch::~DeviceRemovalWatch() {
  RemovalMonitor::Get().Remove(shared_.get());
  std::lock_guard lock(shared_->mutex);
  shared_->onRemoved = nullptr;
}

}  // namespace capture
