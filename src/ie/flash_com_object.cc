/*
 * Hosts one Flash control without a window of its own and copies what it draws into the bitmap of
 * a media cell. SetUp creates the control and connects it to this site; LoadMovie, which needs
 * that control, starts the movie. The control then drives things: it reports its ready state
 * through Invoke, which activates it, and its invalidations lead to DrawFrame, which renders into
 * the surface and updates the cell. Calls into the control can re-enter this object, even to tear
 * it down. TearDown cuts the links in both directions.
 */
#include "src/ie/flash_com_object.h"

#include <algorithm>
#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/moniker.h"
#include "platform/com/timer_service.h"
#include "platform/win32/gdi.h"
#include "src/core/render/window.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/flash_media_cell_active_x.h"
#include "src/win/native_bitmap_win.h"
#include "src/win/windowless_pixels.h"

namespace lumetra {
namespace {

constexpr char16_t kWindowModeTransparent[] = u"transparent";
constexpr char16_t kWindowModeOpaque[] = u"opaque";
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

}  // namespace

FlashCOMObject::FlashCOMObject(UIController* host_controller, int movie_width, int movie_height,
                               bool is_transparent, bool new_tab)
    : host(host_controller),
      width(movie_width),
      height(movie_height),
      transparent(is_transparent),
      newTab(new_tab) {
  // Made before SetUp so that QueryService can already answer when the control is given its site.
  browser = ovp::MakeComObject<WebBrowserApp>(host, newTab);
  window = ovp::MakeComObject<HTMLWindow>(browser.Get());
}

FlashCOMObject::~FlashCOMObject() = default;

HRESULT FlashCOMObject::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // These site interfaces extend one another, so one pointer serves for them, and IUnknown is
  // answered from the same base each time, as COM identity requires.
  if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceSite ||
      iid == IID_IOleInPlaceSiteEx || iid == IID_IOleInPlaceSiteWindowless)
    *out = static_cast<IOleInPlaceSiteWindowless*>(this);
  else if (iid == IID_IDispatch || iid == DIID__IShockwaveFlashEvents)
    *out = static_cast<IDispatch*>(this);
  else if (iid == IID_IServiceProvider)
    *out = static_cast<IServiceProvider*>(this);
  else if (iid == IID_IOleClientSite)
    *out = static_cast<IOleClientSite*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG FlashCOMObject::AddRef() {
  return ++refCount;
}

ULONG FlashCOMObject::Release() {
  const ULONG left = --refCount;
  if (left == 0)
    delete this;
  return left;
}

// Returns false at the first step that fails and leaves earlier steps in place; TearDown copes
// with members that were not reached.
bool FlashCOMObject::SetUp(std::weak_ptr<FlashMediaCellActiveX> owner) {
  cell = std::move(owner);
  if (host && host->GetWindow())
    hostWindow = static_cast<HWND>(host->GetWindow()->GetNativeHandle());
  if (FAILED(CoCreateInstance(CLSID_ShockwaveFlash, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              oleObject.PutVoid())) ||
      !oleObject)
    return false;
  SetObjectRects(RECT{0, 0, width, height});
  if (FAILED(oleObject->SetClientSite(static_cast<IOleClientSite*>(this))))
    return false;
  if (FAILED(oleObject->QueryInterface(IID_IShockwaveFlash, flash.PutVoid())) || !flash)
    return false;
  ovp::ScopedBstr mode(transparent ? kWindowModeTransparent : kWindowModeOpaque);
  if (FAILED(flash->put_WMode(mode.Get())))
    return false;
  if (FAILED(oleObject->QueryInterface(IID_IOleInPlaceObjectWindowless, windowless.PutVoid())) ||
      !windowless)
    return false;
  ovp::ComPtr<IConnectionPointContainer> container;
  if (FAILED(oleObject->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) ||
      !container ||
      FAILED(container->FindConnectionPoint(DIID__IShockwaveFlashEvents,
                                            connectionPoint.Put())) ||
      !connectionPoint)
    return false;
  if (FAILED(connectionPoint->Advise(static_cast<IDispatch*>(this), &adviseCookie))) {
    // Cleared so that TearDown does not unadvise with a cookie that was never issued.
    connectionPoint = nullptr;
    return false;
  }
  // Made last: an invalidation during the steps above finds no surface and DrawFrame returns.
  surface.reset(NativeBitmapWin::Create(width, height));
  return surface != nullptr;
}

