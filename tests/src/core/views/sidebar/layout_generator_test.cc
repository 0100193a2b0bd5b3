// The folder and volume generators and the local layouts they make, on real
// folders in a temporary tree.

#include "src/core/views/sidebar/layout_generator.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/local_layout.h"
#include "src/win/local_layout_win.h"
#include "tests/support/app_thread.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The path's narrow form is read as UTF-8, so names in the test tree have to be valid UTF-8.
std::u16string Path(const fs::path& path) {
  return Utf8ToWideString(path.string());
}

// Parent folders are made on the way. The file holds a single letter whatever its extension, so
// the picture counts expected below cannot depend on decodable pictures.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The title must match exactly, including the four spaces that indent a subfolder. The pointer
// leads into the given subheader, so it holds only while that subheader's items stay unchanged;
// null means no such title.
const LayoutItem* FindItem(const LayoutSubheader& content, const std::u16string& title) {
  for (const LayoutItem& item : content.items)
    if (item.text.title == title)
      return &item;
  return nullptr;
}

// A local layout with the generators a test gives it.
class TestLocalLayout : public LocalLayout {
 protected:
  // Adds nothing, so the generators are just those a test adds, in its order, and the counts of
  // subheaders do not depend on the machine's own folders.
  void BuildGenerators() override {}
};

class Generators : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pictures: two pictures and a note, a folder of trips (with a year in
    // it), a flat folder of pictures, and a folder of empty folders.
    Touch(pictures / "a.jpg");
    Touch(pictures / "b.PNG");
    Touch(pictures / "notes.txt");
    Touch(pictures / "Trips" / "2019" / "x.jpg");
    Touch(pictures / "Trips" / "Flat" / "y.jpg");
    Touch(pictures / "Flat" / "c.jpg");
    fs::create_directories(pictures / "Bare" / "e1");
    fs::create_directories(pictures / "Bare" / "e2");
    // The second volume stays an empty folder, which the list of volumes is expected to leave out.
    fs::create_directories(volume_b);
    Touch(volume_a / "d.jpg");
    // The parts are loaded before a test runs because MakePictures and MakeVolumes look them up by
    // name. The resource folder is a fixture member and is in place by now.
    ovtest::RunOnAppThread([] {
      UIParts::Instance().ResetPath();
      UIParts::Instance().Load();
    });
  }
  std::unique_ptr<PathLayoutGenerator> MakePictures() {
    std::unique_ptr<PathLayoutGenerator> made;
    ovtest::RunOnAppThread([&] {
      made = std::make_unique<PathLayoutGenerator>(Path(pictures), u"See your pictures",
                                                   UIParts::Instance().GetPart("sidebar.local"),
                                                   UIParts::Instance().GetPart("sidebar.places"));
    });
    return made;
  }
  std::unique_ptr<VolumeLayoutGenerator> MakeVolumes() {
    std::unique_ptr<VolumeLayoutGenerator> made;
    // The roots are copied into the callback, since the generator may ask for them long after this
    // function has returned.
    const std::vector<std::u16string> roots = {Path(volume_a), Path(volume_b)};
    ovtest::RunOnAppThread([&] {
      made = std::make_unique<VolumeLayoutGenerator>(
          u"Disks", u"See the disks", BitmapImage(), BitmapImage(),
          UIParts::Instance().GetPart("sidebar.item.folder"), [roots] { return roots; });
    });
    return made;
  }

  // The tree has to be declared before the paths, whose initialisers read its location.
  ovtest::TempDir tree;
  fs::path pictures = tree.path() / "home" / "Pictures";
  fs::path volume_a = tree.path() / "media" / "a";
  fs::path volume_b = tree.path() / "media" / "b";
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
};

