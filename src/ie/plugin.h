#pragma once

// The browser host as the portable core sees it: the active page, opening a
// URL, where the library's files are, the launch button's hover element,
// launching the wall for a page, start-up and shutdown. PluginIE is the one
// implementation; its process-wide instance comes from PluginIE::Instance.
//
// Threading: Start runs on the thread that made the instance; everything
// else on the application thread. Current may be read on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/com/variant.h"
#include "platform/win32/win_types.h"
#include "src/core/app/dom_node.h"
#include "src/core/app/signals.h"
#include "src/core/app/variant.h"
#include "src/core/views/ui_controller_host.h"

namespace lumetra {

class UIController;
class WebPage;

// The host of every wall view (UIControllerHost): PluginIE installs its
// instance when it is made.
class Plugin : public UIControllerHost {
 public:
  ~Plugin() override;

  // The published instance, or null before the first PluginIE::Instance.
  static Plugin* Current();

  virtual void Shutdown();
  virtual void SetHoverElement(WebPage* page, DomNodePtr element);
  // From WebPage::NotifyPageUnloaded.
  virtual void pageUnloaded(WebPage* page);
  virtual WebPage* GetActivePage() = 0;
  // Opens http and https URLs only; false when the URL is refused.
  bool OpenUrl(const std::u16string& url, bool new_tab, bool foreground,
               const NavigationArguments* arguments = nullptr) override = 0;
  // Opens one of the product's own pages (a launch URL): http(s), or a
  // page inside the installation's folder; false when the URL is neither.
  virtual bool OpenOwnPage(const std::u16string& url, bool new_tab, bool foreground) {
    return OpenUrl(url, new_tab, foreground);
  }
  virtual std::u16string GetUserAgent() = 0;
  virtual void CloseAllBackgroundPages() = 0;
  // Loads an http(s) address into an off-screen page; |done| runs later on
  // the application thread with the page (its page events fired), or with
  // null when it cannot be loaded. This base form has no off-screen pages:
  // every load answers null (PluginIE has them).
  virtual void CreateBackgroundPage(const std::u16string& url,
                                    std::function<void(WebPage*)> done);
  // Closes the off-screen page of that number; any other number does nothing.
  virtual void CloseBackgroundPage(int32_t page_id);
  virtual void UpdateThreadPriority() = 0;
  virtual std::u16string GetResourcePath(const std::u16string& name) = 0;
  virtual std::u16string GetBinaryPath(const std::u16string& name) = 0;
  virtual HWND GetTopLevelWindow() = 0;
  virtual void OpenWelcomePage(const std::u16string& url) = 0;
  virtual bool GetBrowserVersion(std::u16string* text) = 0;
  // The service announced a newer client. The base form has no updater.
  virtual void OfferUpdate(const std::u16string& version, const std::u16string& url,
                           const std::u16string& signature) {
    (void)version, (void)url, (void)signature;
  }

  // Brings the shared services up (waiting for the application thread),
  // hooks the launch button's clicks and starts the usage log's clock.
  void Start();
  // Made on first use and kept for the process; null when it cannot be made.
  UIController* GetUIController();
  // The process's controller has a shown wall window.
  bool IsWallShown();

  void launchButtonClicked();
  void LaunchFromToolbar(WebPage* page);
  void LaunchFeed(const std::u16string& feed_url, const std::u16string& item_key,
                  const std::u16string& item_value);
  void Launch(WebPage* page, const DomNodePtr& element);
  void OpenLaunchUrl(const std::u16string& url);
  // Every controller's opened-or-closed signal: the thread priority is
  // adjusted, and the background pages close once no wall window is open.
  void uiOpenedOrClosed(UIController* controller) override;
  VariantPtr GetPageService(WebPage* page, const std::u16string& name);
  std::u16string GetCachedBrowserVersion();

  // The launch page's URL with each form's fragment.
  static std::u16string LaunchPageUrl();
  static std::u16string FeedLaunchUrl(const std::u16string& base, const std::u16string& feed_url,
                                      const std::u16string& item_id, uint32_t content_source);
  static std::u16string HomeLaunchUrl(const std::u16string& base);
  static std::u16string ScriptLaunchUrl(const std::u16string& base,
                                        const std::u16string& feed_url,
                                        const std::u16string& item_key,
                                        const std::u16string& item_value);

  WebPage* hover_page() const { return hoverPage; }
  const DomNodePtr& hover_element() const { return hoverElement; }

 protected:
  Plugin() = default;
  // Makes |instance| the published one unless one is already there.
  static Plugin* Publish(Plugin* instance);

 private:
  void ForgetHover();

  std::mutex controllerMutex;
  UIController* uiController = nullptr;  // kept for the process
  WebPage* hoverPage = nullptr;          // not owned
  DomNodePtr hoverElement;
  std::u16string browserVersion;
};

}  // namespace lumetra
