/*
 * Presents the channels of an element's GstColorBalance interface as DeviceControls.
 * MakeColorBalanceControls finds the element that implements the interface and hands its reference
 * to ColorBalanceControls, which collects the usable channels once, at construction. Values are
 * not cached after that: reads and writes go to the element itself.
 */
#include "platform/capture/DeviceControlsColorBalance.h"

#include <gst/gst.h>
#include <gst/video/colorbalance.h>

#include <cctype>
#include <memory>

#include "platform/GstHandles.h"

namespace capture {
namespace {

// "BRIGHTNESS" reads as "Brightness"; labels in mixed case stay as they are.
std::string ReadableLabel(const gchar* label) {
  std::string text = label != nullptr ? label : "";
  for (char c : text) {
    if (std::islower(static_cast<unsigned char>(c))) return text;
  }
  // Only a letter that follows a letter is lowered, so each word keeps its capital: "WHITE
  // BALANCE" becomes "White Balance".
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (std::isalpha(static_cast<unsigned char>(text[i - 1]))) {
      text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
  }
  return text;
}

GstElement* BalanceOf(GstElement* source) {
  // Both ways of finding the element return a reference the caller owns, as
  // gst_bin_get_by_interface adds one too.
  if (GST_IS_COLOR_BALANCE(source)) return GST_ELEMENT(gst_object_ref(source));
  if (GST_IS_BIN(source)) return gst_bin_get_by_interface(GST_BIN(source), GST_TYPE_COLOR_BALANCE);
  return nullptr;
}

class ColorBalanceControls final : public DeviceControls {
 public:
  // Takes over the reference to `element`.
  explicit ColorBalanceControls(GstElement* element) : element_(element) {
    GstColorBalance* balance = GST_COLOR_BALANCE(element_.get());
    // The list belongs to the element and must not be freed here; the channels that are kept get a
    // reference of their own.
    for (const GList* item = gst_color_balance_list_channels(balance); item != nullptr; item = item->next) {
      auto* channel = GST_COLOR_BALANCE_CHANNEL(item->data);
      // A channel with no room between its ends has nothing to set. It is skipped before either
      // vector grows, since one index must address the same channel in controls_ and channels_.
      if (channel->min_value >= channel->max_value) continue;
      DeviceControl control;
      control.name = ReadableLabel(channel->label);
      control.minimum = channel->min_value;
      control.maximum = channel->max_value;
      control.defaultValue = gst_color_balance_get_value(balance, channel);
      controls_.push_back(std::move(control));
      channels_.emplace_back(GST_COLOR_BALANCE_CHANNEL(g_object_ref(channel)));
    }
  }

  bool Empty() const { return controls_.empty(); }

  const std::vector<DeviceControl>& List() const override { return controls_; }

  std::optional<int> Value(std::size_t index) const override {
    if (index >= channels_.size()) return std::nullopt;
    return gst_color_balance_get_value(GST_COLOR_BALANCE(element_.get()), channels_[index].get());
  }

  bool SetValue(std::size_t index, int value) override {
    // gst_color_balance_set_value reports no result, so this check is the only refusal a caller
    // can see.
    if (index >= channels_.size() || value < controls_[index].minimum || value > controls_[index].maximum) {
      return false;
    }
    gst_color_balance_set_value(GST_COLOR_BALANCE(element_.get()), channels_[index].get(), value);
    return true;
  }

  bool IsActive(std::size_t index) const override { return index < channels_.size(); }

 private:
  struct ChannelUnref {
    void operator()(GstColorBalanceChannel* channel) const { g_object_unref(channel); }
  };

  const platform::GstElementPtr element_;
  std::vector<DeviceControl> controls_;
  std::vector<std::unique_ptr<GstColorBalanceChannel, ChannelUnref>> channels_;
};

}  // namespace

std::unique_ptr<DeviceControls> MakeColorBalanceControls(GstElement* source) {
  GstElement* element = source != nullptr ? BalanceOf(source) : nullptr;
  if (element == nullptr) return nullptr;
  auto controls = std::make_unique<ColorBalanceControls>(element);
  // DeviceControls::List promises not to be empty; dropping the object here also releases the
  // element.
  if (controls->Empty()) return nullptr;
  return controls;
}

}  // namespace capture