TEST_F(Generators, AFolderListsItsBackCurrentAndUsefulSubfolders) {
  auto generator = MakePictures();
  // For a root of /t/Pictures the id is "dir-/t/Pictures:" and the address
  // "local:dir-/t/Pictures:/t/Pictures": the scheme, the id, then the folder to list. Subfolders
  // below keep the id and change only the last part.
  const std::u16string id = u"dir-" + Path(pictures) + u":";
  EXPECT_EQ(generator->GetId(), id);
  EXPECT_EQ(generator->GetAddress(), u"local:" + id + Path(pictures));
  LayoutSubheader content;
  generator->Build(Path(pictures), content);

  ASSERT_GE(content.items.size(), 2u);
  const LayoutItem& back = content.items[0];
  EXPECT_EQ(back.id, u"item:back:");
  // Back leads above the root and stays in the same generator.
  EXPECT_EQ(back.action.layout, u"local:" + id + Path(pictures.parent_path()));
  EXPECT_EQ(back.text.tooltip, Path(pictures.parent_path()));
  EXPECT_EQ(back.buttons.at(u"il").buttons.at(0).id, u"button:up_directory");
  const LayoutItem& current = content.items[1];
  EXPECT_EQ(current.text.title, u"Pictures");
  EXPECT_EQ(current.text.count, 2);  // pictures only, in any case of extension
  EXPECT_TRUE(current.isDefault);
  // Item 0 leads back, so the folder itself at index 1 is the one chosen when the listing opens.
  EXPECT_EQ(content.defaultItem, 1);
  EXPECT_EQ(current.buttons.at(u"il").buttons.at(0).id, u"button:this_directory");

  const LayoutItem* trips = FindItem(content, u"    Trips");
  ASSERT_TRUE(trips);
  // A folder that has useful subfolders opens another listing and has a button to enter it, and
  // its pictures are not counted (-1). Flat below holds only a picture, so it opens a feed and has
  // a count.
  EXPECT_EQ(trips->action.layout, u"local:" + id + Path(pictures / "Trips"));
  EXPECT_TRUE(trips->action.feed.empty());
  EXPECT_TRUE(trips->rightAlign);
  EXPECT_EQ(trips->text.count, -1);
  EXPECT_EQ(trips->buttons.at(u"ir").buttons.at(0).id, u"button:into_directoryTrips");
  const LayoutItem* flat = FindItem(content, u"    Flat");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->action.feed, u"local:" + id + Path(pictures / "Flat"));
  EXPECT_TRUE(flat->action.layout.empty());
  EXPECT_EQ(flat->buttons.count(u"ir"), 0u);
  EXPECT_EQ(flat->text.count, 1);
  // A folder of empty folders can still be entered.
  const LayoutItem* bare_item = FindItem(content, u"    Bare");
  ASSERT_TRUE(bare_item);
  EXPECT_FALSE(bare_item->action.layout.empty());
  // Back, the current folder, Trips, Flat and Bare make five; the files at the top add to the
  // count of the current folder or are passed over, and get no items.
  EXPECT_EQ(content.items.size(), 5u);

  // Inside it, the empty folders give only the back and current items.
  LayoutSubheader bare;
  generator->Build(Path(pictures / "Bare"), bare);
  EXPECT_EQ(bare.items.size(), 2u);

  // Same names in different places get different ids.
  LayoutSubheader in_trips;
  generator->Build(Path(pictures / "Trips"), in_trips);
  const LayoutItem* inner_flat = FindItem(in_trips, u"    Flat");
  ASSERT_TRUE(inner_flat);
  EXPECT_NE(inner_flat->id, flat->id);

  // A path that is gone, or a file, lists nothing.
  for (const fs::path& gone : {pictures / "missing", pictures / "a.jpg"}) {
    LayoutSubheader none;
    generator->Build(Path(gone), none);
    EXPECT_TRUE(none.IsEmpty());
  }
}

TEST_F(Generators, TitleSubheadersLinkToTheirPlace) {
  auto generator = MakePictures();
  const LayoutSubheader title = generator->MakeSubheader(false);
  EXPECT_EQ(title.id, u"subheader:" + Path(pictures));
  EXPECT_FLOAT_EQ(title.offset.width, -16);
  // The title is made of two buttons, an icon and then the text, and both lead to the generator's
  // address, so a click on either opens the same listing.
  const LayoutButtons& group = title.buttons.at(u"sb");
  ASSERT_EQ(group.buttons.size(), 2u);
  EXPECT_TRUE(group.buttons[0].resource.reg.bitmap);
  const LayoutButton& text = group.buttons[1];
  EXPECT_EQ(text.text.title, u"Pictures");
  EXPECT_EQ(text.text.tooltip, u"See your pictures");
  EXPECT_EQ(text.text.color.baseColor, (Color{1, 1, 1, 1}));
  EXPECT_EQ(text.text.downColor.baseColor, (Color{0.067f, 0.5f, 0.816f, 1}));
  EXPECT_TRUE(text.text.color.IsEmpty());  // no gradients
  for (const LayoutButton& button : group.buttons)
    EXPECT_EQ(button.action.layout, generator->GetAddress());
}

