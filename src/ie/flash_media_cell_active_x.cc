#include "src/ie/flash_media_cell_active_x.h"

#include <cmath>
#include <new>
#include <utility>

#include "src/core/app/local_read_scope.h"
#include "src/core/render/texture_limits.h"
#include "src/core/render/window.h"
#include "src/ie/flash_com_object.h"

namespace lumetra {
namespace {

struct MovieAddress {
  std::u16string movie;
  std::u16string flash_vars;
};

// "movie#vars" carries the movie's FlashVars; with any other number of "#"
// the part before the first is the movie and there are none.
MovieAddress SplitMovieAddress(const std::u16string& url) {
  const size_t first = url.find(u'#');
  if (first == std::u16string::npos)
    return {url, {}};
  if (url.find(u'#', first + 1) != std::u16string::npos)
    return {url.substr(0, first), {}};
  return {url.substr(0, first), url.substr(first + 1)};
}

int32_t Round(float value) {
  return static_cast<int32_t>(std::floor(value + 0.5f));
}

}  // namespace

std::shared_ptr<FlashMediaCell> FlashMediaCell::Create(const std::u16string& url,
                                                       UIController* controller, int32_t width,
                                                       int32_t height, bool transparent,
                                                       bool open_links_in_new_tab) {
  return FlashMediaCellActiveX::Make(url, controller, width, height, transparent,
                                     open_links_in_new_tab);
}

FlashMediaCellActiveX::FlashMediaCellActiveX(const std::u16string& url, int32_t width,
                                             int32_t height, bool transparent, bool new_tab)
    : FlashMediaCell(SplitMovieAddress(url).movie, width, height, transparent, new_tab),
      flashVars(SplitMovieAddress(url).flash_vars) {}

FlashMediaCellActiveX::~FlashMediaCellActiveX() {
  if (flashObject)
    flashObject->TearDown();
  flashObject = nullptr;
}

std::shared_ptr<FlashMediaCellActiveX> FlashMediaCellActiveX::Make(const std::u16string& url,
                                                                   UIController* controller,
                                                                   int32_t width, int32_t height,
                                                                   bool transparent,
                                                                   bool new_tab) {
  if (url.empty())
    return nullptr;
  // A movie with no size of its own gets the player's default.
  if (width <= 0 || height <= 0)
    width = height = 0;
  // Its frames become a texture: a movie larger than any texture cannot
  // be shown, and its buffers are not worth making.
  const auto largest = static_cast<int64_t>(MaxTextureSize());
  if (width > largest || height > largest)
    return nullptr;
  std::shared_ptr<FlashMediaCellActiveX> cell;
  try {
    cell = std::make_shared<FlashMediaCellActiveX>(url, width, height, transparent, new_tab);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The control fetches what it is given: only web addresses, never a
  // local file or a script URL from a layout.
  if (!IsWebUrl(cell->url))
    return nullptr;
  cell->self = cell;
  if (!cell->SetUpControl(controller))
    return nullptr;
  return cell;
}

bool FlashMediaCellActiveX::SetUpControl(UIController* controller) {
  flashObject.Attach(new FlashCOMObject(controller, movie_width, movie_height, transparent,
                                        open_links_in_new_tab));
  return flashObject->SetUp(self) && flashObject->LoadMovie(url, flashVars);
}

void FlashMediaCellActiveX::SendEvent(const InputEvent& event) {
  if (!flashObject || !window)
    return;
  InputEvent copy = event;
  // View units (x across -aspect..aspect, y across -1..1) to window pixels.
  const float half_height = window->pixels_per_unit;
  const float window_x = (event.x + window->aspect) * half_height;
  const float window_y = (event.y + 1) * half_height;
  float movie_x = 0, movie_y = 0;
  ConvertToMovie(event.x, event.y, &movie_x, &movie_y);
  copy.x = window_x;
  copy.y = window_y;
  if (copy.type == kEventMouseButton || copy.type == kEventMouseMove)
    copy.native.lparam = static_cast<uint32_t>(
        MAKELPARAM(static_cast<WORD>(Round(window_x)), static_cast<WORD>(Round(window_y))));
  // The control hit-tests the message's window point against its
  // rectangle: placing its origin there puts the point on the movie point.
  flashObject->MoveObjectRects(Round(window_x - movie_x), Round(window_y - movie_y));
  LRESULT result = 0;
  flashObject->SendWindowMessage(copy.native.message, copy.native.wparam, copy.native.lparam,
                                 &result);
}

}  // namespace lumetra
