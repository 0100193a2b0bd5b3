/*
 * Gathers the recipients, text and attached items held by two fields into one message, and lays
 * out and paints the panel around them. The send button and the message field's delegate call both
 * end in sendMessage, which builds, sends, logs and then hides the panel. The finished flag is
 * shared by sending, cancelling and cancel logging, and closes all three once set. Hiding leads to
 * didHide, which leaves the removal to the container in a later task. Drags are tested twice with
 * the same rules, first to highlight a field and then to fill it.
 */
#include "src/core/views/sidebar/send_panel.h"

#include <vector>

#include "src/core/account/attachment.h"
#include "src/core/account/message.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/notification_panel.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/sidebar/panel_text.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr int kTitleFontSize = 13;
constexpr Color kTitleColor{0.75f, 0.75f, 0.75f, 1};
constexpr float kFieldShade = 0.06f;
constexpr float kOutlineAlpha = 0.1f;

void DrawFocusAround(Window* target, const Layer2D& field) {
  DrawFocusBorderAround(target, LmRect{field.position_x, field.position_y, field.bounds.width,
                                       field.bounds.height});
}

}  // namespace

SendPanel::SendPanel(UIController* owner) : controller(owner), focus_group(this, owner) {
  // The children are added from the bottom up (button, message, recipients) while the focus group
  // is reversed, so a change to one order has to consider the other.
  focus_group.SetReversed(true);
  SetStyle(kPanelStylePopup);
  SetBounds(LmRect{0, 0, kWidth, kHeight});
  send_button.SetLabel(GetLocalizedString("send-panel.send-button"));
  // Passes the panel's own field because sendMessage refuses any other.
  send_button.click_action = [this] { sendMessage(&message); };
  AddChild(&send_button);
  AddChild(&message);
  AddChild(&recipients);
  message.delegate = this;
  UIParts& parts = UIParts::Instance();
  AddTitleButton(parts.GetPart("icon.close"), parts.GetPart("icon.close.dn"),
                 GetLocalizedString("core.close-this"), [this] { Cancel(); });
  resizable = true;
  title = RenderTextBitmap(GetLocalizedString("tooltip.send-message"), UiFont(kTitleFontSize),
                           kTitleColor);
  // Replaces the starting height with one measured from the fields.
  layout();
}

SendPanel::~SendPanel() {
  // The message field is a member and outlives this destructor's body, so it must not keep a
  // delegate whose own part is already gone.
  message.delegate = nullptr;
}

// Works in two passes: the fields first get their width and lay themselves out, then the heights
// they arrive at decide where everything goes. With heights of 25, 100 and 22 for recipients,
// message and button, the message starts at 70, the button at 180, and the panel becomes 212 high,
// leaving 10 below the button.
void SendPanel::layout() {
  PanelLayer::layout();
  const float width = bounds.width;
  recipients.SetFrame(10, 35, width - 20, recipients.bounds.height);
  message.SetFrame(10, 35, width - 20, message.bounds.height);
  recipients.LayoutIfNeeded();
  recipients.layout();
  message.layout();
  const float h1 = recipients.bounds.height, h2 = message.bounds.height;
  // The frames are set again because the message's place depends on the recipients' height, known
  // only after the first pass.
  recipients.SetFrame(10, 35, width - 20, h1);
  message.SetFrame(10, h1 + 45, width - 20, h2);
  const float bw = send_button.bounds.width, bh = send_button.bounds.height;
  send_button.SetFrame(width - 20 - bw, h1 + h2 + 55, bw, bh);
  SetBounds(LmRect{0, 0, width, h1 + h2 + bh + 65});
  // The base class lays out a second time because the panel's height has just changed.
  PanelLayer::layout();
}

void SendPanel::draw(Window* target) {
  PanelLayer::draw(target);
  target->SetAlpha(1);
  DrawBitmapAt(target, title.get(), 10, 10);
  target->SetColor(1, 1, 1, kFieldShade);
  for (const Layer2D* field : {static_cast<const Layer2D*>(&message),
                               static_cast<const Layer2D*>(&recipients)}) {
    target->DrawSolidQuad(Quad::FromRect(field->position_x, field->position_y,
                                         field->bounds.width, field->bounds.height));
  }
  target->SetAlpha(1);
  // Each field gets exactly one border: the focus border when it has the focus, the faint outline
  // otherwise.
  const bool message_focused = message.HasFocus();
  const bool recipients_focused = recipients.HasFocus();
  if (message_focused)
    DrawFocusAround(target, message);
  if (recipients_focused)
    DrawFocusAround(target, recipients);
  target->SetColor(1, 1, 1, kOutlineAlpha);
  if (!message_focused) {
    target->DrawFrameRect(message.position_x - 1, message.position_y, message.bounds.width,
                          message.bounds.height);
  }
  if (!recipients_focused) {
    target->DrawFrameRect(recipients.position_x - 1, recipients.position_y,
                          recipients.bounds.width, recipients.bounds.height);
  }
  target->SetAlpha(1);
}

bool SendPanel::mouseDown(const InputEvent& event) {
  // The container is told first, so a press anywhere on the panel counts, whatever the base class
  // then does with it.
  if (PanelContainer* panels = controller ? controller->GetPanelContainer() : nullptr)
    panels->FocusSendPanel(this);
  return PanelLayer::mouseDown(event);
}

