// The actions of layout buttons, text links and text fields: run one task
// per click after the event that fired them, against the item, its feed or
// the preferences, and links opened through the controller with the click
// recorded in the usage logs.

#include "src/core/app/method_invocation.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/layout/layout_controller.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/service/stats_log.h"

namespace lumetra {

namespace {

// System properties are the program's own: a layout never changes them.
constexpr char16_t kSystemPrefix[] = u"sys.";

PropertyGroup* TargetGroup(orvella_layout::ActionScope scope,
                           const std::shared_ptr<PropertyGroup>& item) {
  switch (scope) {
    case orvella_layout::kScopeItem:
      return item.get();
    case orvella_layout::kScopeFeed: {
      auto* content = dynamic_cast<ContentItem*>(item.get());
      std::shared_ptr<ContentFeed> feed = content ? content->GetFeed() : nullptr;
      return feed ? feed->GetPropertyGroup() : nullptr;
    }
    case orvella_layout::kScopeUser:
      return SharedServiceMgr::Instance().localConfig.get();
  }
  return nullptr;
}

}  // namespace

void OvLayoutLayer::FireActions(const std::string& element_id, int32_t element_kind,
                                const orvella_layout::LayoutActionList& actions) {
  PostGuarded([group = item_group, element_id, element_kind,
               list = actions](OvLayoutLayer* layer) {
    for (const orvella_layout::LayoutAction& action : list) {
      // The feed of an item may have gone; the item itself is kept alive
      // by this task.
      std::shared_ptr<PropertyGroup> keep = group;
      PropertyGroup* target = TargetGroup(action.scope, keep);
      if (!target)
        return;
      switch (action.kind) {
        case orvella_layout::kSetProperty:
          if (StartsWith(action.name, kSystemPrefix))
            return;
          target->Set(action.name, action.value, PropertyGroup::kChangeUser);
          break;
        case orvella_layout::kRemoveProperty:
          if (StartsWith(action.name, kSystemPrefix))
            return;
          target->Remove(action.name, PropertyGroup::kChangeUser);
          break;
        case orvella_layout::kCallMethod: {
          auto* invocation = new MethodInvocation;
          invocation->method = action.name;
          invocation->arguments.values = action.arguments;
          target->InvokeMethod(invocation);
          break;
        }
        case orvella_layout::kGotoUrl:
          layer->OpenLayoutUrl(element_id, element_kind, action.value, action.select_item);
          break;
      }
    }
  });
}

void OvLayoutLayer::OpenLayoutUrl(const std::string& element_id, int32_t element_kind,
                                  const std::u16string& url, const std::u16string& select_item) {
  if (!controller)
    return;
  StatsLog* log = GetLayoutStatsLog(controller);
  if (element_kind == OvLayoutElement::kTypeButton && log)
    log->LogButtonClickByName(Utf8ToWideString(element_id));
  const bool internal = StartsWithNoCase(url, u"feed:") || StartsWithNoCase(url, u"jsfeed:") ||
                        StartsWithNoCase(url, u"layout:");
  if (!internal) {
    if (log) {
      log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
      log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseAttribution);
    }
    if (ContentItemPtr selected = GetLayoutSelectedItem(controller)) {
      SharedStatsLog::Instance().RecordFeatureUse(kFeatureAdLink);
      if (log)
        log->LogItemEvent(selected, kItemFollowLink);
    }
  }
  OpenLayoutUrlFor(controller, url, select_item);
}

}  // namespace lumetra
