/*
 * Exercises the panel for writing a message, from filling it by typing, adding and dropping to
 * sending or cancelling it. The panel container creates and owns the panel and removes it once its
 * closing fade is over, so the tests hold only a plain pointer that is good until then. Sending
 * gathers the recipients, text and attachments into one message, logs it and starts the fade; a
 * finished flag separates that, and the close button, from an Escape. Results are read from the
 * built message, the grid, the statistics log and the container's panel count.
 */
#include "src/core/views/sidebar/send_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/account/contact_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/login_state.h"
#include "src/core/account/message.h"
#include "src/core/app/utf.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/drag_attachments.h"
#include "src/core/views/sidebar/panel_container.h"
#include "tests/support/image_files.h"
#include "tests/support/panel_view.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// A logged-in view with one send panel open at (300, 100), thumbnails on
// the loopback server and one contact, Ann.
class SendPanelTest : public ovtest::PanelView {
 protected:
  // The order matters: the picture route exists before anything can ask for it, the login state is
  // set before the contact is applied, and the panel opens last, when Ann can already be found.
  // The final run lets the panel finish fading in.
  void SetUp() override {
    PanelView::SetUp();
    server.Route("/t.png", TestHttpServer::Response::Text(
                               ovtest::SolidPng(40, 30, {200, 120, 40, 255}), "image/png"));
    Open();
    OnApp([this] {
      LoginManager::Instance().SetState(kLoginStateAuthorizing);
      LoginManager::Instance().SetState(kLoginStateLoggedIn);
      auto ann = std::make_shared<Contact>();
      ann->set_id(41);
      ann->set_revision(1);
      ann->firstName = u"Ann";
      ann->lastName = u"Lee";
      ann->visible = true;
      ann->routes.push_back(GenericRoute::FromEmail(u"ann@example.com"));
      ContactManager::Instance().Apply({ann}, false);
      // Read after Apply and used throughout as the contact's id, in recipientIds and in contact
      // drags, instead of the 41 set above.
      ann_id = ann->local_id();
      panel = panels().OpenSendPanel({300, 100});
      ASSERT_TRUE(panel);
    });
    Run(0.3);
  }
  // Contacts and login state are shared between tests, so they are cleared while the view is still
  // up. The reset is followed by raising the state change by hand, which is what empties the
  // contacts.
  void TearDown() override {
    OnApp([] {
      // Logging out empties the contacts.
      LoginManager::Instance().ResetForTesting();
      LoginStateChanged()(kLoginStateNotLoggedIn);
    });
    PanelView::TearDown();
  }
  // The path doubles as the guid. A query such as ?1 and ?2 makes the items distinct while the
  // same route serves the picture for all of them.
  ContentItemPtr Item(const std::string& path, bool sendable = true) {
    auto item = std::make_shared<ContentItem>();
    item->guid = Utf8ToWideString(path);
    item->sendable = sendable;
    item->thumbnails.push_back(MediaContent{Utf8ToWideString(server.Url(path)), {}, {}, -1, -1});
    return item;
  }
  // A drag carries its values in a map keyed by type, so the key decides which drop target may
  // take it.
  static DragInfo ItemDrag(const ContentItemPtr& item) {
    DragInfo info;
    info.attachments[kDragTypeContentItem] = std::make_shared<DragAttachmentT<ContentItemPtr>>(item);
    return info;
  }
  // Enters the application thread by itself, so the tests call it between OnApp blocks and not
  // within one.
  int Count(int32_t type) {
    int n = 0;
    OnApp([&] {
      for (const auto& e : ui->GetStatsLog()->message_events())
        n += e.type == type;
    });
    return n;
  }

  TestHttpServer server;
  // Not owned. It is dangling once the container has removed the panel, and a test that goes on
  // after that has to open a new one.
  SendPanel* panel = nullptr;
  int64_t ann_id = 0;
};