// A panel that was already sent or closed is not logged as cancelled as well.
void SendPanel::panelCancelled() {
  if (finished || !controller)
    return;
  if (StatsLog* log = controller->GetStatsLog())
    log->LogMessageEvent(this, kMessageCancel);
}

void SendPanel::didHide() {
  PanelContainer* panels = controller ? controller->GetPanelContainer() : nullptr;
  if (!panels)
    return;
  // Deleted by the container in a task of its own, never inside this fade.
  ApplicationQueue()->Post([panels, panel = this, alive = panels->alive()] {
    // The token belongs to the container. If the container has gone before the task runs, neither
    // captured pointer is used.
    if (alive.lock())
      panels->RemoveSendPanel(panel);
  });
}

// A sendable item is tried before a contact, and the highlight shows which field would take the
// drop. An item that is not sendable falls through to the contact test and is refused if that
// fails too.
int32_t SendPanel::draggingUpdated(DragInfo& info) {
  const ContentItemPtr* item = FindDragAttachment<ContentItemPtr>(info, kDragTypeContentItem);
  if (item && *item && (*item)->sendable) {
    message.drop_highlight = true;
    RequestRedraw();
    return kDragAccepted;
  }
  if (FindDragAttachment<int64_t>(info, kDragTypeContact)) {
    recipients.drop_highlight = true;
    RequestRedraw();
    return kDragAccepted;
  }
  return kDragRefused;
}

void SendPanel::draggingExited(DragInfo& /*info*/) {
  message.drop_highlight = false;
  recipients.drop_highlight = false;
  RequestRedraw();
}

// Repeats the order of tests in draggingUpdated, so the drop lands in the field that was
// highlighted. Both must be changed together.
bool SendPanel::performDrop(DragInfo& info) {
  // Cleared before the tests, so no highlight stays behind when the drop is refused.
  message.drop_highlight = false;
  recipients.drop_highlight = false;
  RequestRedraw();
  const ContentItemPtr* item = FindDragAttachment<ContentItemPtr>(info, kDragTypeContentItem);
  if (item && *item && (*item)->sendable) {
    AddItem(*item);
    return true;
  }
  if (const int64_t* contact = FindDragAttachment<int64_t>(info, kDragTypeContact)) {
    recipients.AddContact(*contact);
    return true;
  }
  return false;
}

void SendPanel::AddItem(const ContentItemPtr& item) {
  message.grid.AddItem(item);
  message.scroll_to_end = true;
  message.SetNeedsLayout();
}

void SendPanel::FocusComposeField() {
  if (FocusChain* chain = controller ? controller->GetFocusChain() : nullptr)
    chain->SetFocus(&message.text_layer);
}

MessageSend SendPanel::BuildMessage() {
  MessageSend send;
  // Has to come before the loop, or an address still being typed would be missing from the cells.
  // It alters the field, so building a message is not a pure read.
  recipients.Commit(false);
  for (size_t i = 0; i < recipients.cell_count(); ++i) {
    const ContactListFieldCell& cell = *recipients.cell(i);
    // An id of 0 marks a cell without a contact. Cells with id 7, with id 0 and some text, and
    // with id 0 and no text give one contact, one e-mail route and nothing.
    if (cell.contact_id != 0)
      send.recipientIds.push_back(cell.contact_id);
    else if (!cell.display_text.empty())
      send.emailRecipients.push_back(EmailRoute(cell.display_text));
  }
  const std::u16string& text = message.GetText();
  if (!text.empty())
    send.body = text;
  std::vector<Attachment> attachments;
  for (const ContentItemPtr& item : message.grid.GetItems())
    attachments.emplace_back(item);
  if (!attachments.empty())
    send.AddAttachments(attachments, {});
  return send;
}

void SendPanel::sendMessage(MessageComposeField* field) {
  DCHECK_ON_APPLICATION_THREAD();
  if (finished || field != &message)
    return;
  const MessageSend send = BuildMessage();
  send.Send();
  // Set before Hide, so whatever the hiding triggers finds the panel finished and neither sends
  // again nor logs a cancel.
  finished = true;
  if (StatsLog* log = controller ? controller->GetStatsLog() : nullptr) {
    log->LogButtonClick(kButtonMessagePopupSend);
    // The length counts UTF-16 units, not visible characters. The recipient figure is the field's
    // cell count after BuildMessage has committed the typed text.
    log->LogSendMessage(this, static_cast<int32_t>(send.body.size()),
                        static_cast<int32_t>(recipients.cell_count()),
                        static_cast<int32_t>(send.newAttachments.size()), message.grid.GetItems());
    SharedStatsLog::Instance().RecordFeatureUse(kFeatureSendMessage);
    log->LogMessageEvent(this, kMessageSend);
  }
  Hide();
  PanelContainer* panels = controller ? controller->GetPanelContainer() : nullptr;
  // The panel's position can still be read here, because didHide only posts the removal.
  if (panels && panels->notificationPanel)
    panels->notificationPanel->ShowMessageSent({position_x, position_y});
}

// Does nothing after a send. Once it has run, sendMessage is refused as well, so an abandoned
// message cannot go out.
void SendPanel::Cancel() {
  if (finished)
    return;
  if (StatsLog* log = controller ? controller->GetStatsLog() : nullptr) {
    log->LogButtonClick(kButtonMessagePopupCancel);
    log->LogMessageEvent(this, kMessageCancel);
  }
  Hide();
  finished = true;
}

}  // namespace lumetra
