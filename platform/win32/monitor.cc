/*
 * Answers monitor queries from one process-wide list of configured rectangles. A single mutex
 * guards the list: SetScreens replaces it whole and the query functions read it under the lock. A
 * monitor handle is a position in that list, so one kept across SetScreens names whatever screen
 * then holds the position. The lookups by point and by window first seek a screen that contains or
 * overlaps the input and leave the case without a match to Fallback.
 */
#include "platform/win32/monitor.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/win32/user.h"

namespace ovp {
namespace {

struct Screens {
  std::mutex mutex;
  std::vector<ScreenConfig> list;
};

std::vector<ScreenConfig> Default() {
  return {ScreenConfig{RECT{0, 0, 1920, 1200}, 32}};
}

Screens& State() {
  static auto* screens = new Screens{{}, Default()};
  return *screens;
}

// Monitor handles are 1-based indexes into the list.
HMONITOR Handle(size_t index) {
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

// Shared area, 0 for rectangles that only touch. A window {1900, 100, 2000, 200} on the default
// screen gives w = 20, h = 100 and so 2000.
int64_t Overlap(const RECT& a, const RECT& b) {
  int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

// Right and bottom edges lie outside the rectangle, hence the + 1: x = 1920 is 1 away from a
// screen whose right edge is 1920, not 0.
int64_t DistanceSquared(const RECT& r, POINT p) {
  int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

// Needs a non-empty list and the caller's lock. On equal distances the earlier screen wins; flags
// other than the two tested give null.
HMONITOR Fallback(const std::vector<ScreenConfig>& list, DWORD flags, POINT centre) {
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return Handle(0);
  if (flags == MONITOR_DEFAULTTONEAREST) {
    size_t best = 0;
    for (size_t i = 1; i < list.size(); ++i) {
      if (DistanceSquared(list[i].rect, centre) < DistanceSquared(list[best].rect, centre))
        best = i;
    }
    return Handle(best);
  }
  return nullptr;
}

}  // namespace

void SetScreens(const std::vector<ScreenConfig>& screens) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // The list must not become empty: front() and Handle(0) elsewhere rely on a first screen.
  State().list = screens.empty() ? Default() : screens;
}

int PrimaryBitsPerPixel() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().list.front().bits_per_pixel;
}

}  // namespace ovp

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  auto& s = ovp::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (size_t i = 0; i < s.list.size(); ++i) {
    const RECT& r = s.list[i].rect;
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom)
      return ovp::Handle(i);
  }
  return ovp::Fallback(s.list, flags, pt);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT w{};
  // Done before the lock is taken, because MonitorFromPoint locks the same non-recursive mutex.
  if (!GetWindowRect(hwnd, &w))
    return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  auto& s = ovp::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  size_t best = 0;
  int64_t best_overlap = 0;
  for (size_t i = 0; i < s.list.size(); ++i) {
    int64_t o = ovp::Overlap(w, s.list[i].rect);
    if (o > best_overlap) {
      best = i;
      best_overlap = o;
    }
  }
  if (best_overlap > 0)
    return ovp::Handle(best);
  POINT centre{(w.left + w.right) / 2, (w.top + w.bottom) / 2};
  return ovp::Fallback(s.list, flags, centre);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW)))
    return FALSE;
  auto& s = ovp::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  uintptr_t index = reinterpret_cast<uintptr_t>(monitor);
  if (index == 0 || index > s.list.size())
    return FALSE;
  const ovp::ScreenConfig& screen = s.list[index - 1];
  info->rcMonitor = screen.rect;
  const bool has_work = screen.work.right > screen.work.left && screen.work.bottom > screen.work.top;
  info->rcWork = has_work ? screen.work : screen.rect;
  info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    // The cast is valid only because cbSize states that the caller allocated the larger structure.
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    std::u16string name = u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + index % 10));
    // The copy below brings no terminator; the zero fill supplies it.
    std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), u'\0');
    std::copy(name.begin(), name.end(), ex->szDevice);
  }
  return TRUE;
}

int GetSystemMetrics(int index) {
  auto& s = ovp::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const RECT& r = s.list.front().rect;
  switch (index) {
    case SM_CXSCREEN:
      return r.right - r.left;
    case SM_CYSCREEN:
      return r.bottom - r.top;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CMONITORS:
      return static_cast<int>(s.list.size());
  }
  return 0;
}