// Sending must happen once however often the button is pressed. Both presses come before any
// frame, while the panel is still fading, and the second leaves the feature count, the log and the
// container's notice unchanged.
TEST_F(SendPanelTest, SendingBuildsTheMessageOnceAndSaysSo) {
  OnApp([&] {
    panel->recipients.AddContact(ann_id);
    // Typed but not confirmed; BuildMessage turns the pending text into a recipient and puts the
    // address in lower case.
    panel->recipients.text_input.SetText(u"Bob@Example.org");
    panel->message.text_layer.SetText(u"Look at these");
    panel->AddItem(Item("/t.png?1"));
    panel->AddItem(Item("/t.png?2"));
    const MessageSend message = panel->BuildMessage();
    EXPECT_EQ(message.recipientIds, std::vector<int64_t>{ann_id});
    ASSERT_EQ(message.emailRecipients.size(), 1u) << "the typed address is committed";
    EXPECT_EQ(message.emailRecipients[0].address(), u"bob@example.org");
    EXPECT_EQ(message.body, u"Look at these");
    ASSERT_EQ(message.newAttachments.size(), 2u);
    // A message that starts a new conversation has neither a thread nor a parent, which is written
    // as 0.
    EXPECT_EQ(message.threadId, 0);
    EXPECT_EQ(message.parentId, 0);

    // The counter is shared and may already hold uses from elsewhere, so the test compares the
    // difference and not the value.
    const int32_t uses = SharedStatsLog::Instance().GetFeatureUseCount(kFeatureSendMessage);
    panel->send_button.Activate(true);
    panel->send_button.Activate(true);
    EXPECT_TRUE(panel->finished);
    EXPECT_TRUE(panel->IsFadingOut());
    EXPECT_EQ(SharedStatsLog::Instance().GetFeatureUseCount(kFeatureSendMessage), uses + 1)
        << "one message, however often send is pressed";
    const auto& sends = ui->GetStatsLog()->send_events();
    ASSERT_EQ(sends.size(), 1u);
    // "Look at these" has 13 characters; the 2 recipients are Ann and the typed address.
    EXPECT_EQ(sends[0].length, 13);
    EXPECT_EQ(sends[0].recipients, 2);
    EXPECT_EQ(sends[0].attachments, 2);
    NotificationPanel& notice = *panels().notificationPanel;
    EXPECT_FALSE(notice.hidden);
    // The notice takes the place of the panel that is fading out.
    EXPECT_EQ(notice.position_x, panel->position_x);
    EXPECT_EQ(notice.position_y, panel->position_y);
  });
  EXPECT_EQ(Count(kMessageSend), 1);
  Run(0.3);
  OnApp([&] { EXPECT_EQ(panels().send_panel_count(), 0u) << "removed after its fade"; });
}

// The panel itself does not refuse a message without recipients, text or pictures: it finishes and
// logs a send as usual.
TEST_F(SendPanelTest, AnEmptyMessageIsStillHandedOver) {
  OnApp([&] {
    const MessageSend message = panel->BuildMessage();
    EXPECT_TRUE(message.recipientIds.empty());
    EXPECT_TRUE(message.emailRecipients.empty());
    EXPECT_TRUE(message.body.empty());
    panel->sendMessage(&panel->message);
    EXPECT_TRUE(panel->finished);
  });
  EXPECT_EQ(Count(kMessageSend), 1);
}

// The panel hands a drag to the field that can use it: items light up the message, contacts light
// up the recipients. A refused drag must change nothing, neither a highlight nor the grid, even if
// it is dropped all the same.
TEST_F(SendPanelTest, DropsTakeAttachableItemsAndContactsOnly) {
  const ContentItemPtr local = Item("/t.png?local", false);
  const ContentItemPtr web = Item("/t.png?web");
  OnApp([&] {
    DragInfo refused = ItemDrag(local);
    EXPECT_EQ(panel->draggingEntered(refused), DragDestination::kDragRefused);
    EXPECT_FALSE(panel->message.drop_highlight);
    EXPECT_FALSE(panel->performDrop(refused));
    EXPECT_EQ(panel->message.grid.cell_count(), 0u) << "a local-folder item is not sent";

    DragInfo taken = ItemDrag(web);
    EXPECT_EQ(panel->draggingUpdated(taken), DragDestination::kDragAccepted);
    EXPECT_TRUE(panel->message.drop_highlight);
    EXPECT_TRUE(panel->performDrop(taken));
    // The drop has to clear the highlight itself, since no draggingExited follows it here.
    EXPECT_FALSE(panel->message.drop_highlight);
    EXPECT_EQ(panel->message.grid.GetItems(), ContentItemList{web});
    EXPECT_TRUE(panel->message.scroll_to_end);

    DragInfo contact;
    contact.attachments[kDragTypeContact] = std::make_shared<DragAttachmentT<int64_t>>(ann_id);
    EXPECT_EQ(panel->draggingUpdated(contact), DragDestination::kDragAccepted);
    EXPECT_TRUE(panel->recipients.drop_highlight);
    // Leaving clears the highlight without adding anyone; the drop right after it still works from
    // the drag's contents alone.
    panel->draggingExited(contact);
    EXPECT_FALSE(panel->recipients.drop_highlight);
    EXPECT_TRUE(panel->performDrop(contact));
    ASSERT_EQ(panel->recipients.cell_count(), 1u);
    EXPECT_EQ(panel->recipients.cell(0)->contact_id, ann_id);
    EXPECT_EQ(panel->recipients.cell(0)->display_text, u"Ann Lee");

    DragInfo image_only;
    // The bitmap is null, but the refusal rests on the type: an image without a content item
    // cannot be attached.
    image_only.attachments[kDragTypeImage] = std::make_shared<DragAttachmentT<BitmapPtr>>(nullptr);
    EXPECT_EQ(panel->draggingUpdated(image_only), DragDestination::kDragRefused);
    EXPECT_FALSE(panel->performDrop(image_only));
  });
}