TEST_F(Generators, VolumesListTheirRootsAndLeadBackToTheList) {
  auto generator = MakeVolumes();
  EXPECT_EQ(generator->GetAddress(), u"local:volume:");
  LayoutSubheader drives;
  // The empty path stands for the list of volumes, which is why the address above ends right after
  // the id.
  generator->Build(u"", drives);
  // The empty volume has nothing to show.
  ASSERT_EQ(drives.items.size(), 1u);
  EXPECT_EQ(drives.items[0].text.title, Path(volume_a));
  EXPECT_EQ(drives.items[0].action.feed, u"local:volume:" + Path(volume_a));
  // The list of volumes has no item for a current folder, so nothing is chosen by default.
  EXPECT_EQ(drives.defaultItem, -1);

  LayoutSubheader root;
  generator->Build(Path(volume_a), root);
  ASSERT_EQ(root.items.size(), 2u);
  // From a volume's root, back goes to the list of volumes and not to the parent folder on disk,
  // and so there is no parent path to show as a tooltip.
  EXPECT_EQ(root.items[0].action.layout, u"local:volume:");
  EXPECT_TRUE(root.items[0].text.tooltip.empty());
  EXPECT_EQ(root.items[1].buttons.at(u"il").buttons.at(0).id, u"button:this_directory_l");

  // A path that names nothing lists the volumes.
  LayoutSubheader gone;
  generator->Build(Path(volume_a / "gone"), gone);
  EXPECT_EQ(gone.items.size(), 1u);
}

TEST_F(Generators, ALocalLayoutShowsTitlesSeparatorAndTheServedListing) {
  std::shared_ptr<LocalLayout> local = std::make_shared<TestLocalLayout>();
  local->AddGenerator(MakePictures());
  local->AddGenerator(MakeVolumes());
  const std::u16string address = local->generator(0)->GetAddress();
  const Layout layout = local->BuildLayout({u"Local", address});
  EXPECT_EQ(layout.key(), (LayoutBase::Params{u"Local", address}));
  // Two titles, the separator and the listing served for the address make four, so the listing is
  // at index 3 and is the current one.
  ASSERT_EQ(layout.list.subheaders.size(), 4u);
  EXPECT_EQ(layout.list.subheaders[2].id, u"subheader:separator");
  EXPECT_TRUE(layout.list.subheaders[2].stretch);
  EXPECT_EQ(layout.list.currentSubheader, 3);
  EXPECT_FLOAT_EQ(layout.list.subheaders[3].offset.height, 5);
  EXPECT_TRUE(layout.wall.IsEmpty() && layout.searchbox.IsEmpty() && layout.action.IsEmpty());

  // An address no generator serves: the titles only.
  const Layout unknown = local->BuildLayout({u"Local", u"local:dir-/nowhere:/nowhere"});
  EXPECT_EQ(unknown.list.subheaders.size(), 2u);
  EXPECT_EQ(unknown.list.currentSubheader, -1);

  // Feeds: the generator whose id begins the path makes a folder feed.
  ovtest::RunOnAppThread([&] {
    // The path for a feed starts with the generator's id, without the "local:" that its addresses
    // carry. An id that no generator has gives null.
    ContentFeedPtr feed = local->BuildFeed(u"volume:" + Path(volume_a));
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->type, ContentSources::kLocalFile);
    EXPECT_FALSE(local->BuildFeed(u"nobody:" + Path(volume_a)));
  });
}

TEST(LocalLayoutWin, VolumesAreTheRootAndTheMountedVolumeFolders) {
  // The table has one mount to a line, with a space in a path written as the octal escape \040,
  // which must come back as a space. The roots keep the table's order; /proc, /mnt itself and the
  // line without a mount point are dropped, while a folder below /mnt is kept.
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/ann/USB\\040Stick vfat rw 0 0\n"
      "/dev/sdc1 /run/media/bob/Disk ext4 rw 0 0\n"
      "/dev/sdd1 /mnt/backup ext4 rw 0 0\n"
      "tmpfs /mnt tmpfs rw 0 0\n"
      "garbage\n";
  EXPECT_EQ(LocalLayoutWin::VolumeRoots(mounts),
            (std::vector<std::u16string>{u"/", u"/media/ann/USB Stick", u"/run/media/bob/Disk",
                                         u"/mnt/backup"}));
}

}  // namespace
}  // namespace lumetra
