#pragma once

// Layout generators turn one part of the local disk into side-menu content
// as custom-UI layout values: a title subheader naming the place, a content
// subheader whose items are the folders to go into, and a folder's feed for
// the wall. PathLayoutGenerator serves one root folder (Pictures, Desktop,
// home) and every folder reached from it; VolumeLayoutGenerator serves the
// list of volumes and every folder on them. Local addresses are "local:" +
// the generator's id + a folder path.
//
// Threading: made on the application thread (atlas parts are looked up in
// the constructors); never changed afterwards, so the local-layout worker
// threads may call Build and CreateFeed, one at a time.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/feeds/content_feed.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/views/sidebar/layout.h"

namespace lumetra {

class LayoutGenerator {
 public:
  virtual ~LayoutGenerator() = default;
  // The title subheader; |current| tells whether the generator serves the
  // address on show (neither generator uses it).
  virtual LayoutSubheader MakeSubheader(bool current) = 0;
  // Fills |content| with the listing of |path|.
  virtual void Build(const std::u16string& path, LayoutSubheader& content) = 0;
  // The feed of the pictures in |path|.
  virtual ContentFeedPtr CreateFeed(const std::u16string& path);
  virtual std::u16string GetId() = 0;
  // The address of the generator's own place.
  virtual std::u16string GetAddress() = 0;

  // The separator subheader put between the title subheaders and the
  // listing of the generator that serves the address.
  static LayoutSubheader MakeSeparator();

  // One level of a folder: whether it has subfolders and how many pictures.
  struct FolderScan {
    bool hasSubfolders = false;
    int32_t imageCount = 0;
  };
  static FolderScan ScanFolder(const std::u16string& path);
  // "item:" + ShortHash of the full path.
  static std::u16string ItemId(const std::u16string& path);
};

class PathLayoutGenerator : public LayoutGenerator {
 public:
  PathLayoutGenerator(const std::u16string& root, const std::u16string& tooltip,
                      const BitmapImage& image, const BitmapImage& pressed_image);

  LayoutSubheader MakeSubheader(bool current) override;
  void Build(const std::u16string& path, LayoutSubheader& content) override;
  std::u16string GetId() override { return id; }
  std::u16string GetAddress() override { return u"local:" + id + root; }

  // The fields a listing reads; shared with the volumes generator.
  struct Parts {
    BitmapImage folderIcon;
    BitmapImage upArrow;
    BitmapImage upArrowPressed;
    BitmapImage rightArrow;
  };
  static Parts LoadParts();
  // The back, current and subfolder items of |path| in |content|, with
  // addresses |prefix| + path. |back_address| and |back_tooltip| name the
  // back item (none when the address is empty).
  static void ListFolder(const std::u16string& path, const std::u16string& prefix,
                         const std::u16string& back_address, const std::u16string& back_tooltip,
                         const std::u16string& current_button_id, const Parts& parts,
                         LayoutSubheader& content);

 private:
  const std::u16string id;
  const std::u16string root;
  const std::u16string tooltip;
  const BitmapImage image;
  const BitmapImage pressedImage;
  const Parts parts;
};

class VolumeLayoutGenerator : public LayoutGenerator {
 public:
  // Lists the volume roots, in order.
  using RootLister = std::function<std::vector<std::u16string>()>;

  VolumeLayoutGenerator(const std::u16string& title, const std::u16string& tooltip,
                        const BitmapImage& image, const BitmapImage& pressed_image,
                        const BitmapImage& drive_icon, RootLister roots = nullptr);

  LayoutSubheader MakeSubheader(bool current) override;
  void Build(const std::u16string& path, LayoutSubheader& content) override;
  std::u16string GetId() override { return id; }
  std::u16string GetAddress() override { return u"local:" + id; }

 private:
  std::vector<std::u16string> ListRoots() const;

  const std::u16string id;
  const std::u16string title;
  const std::u16string tooltip;
  const BitmapImage image;
  const BitmapImage pressedImage;
  const BitmapImage driveIcon;
  const PathLayoutGenerator::Parts parts;
  const RootLister roots;
};

}  // namespace lumetra