// Dragging a cell takes its item out of the grid at once, leaving b alone; dropping it back on the
// panel appends it, so the order a, b becomes b, a.
TEST_F(SendPanelTest, AnAttachmentDraggedOutAndDroppedBackGoesToTheEnd) {
  OnApp([&] {
    panel->AddItem(Item("/t.png?a"));
    panel->AddItem(Item("/t.png?b"));
  });
  ASSERT_TRUE(WaitUntil([&] {
    return panel->message.grid.cell_count() == 2 &&
           panel->message.grid.cell(0)->loader.state() == ImageLoaderBase::kLoaded &&
           panel->message.grid.cell(1)->loader.state() == ImageLoaderBase::kLoaded;
  }));
  // Pictures already in the bitmap cache load before any frame has laid the
  // grid out: let it take its places before pressing on a cell.
  Run(0.3);
  PlanePoint at;
  OnApp([&] {
    // ConvertToWindow answers in plane units, with x from -aspect to aspect and y from -1 to 1.
    // Adding aspect and 1 moves the origin to the top-left corner, and pixels_per_unit turns the
    // result into the pixels that Press expects.
    const PlanePoint cell = panel->message.grid.cell(0)->ConvertToWindow(20, 20);
    at = {(cell.x + window()->aspect) * window()->pixels_per_unit,
          (cell.y + 1) * window()->pixels_per_unit};
  });
  Press(at.x, at.y);
  // Far enough from the press to count as a drag and not as a click.
  Move(at.x + 15, at.y + 5);
  OnApp([&] {
    ASSERT_TRUE(ui->GetDragPane()->IsDragging());
    ASSERT_EQ(panel->message.grid.cell_count(), 1u);
    EXPECT_EQ(panel->message.grid.cell(0)->item->guid, u"/t.png?b");
  });
  Tick(0.016);
  Move(at.x + 40, at.y + 10);
  Tick(0.016);
  // Only (40, 10) from the press, so the release is still over the panel the picture came from.
  Release(at.x + 40, at.y + 10);
  OnApp([&] {
    const ContentItemList items = panel->message.grid.GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->guid, u"/t.png?a") << "dropped back at the end";
  });
}

// Both ways out log a cancel and fade the panel, but only the close button sets finished.
TEST_F(SendPanelTest, EscapeCancelsWithoutFinishingAndTheCloseButtonFinishes) {
  OnApp([&] {
    panel->FocusComposeField();
    EXPECT_TRUE(panel->message.HasFocus());
  });
  Key(kKeyEscape);
  EXPECT_EQ(Count(kMessageCancel), 1);
  OnApp([&] {
    EXPECT_FALSE(panel->finished);
    EXPECT_TRUE(panel->IsFadingOut());
  });
  Run(0.3);
  OnApp([&] {
    EXPECT_EQ(panels().send_panel_count(), 0u);
    // The first panel has been removed after its fade, so the old pointer must be replaced before
    // it is used again.
    panel = panels().OpenSendPanel({0, 0});
    panel->title_buttons[0]->Activate(true);
    EXPECT_TRUE(panel->finished);
    // The close button has already finished this panel, so the call adds nothing: the total of 2
    // is one for the Escape and one for the button.
    panel->Cancel();
  });
  EXPECT_EQ(Count(kMessageCancel), 2) << "closing twice files one cancel";
}

// The height is the sum of its parts: the message starts 45 below the height of the recipients,
// and the whole adds 65 to both fields and the button. Text with more lines makes the message
// taller and so the panel.
TEST_F(SendPanelTest, ThePanelGrowsWithItsFields) {
  float empty_height = 0;
  OnApp([&] {
    panel->layout();
    empty_height = panel->bounds.height;
    EXPECT_FLOAT_EQ(panel->bounds.width, SendPanel::kWidth);
    const float h1 = panel->recipients.bounds.height, h2 = panel->message.bounds.height;
    EXPECT_FLOAT_EQ(panel->message.position_y, h1 + 45);
    EXPECT_FLOAT_EQ(empty_height, h1 + h2 + panel->send_button.bounds.height + 65);
    panel->message.text_layer.InsertText(u"one\ntwo\nthree");
  });
  // Lets a frame pass after the insertion, before the new height is read.
  Tick(0.016);
  OnApp([&] {
    panel->LayoutIfNeeded();
    EXPECT_GT(panel->bounds.height, empty_height);
  });
}

}  // namespace
}  // namespace lumetra
