/*
 * Tests two fields used for sending content. The first fixture puts a message field in the
 * heads-up layer, attaches thumbnails served from the loopback, and checks how text lines and grid
 * rows set its height until they scroll. The second logs in, loads six contacts, and types into a
 * recipient field to see addresses become tokens, matches fill the completion list, and keys move
 * through it or take a token back. Both fixtures create and destroy their field on the app thread,
 * and destroy it before the view it was added to.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/account/contact_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/login_state.h"
#include "src/core/app/utf.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/contact_list_field.h"
#include "src/core/views/sidebar/message_compose_field.h"
#include "tests/support/image_files.h"
#include "tests/support/panel_view.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// A message field 231 units wide (three cells to a row) in the heads-up
// layer, with thumbnails from the loopback server.
class MessageFieldTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    server.Route("/t.png", TestHttpServer::Response::Text(
                               ovtest::SolidPng(40, 30, {40, 200, 120, 255}), "image/png"));
    Open();
    OnApp([this] {
      field = std::make_unique<MessageComposeField>();
      field->SetFrame(100, 100, 241, 100);
      hud().AddChild(field.get());
      field->UpdateSizes();
      field->layout();
    });
  }
  void TearDown() override {
    // The layer was given only a raw pointer and the fixture owns the field, so it must go, on the
    // app thread, while the view still exists.
    OnApp([this] { field.reset(); });
    PanelView::TearDown();
  }
  // Adds the items and lays out the grid before the field, since the field's height depends on the
  // grid's.
  void Attach(int count) {
    OnApp([&] {
      for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<ContentItem>();
        // The counter runs on across calls, so no two items share an address: Attach(9) uses 0 to
        // 8 and a following Attach(1) uses 9.
        item->thumbnails.push_back(MediaContent{
            Utf8ToWideString(server.Url("/t.png?" + std::to_string(next++))), {}, {}, -1, -1});
        field->grid.AddItem(item);
      }
      field->grid.layout();
      field->layout();
    });
  }

  TestHttpServer server;
  std::unique_ptr<MessageComposeField> field;
  int next = 0;
};

TEST_F(MessageFieldTest, AnEmptyFieldIsOneLineAndOneRowHigh) {
  OnApp([&] {
    const float line = field->GetTextLayerLineHeight();
    // Guards the comparison below, which could also hold with a line height of zero.
    EXPECT_GT(line, 10);
    EXPECT_FLOAT_EQ(field->bounds.height, line + 55 + 15);
  });
}

TEST_F(MessageFieldTest, TheTextAreaStopsAtFiveLinesAndScrolls) {
  OnApp([&] {
    const float line = field->GetTextLayerLineHeight();
    // Five line breaks make six lines, one more than the area shows.
    field->text_layer.InsertText(u"1\n2\n3\n4\n5\n6");
    field->layout();
    EXPECT_FLOAT_EQ(field->text_scroll.bounds.height, 5 * line);
    EXPECT_GT(field->text_scroll.MaxOffset(), 0) << "the sixth line scrolls";
  });
}

TEST_F(MessageFieldTest, TheGridStopsAtThreeRowsAndScrolls) {
  Attach(9);
  // Nine items at three to a row fill exactly three rows. The tenth, added below, starts a fourth,
  // and the height must stay at 195.
  OnApp([&] { EXPECT_FLOAT_EQ(field->grid_scroll.bounds.height, 195); });
  Attach(1);
  OnApp([&] {
    EXPECT_FLOAT_EQ(field->grid_scroll.bounds.height, 195) << "a fourth row scrolls";
    EXPECT_GT(field->grid_scroll.MaxOffset(), 0);
  });
}

// A recipient field 300 units wide in a logged-in view with six contacts
// whose names start with "Jo".
class RecipientFieldTest : public ovtest::PanelView {
 protected:
  void SetUp() override {
    PanelView::SetUp();
    Open();
    OnApp([this] {
      LoginManager::Instance().SetState(kLoginStateAuthorizing);
      LoginManager::Instance().SetState(kLoginStateLoggedIn);
      std::vector<ContactPtr> made;
      // Six names for a list that shows five, so that typing "Jo" overflows it.
      const char16_t* names[] = {u"Joan", u"Joe", u"John", u"Jonas", u"Josh", u"Jody"};
      int64_t id = 100;
      for (const char16_t* name : names) {
        auto contact = std::make_shared<Contact>();
        // The id is raised before use, so the contacts get 101 to 106 and none has 0, the id of a
        // token without a contact.
        contact->set_id(++id);
        contact->set_revision(1);
        contact->firstName = name;
        contact->visible = true;
        made.push_back(contact);
      }
      ContactManager::Instance().Apply({made.begin(), made.end()}, false);
      field = std::make_unique<ContactListField>();
      field->SetFrame(50, 50, 300, 30);
      hud().AddChild(field.get());
      field->layout();
    });
  }
  void TearDown() override {
    OnApp([this] {
      // The field goes first, so it is no longer there when the contacts are emptied.
      field.reset();
      // Logging out empties the contacts.
      LoginManager::Instance().ResetForTesting();
      // The signal is raised by hand after the reset, so that its listeners hear of the logout.
      LoginStateChanged()(kLoginStateNotLoggedIn);
    });
    PanelView::TearDown();
  }
  // As typed: the field hears of every change.
  void Type(const std::u16string& text) {
    OnApp([&] { field->text_input.InsertText(text); });
  }
  // Calls the field's own handler directly and returns whether it took the key.
  bool KeyToField(uint16_t key) {
    bool taken = false;
    OnApp([&] { taken = field->keyDown(ovtest::KeyDownEvent(key)); });
    return taken;
  }

  std::unique_ptr<ContactListField> field;
};

TEST_F(RecipientFieldTest, AnAddressAndACommaMakeAToken) {
  Type(u"Bob@Example.org,");
  OnApp([&] {
    // A failed assertion leaves only this lambda, which is enough to keep the lines below from
    // reading a cell that is not there.
    ASSERT_EQ(field->cell_count(), 1u);
    // The token holds the address in lower case, and its contact id is 0 because none of the
    // contacts has that address.
    EXPECT_EQ(field->cell(0)->display_text, u"bob@example.org");
    EXPECT_EQ(field->cell(0)->contact_id, 0);
    EXPECT_EQ(field->cell(0)->style, ContactListFieldCell::kTokenStyle);
    EXPECT_TRUE(field->text_input.GetText().empty());
  });
}

TEST_F(RecipientFieldTest, AWordThatIsNoAddressStaysForCorrection) {
  Type(u"nobody");
  // Enter is taken even though no token comes of it, and the text stays in the input.
  EXPECT_TRUE(KeyToField(kKeyEnter));
  OnApp([&] {
    EXPECT_EQ(field->cell_count(), 0u);
    EXPECT_EQ(field->text_input.GetText(), u"nobody");
    EXPECT_EQ(field->completion.visible_entries, 0) << "no contact matches";
    EXPECT_TRUE(field->completion.hidden);
  });
}

TEST_F(RecipientFieldTest, SixMatchesShowFiveAndTheArrowsWrap) {
  Type(u"Jo");
  OnApp([&] {
    EXPECT_EQ(field->completion.visible_entries, 5);
    EXPECT_FALSE(field->completion.hidden);
    EXPECT_EQ(field->completion.selected_index, 0);
    EXPECT_TRUE(field->completion.entries[0].selected);
  });
  // The arrows wrap over the five entries shown, not the six matches: up goes from 0 to 4, then
  // down to 0 and down again to 1.
  EXPECT_TRUE(KeyToField(kKeyUpArrow));
  OnApp([&] { EXPECT_EQ(field->completion.selected_index, 4) << "up from the first: the last"; });
  EXPECT_TRUE(KeyToField(kKeyDownArrow));
  OnApp([&] { EXPECT_EQ(field->completion.selected_index, 0) << "down from the last: the first"; });
  EXPECT_TRUE(KeyToField(kKeyDownArrow));
  int64_t chosen = 0;
  OnApp([&] {
    // Read before the click, because choosing an entry empties the list.
    chosen = field->completion.entries[1].contact_id;
    field->completion.cellClicked(&field->completion.entries[1]);
  });
  OnApp([&] {
    ASSERT_EQ(field->cell_count(), 1u);
    EXPECT_EQ(field->cell(0)->contact_id, chosen);
    EXPECT_TRUE(field->text_input.GetText().empty());
    EXPECT_EQ(field->completion.visible_entries, 0);
  });
}

TEST_F(RecipientFieldTest, BackspaceInAnEmptyInputTakesTheLastTokenBack) {
  // A space ends an address just as a comma does.
  Type(u"ann@example.com ");
  OnApp([&] { ASSERT_EQ(field->cell_count(), 1u); });
  // The token is removed and its text returns to the input, ready to be edited.
  EXPECT_TRUE(KeyToField(kKeyBackspace));
  OnApp([&] {
    EXPECT_EQ(field->cell_count(), 0u);
    EXPECT_EQ(field->text_input.GetText(), u"ann@example.com");
  });
  // With the input cleared and no token left, the field does not take the key.
  OnApp([&] { field->text_input.SetText(u""); });
  EXPECT_FALSE(KeyToField(kKeyBackspace)) << "nothing to take back";
}

TEST_F(RecipientFieldTest, TokensWrapIntoRowsOf23) {
  OnApp([&] {
    for (const char16_t* address : {u"first.person@example.com", u"second.person@example.com",
                                    u"third.person@example.com"})
      ASSERT_TRUE(field->AddAddress(address));
    field->layout();
    EXPECT_FLOAT_EQ(field->cell(0)->position_y, 5);
    float rows = 0;
    for (size_t i = 1; i < field->cell_count(); ++i) {
      // Neighbours share a row (0) or sit one row apart (23). With two rows, at 5 and 28, the
      // steps add up to 23; with three rows they add up to 46.
      const float dy = field->cell(i)->position_y - field->cell(i - 1)->position_y;
      EXPECT_TRUE(dy == 0 || dy == 23) << i;
      rows += dy;
    }
    EXPECT_GE(rows, 23) << "three long addresses do not fit one 280-unit row";
    EXPECT_FALSE(field->AddAddress(u"not an address"));
    EXPECT_EQ(field->cell_count(), 3u);
  });
}

TEST_F(RecipientFieldTest, TheRemoveButtonTakesItsCellLater) {
  OnApp([&] {
    ASSERT_TRUE(field->AddAddress(u"ann@example.com"));
    // The button belongs to the cell it removes, so removing the cell at once would destroy the
    // button during its own click. The cell is gone by the next turn on the app thread.
    field->cell(0)->remove_button.Activate(true);
    EXPECT_EQ(field->cell_count(), 1u) << "not inside its own click";
  });
  OnApp([&] { EXPECT_EQ(field->cell_count(), 0u); });
}

}  // namespace
}  // namespace lumetra