bool FlashCOMObject::LoadMovie(const std::u16string& movie_url, const std::u16string& flash_vars) {
  if (!flash)
    return false;
  movieUrl = movie_url;
  // The location and the variables are set before the movie, since the control may ask for them as
  // soon as it starts loading.
  browser->set_location_url(movieUrl);
  ovp::ScopedBstr vars(flash_vars), movie(movieUrl);
  if (FAILED(flash->put_FlashVars(vars.Get())) || FAILED(flash->put_Movie(movie.Get())))
    return false;
  return SUCCEEDED(flash->Play());
}

void FlashCOMObject::SetObjectRects(const RECT& position) {
  ovp::ComPtr<IOleInPlaceObject> in_place;
  if (windowless)
    in_place = windowless.Get();
  else if (oleObject)
    oleObject->QueryInterface(IID_IOleInPlaceObject, in_place.PutVoid());
  if (in_place)
    in_place->SetObjectRects(&position, &position);
}

// Places the movie's top left corner; the size stays fixed. For a movie of 320 by 240, (100, 50)
// yields the rectangle 100, 50, 420, 290.
void FlashCOMObject::MoveObjectRects(int x, int y) {
  if (windowless)
    SetObjectRects(RECT{x, y, x + width, y + height});
}

HRESULT FlashCOMObject::SendWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT* result) {
  *result = 0;
  if (!windowless)
    return S_FALSE;
  // The control may give itself up while it handles the message.
  ovp::ComPtr<IOleInPlaceObjectWindowless> target = windowless;
  return target->OnWindowMessage(message, wParam, lParam, result);
}

void FlashCOMObject::TearDown() {
  if (tornDown)
    return;
  // Set first, because the calls below can lead back here.
  tornDown = true;
  // What the control still holds of the site must reach nothing: no cell to
  // paint, no controller to open links through.
  cell.reset();
  host = nullptr;
  hostWindow = nullptr;
  if (connectionPoint) {
    connectionPoint->Unadvise(adviseCookie);
    connectionPoint = nullptr;
  }
  if (flash) {
    flash->Stop();
    flash = nullptr;
  }
  windowless = nullptr;
  if (oleObject) {
    // Moved out of the member first, so that calls coming back while the control closes find no
    // object and return early.
    ovp::ComPtr<IOleObject> object = std::move(oleObject);
    object->SetClientSite(nullptr);
    object->Close(OLECLOSE_NOSAVE);
  }
  // The control may hold its own reference to the browser object, directly or through the window,
  // so dropping ours would not stop links from reaching the old host.
  if (browser)
    browser->DetachHost();
  browser = nullptr;
  window = nullptr;
  surface.reset();
}

HRESULT FlashCOMObject::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (service == SID_SWebBrowserApp)
    return browser ? browser->QueryInterface(iid, out) : E_NOINTERFACE;
  if (service == IID_ITimerService) {
    if (tornDown)
      return E_NOINTERFACE;
    // The temporary drops its reference when the statement ends; the one taken by QueryInterface
    // keeps the service alive for the caller.
    return ovp::MakeComObject<TimerService>()->QueryInterface(iid, out);
  }
  if (service == IID_IHTMLWindow2)
    return window ? window->QueryInterface(iid, out) : E_NOINTERFACE;
  return E_NOINTERFACE;
}

HRESULT FlashCOMObject::GetWindow(HWND* out) {
  if (!out)
    return E_POINTER;
  *out = hostWindow;
  return S_OK;
}

HRESULT FlashCOMObject::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                         RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) {
  if (frame)
    *frame = nullptr;
  if (document)
    *document = nullptr;
  const RECT movie{0, 0, width, height};
  if (position)
    *position = movie;
  if (clip)
    *clip = movie;
  if (info) {
    const UINT size = info->cb;
    std::memset(info, 0, sizeof *info);
    info->cb = size;
  }
  return S_OK;
}

// The control gets no device context from the site; DrawControl has it draw into the surface
// instead.
HRESULT FlashCOMObject::GetDC(const RECT*, DWORD, HDC* dc) {
  if (dc)
    *dc = nullptr;
  return E_NOTIMPL;
}

// The given rectangle is ignored: the whole movie is drawn again, before the call returns.
HRESULT FlashCOMObject::InvalidateRect(const RECT*, BOOL) {
  DrawFrame();
  return S_OK;
}

HRESULT FlashCOMObject::InvalidateRgn(HRGN, BOOL) {
  DrawFrame();
  return S_OK;
}

HRESULT FlashCOMObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (!moniker)
    return E_POINTER;
  *moniker = nullptr;
  return CreateURLMonikerEx(nullptr, movieUrl.c_str(), moniker, URL_MK_UNIFORM);
}

