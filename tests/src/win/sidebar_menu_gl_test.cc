// The open side menu drawn by the OpenGL back end (llvmpipe) against a
// golden image: the four category headers, the Channels section with its
// rows, and the category menu with counts, icons and the selected row.

#include <memory>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/toolkit/drag_pane.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

// Puts its children in window pixels, as the heads-up layer does.
class PixelRoot : public Layer {
 public:
  void applyTransform(Matrix4& m) override { ApplyWindowPixelTransform(window, m); }
};

LayoutButton FolderButton(const char16_t* id) {
  LayoutButton button;
  button.id = id;
  button.location = u"il";
  button.resource.reg = UIParts::Instance().GetPart("sidebar.item.folder");
  return button;
}

Layout ChannelsLayout() {
  Layout layout;
  layout.category = u"Channels";
  layout.address = u"https://discover.orvella.com/set";
  layout.list.header.text.title = u"Top picks";
  layout.list.subheaders.resize(2);
  LayoutSubheader& intro = layout.list.subheaders[0];
  intro.id = u"intro";
  intro.text.title = u"Featured today";
  intro.text.color.baseColor = Color{1, 0.8f, 0.3f, 1};
  LayoutSubheader& sets = layout.list.subheaders[1];
  sets.id = u"sets";
  sets.text.title = u"Photo sets";
  struct Row {
    const char16_t* title;
    int count;
    bool icon;
    bool arrow;
  } rows[] = {{u"Sunsets", 12, true, false},
              {u"Cities at night", 7, true, true},
              {u"Forests", -1, false, false},
              {u"A title far too long for the menu to show whole", 3, false, false}};
  for (const Row& row : rows) {
    LayoutItem item;
    item.parentId = sets.id;
    item.id = row.title;
    item.text.title = row.title;
    item.text.count = row.count;
    if (row.icon)
      item.buttons[u"il"].buttons.push_back(FolderButton(u"f"));
    if (row.arrow) {
      LayoutButton arrow;
      arrow.id = u"into";
      arrow.location = u"ir";
      arrow.resource.reg = UIParts::Instance().GetPart("sidebar.arrow.r");
      item.buttons[u"ir"].buttons.push_back(arrow);
      item.rightAlign = true;
      item.rightOffset = LayoutOffset(3, 0);
    }
    sets.items.push_back(item);
  }
  sets.defaultItem = 1;
  layout.list.currentSubheader = 1;
  return layout;
}

TEST(GlSidebarMenu, TheOpenMenuMatchesItsGolden) {
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  auto scene = std::make_unique<GlWindowScene>(480, 320);
  ASSERT_TRUE(scene->ok());
  std::unique_ptr<PixelRoot> root;
  std::unique_ptr<SidebarMenuController> controller;
  std::unique_ptr<SidebarMenu> menu;
  scene->OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    controller = std::make_unique<SidebarMenuController>(nullptr);
    menu = std::make_unique<SidebarMenu>(nullptr);
    for (int i = 0; i < SidebarMenu::kHeaderCount; ++i)
      controller->SetupHeader(i, &menu->header(i));
    root = std::make_unique<PixelRoot>();
    root->AddChild(menu.get());
    menu->position_x = 40;
    menu->position_y = 16;
    menu->maxHeight = 280;
    root->SetWindow(scene->window());
    menu->SetLayout(ChannelsLayout());
    // The first layout after attaching shows everything at once; the
    // fades of the category menu, its highlight and the subtitle's capsule
    // are put at their ends, as a few frames later.
    root->LayoutIfNeeded();
    CategoryMenu& rows = menu->section(0).categoryMenu;
    rows.fade.SetTarget(1, false, 0);
    rows.opacity = 1;
    rows.highlightOpacity = 1;
    menu->header(0).capsuleFade.SetTarget(1, false, 0);
    root->LayoutIfNeeded();
  });
  const RgbaImage frame = scene->Frame([&](WindowWinGL& w) {
    w.Clear(0.12f, 0.14f, 0.18f, 1);
    w.DrawLayer(root.get());
  });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_sidebar_menu", frame));
  scene->OnApp([&] {
    root->SetWindow(nullptr);
    menu.reset();
    controller.reset();
    root.reset();
  });
  scene.reset();
}

}  // namespace
}  // namespace lumetra
