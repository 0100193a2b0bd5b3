#pragma once

// The floating window in which a logged-in user writes a message to
// contacts or e-mail addresses and attaches wall items: a title, the
// recipient field, the message field with its attachment grid and a send
// button. Items and contacts dragged over it are taken. Sending turns its
// contents into a MessageSend and hands it over; the panel then fades out,
// is removed by the container, and a notice says the message was sent.
// Once sent or closed it does nothing again, so a message goes at most
// once.
//
// Threading: the application thread only; the removal after the fade is
// posted, so the panel is not deleted inside its own fade.

#include <memory>

#include "src/core/account/message.h"
#include "src/core/feeds/content_item.h"
#include "src/core/render/bitmap.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/text_button.h"
#include "src/core/views/sidebar/contact_list_field.h"
#include "src/core/views/sidebar/drag_attachments.h"
#include "src/core/views/sidebar/message_compose_field.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class UIController;

class SendPanel : public PanelLayer,
                  public DragDestination,
                  public MessageComposeField::Delegate {
 public:
  static constexpr float kWidth = 375;
  static constexpr float kHeight = 240;

  explicit SendPanel(UIController* controller);
  ~SendPanel() override;

  FocusBehavior* focusBehavior() override { return &focus_group; }
  void layout() override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void panelCancelled() override;
  void didHide() override;

  int32_t draggingUpdated(DragInfo& info) override;
  void draggingExited(DragInfo& info) override;
  bool performDrop(DragInfo& info) override;

  void sendMessage(MessageComposeField* field) override;
  // The message of the panel's contents: pending typed text is committed
  // first (a valid address becomes a recipient); thread and parent stay 0.
  MessageSend BuildMessage();
  // The close button: the message is abandoned.
  void Cancel();
  // Attaches |item| and shows the end of the attachments.
  void AddItem(const ContentItemPtr& item);
  // The keyboard focus goes to the message text.
  void FocusComposeField();

  UIController* const controller;
  BitmapPtr title;
  ContactListField recipients;
  MessageComposeField message;
  TextButton send_button;
  bool finished = false;
  ContainerFocusBehavior focus_group;
};

}  // namespace lumetra