HRESULT FlashCOMObject::GetContainer(IOleContainer** container) {
  if (container)
    *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT FlashCOMObject::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                               EXCEPINFO*, UINT*) {
  switch (dispid) {
    case kFlashReadyStateChange: {
      if (!params || params->cArgs < 1 || !oleObject)
        return DISP_E_MEMBERNOTFOUND;
      VARIANT state;
      VariantInit(&state);
      // COM passes arguments in reverse, so the last entry is the first argument.
      if (FAILED(VariantChangeType(&state, &params->rgvarg[params->cArgs - 1], 0, VT_I4)) ||
          state.lVal != kFlashReadyStateComplete)
        return DISP_E_MEMBERNOTFOUND;
      // Activation can end in TearDown, which empties the member; the local reference keeps the
      // control alive until DoVerb returns.
      ovp::ComPtr<IOleObject> object = oleObject;
      return object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this),
                            0, nullptr, nullptr);
    }
    case kFlashFSCommand:
    case kFlashOnProgress:
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// Needs a surface. Without a background brush the earlier pixels stay beneath whatever the control
// draws.
bool FlashCOMObject::DrawControl(IViewObject2* view, HBRUSH background) {
  HDC dc = surface->GetDC();
  const RECT whole{0, 0, width, height};
  if (background)
    FillRect(dc, &whole, background);
  const RECTL bounds{0, 0, width, height};
  return SUCCEEDED(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                              nullptr, 0));
}

void FlashCOMObject::DrawFrame() {
  // The cell's listener may let the cell go, and the cell this site.
  ovp::ComPtr<FlashCOMObject> keep(this);
  std::shared_ptr<FlashMediaCellActiveX> shown = cell.lock();
  if (!shown || !oleObject || !surface)
    return;
  ovp::ComPtr<IViewObject2> view;
  if (FAILED(oleObject->QueryInterface(IID_IViewObject2, view.PutVoid())) || !view)
    return;
  const size_t count = static_cast<size_t>(width) * height;
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // The draw can run into TearDown, which frees the surface, so it is tested again before its
  // pixels are read.
  if (!DrawControl(view.Get(), transparent ? black : nullptr) || !surface)
    return;
  framePixels.resize(count);
  surface->CopyPixelsTo(framePixels.data());
  // A transparent movie counts as content from the first draw; an opaque one has to pass the blank
  // test once.
  bool has_content = transparent || contentShown;
  if (transparent) {
    if (!DrawControl(view.Get(), white) || !surface)
      return;
    alphaBuffer.resize(count);
    surface->CopyPixelsTo(alphaBuffer.data());
    // What shows through is what the two backgrounds make differ: a pixel
    // the same on both is opaque, black on black and white on white is
    // clear. The colour of the draw on black is already premultiplied.
    for (size_t i = 0; i < count; ++i) {
      // Comparing one colour byte is enough, as alpha is common to the colours of a pixel. Equal
      // values, 80 and 80, give -1, or 255 after the mask; 0 and 255 give -256, or 0; 64 and 191
      // give -128, or 128. The subtraction is unsigned and wraps, and the mask picks out the right
      // byte.
      const uint32_t on_black = framePixels[i] & 0xFF, on_white = alphaBuffer[i] & 0xFF;
      const uint32_t alpha = (on_black - on_white - 1) & 0xFF;
      framePixels[i] = (framePixels[i] & 0x00FFFFFFu) | alpha << 24;
    }
  } else if (contentShown) {
    for (uint32_t& pixel : framePixels)
      pixel |= kOpaqueAlpha;
  } else {
    // A movie that has not drawn yet paints white.
    has_content = ForceOpaqueAndTestBlank(count, framePixels.data());
  }

  BitmapPtr frame = shown->GetBitmap();
  std::shared_ptr<BitmapBufferBase> target = frame ? frame->GetBuffer() : nullptr;
  if (!target)
    return;
  // Copies the part both sizes share: a movie 320 wide into a bitmap 300 wide moves 1200 bytes a
  // row, while the source still advances by 320 pixels.
  const int rows = std::min(height, target->height());
  const size_t row_bytes = static_cast<size_t>(std::min(width, target->width())) * 4;
  for (int y = 0; y < rows; ++y)
    std::memcpy(target->Row(y), &framePixels[static_cast<size_t>(y) * width], row_bytes);

  if (has_content && !contentShown) {
    // Set before the listener is called, so a draw it triggers does not announce the cell again.
    contentShown = true;
    if (shown->load_state != MediaCell::kLoaded) {
      shown->load_state = MediaCell::kLoaded;
      if (shown->listener)
        shown->listener->mediaCellLoaded(shown.get());
    }
  }
  frame->MarkTexturesDirty();
  // The listener may have torn this site down, which leaves host null. Until something has been
  // shown, no redraw is asked for.
  if (contentShown && host && host->GetWindow())
    host->GetWindow()->redraw_needed = true;
}

}  // namespace lumetra
