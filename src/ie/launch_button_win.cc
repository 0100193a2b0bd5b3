#include "src/ie/launch_button_win.h"

#include <cstdint>
#include <vector>

#include "src/core/app/application_thread.h"
#include "src/core/app/file.h"
#include "src/ie/plugin.h"

namespace lumetra {

namespace {

// The width and height stored in a PNG file's header chunk.
bool ReadPngSize(const std::u16string& path, int* width, int* height) {
  std::vector<uint8_t> bytes;
  if (path.empty() || !ReadWholeFile(bytes, path) || bytes.size() < 24)
    return false;
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 8; ++i) {
    if (bytes[i] != kSignature[i])
      return false;
  }
  auto be32 = [&](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
  };
  const uint32_t w = be32(16), h = be32(20);
  // A picture for a button: anything bigger is not one.
  if (w == 0 || h == 0 || w > 1024 || h > 1024)
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace

LaunchButton* LaunchButton::Instance() {
  static LaunchButton* const instance = new LaunchButtonWin;
  return instance;
}

LaunchButtonWin::LaunchButtonWin() {
  if (Plugin* plugin = Plugin::Current())
    ReadPngSize(plugin->GetResourcePath(u"launch.png"), &width, &height);
}

void LaunchButtonWin::ShowAt(float x, float y, float w, float h) {
  DCHECK_ON_APPLICATION_THREAD();
  left = static_cast<int>(x);
  top = static_cast<int>(y);
  right = static_cast<int>(x + w);
  bottom = static_cast<int>(y + h);
  shown = true;
  hovered = false;
}

void LaunchButtonWin::Hide() {
  DCHECK_ON_APPLICATION_THREAD();
  shown = false;
  hovered = false;
}

void LaunchButtonWin::GetSize(float* w, float* h) {
  *w = static_cast<float>(width);
  *h = static_cast<float>(height);
}

void LaunchButtonWin::SetClickHandler(std::function<void()> handler) {
  DCHECK_ON_APPLICATION_THREAD();
  clickHandler = std::move(handler);
}

void LaunchButtonWin::Click() {
  DCHECK_ON_APPLICATION_THREAD();
  if (shown && clickHandler)
    clickHandler();
}

}  // namespace lumetra
