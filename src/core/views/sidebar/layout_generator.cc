/*
 * Builds side-menu content in memory from folders and drives on the local disk. Each generator
 * makes a title subheader, then Build fills a subheader with items for the path being shown. Items
 * lead on through layout addresses made of a generator's prefix followed by a path, or through a
 * feed when a folder has pictures but no subfolders. The drive generator lists the roots when it
 * has no usable path and otherwise shares ListFolder with the folder generator, so both kinds of
 * listing look alike.
 */
#include "src/core/views/sidebar/layout_generator.h"

#include "src/core/app/digests.h"
#include "src/core/app/dir_contents_iterator.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

constexpr char16_t kLocalPrefix[] = u"local:";
constexpr char16_t kTitleGroup[] = u"sb";
constexpr char16_t kLeftGroup[] = u"il";
constexpr char16_t kRightGroup[] = u"ir";
constexpr char16_t kFolderIndent[] = u"    ";
constexpr Color kTitleColor{1, 1, 1, 1};
constexpr Color kTitlePressedColor{0.067f, 0.5f, 0.816f, 1};
constexpr Color kSeparatorColor{0.5f, 0.5f, 0.5f, 1};

LayoutAction LayoutTo(const std::u16string& address) {
  LayoutAction action;
  action.layout = address;
  return action;
}

// The images go into the resource part, which ApplyLayoutButton prefers to icons, rectangles and
// titles.
LayoutButton ImageButton(const std::u16string& id, const std::u16string& location,
                         const BitmapImage& normal, const BitmapImage& pressed,
                         const std::u16string& address) {
  LayoutButton button;
  button.id = id;
  button.location = location;
  button.resource.reg = normal;
  button.resource.dn = pressed;
  button.action = LayoutTo(address);
  return button;
}

// The group is created on the first button for its location; later ones are appended, so the order
// of calls is the order within the group.
void AddToGroup(LayoutButtonMap& map, const LayoutButton& button) {
  map[button.location].buttons.push_back(button);
}

// The picture and the title are two buttons of one group, picture first. They share id and
// address, so a click on either is logged alike and leads to the same layout.
LayoutSubheader TitleSubheader(const std::u16string& id, const std::u16string& title,
                               const std::u16string& tooltip, const BitmapImage& image,
                               const BitmapImage& pressed, const std::u16string& address) {
  LayoutSubheader subheader;
  subheader.id = id;
  subheader.offset = LayoutOffset(-16, 0);
  AddToGroup(subheader.buttons, ImageButton(id, kTitleGroup, image, pressed, address));
  LayoutButton text;
  text.id = id;
  text.location = kTitleGroup;
  text.text.title = title;
  text.text.tooltip = tooltip;
  text.text.color.baseColor = kTitleColor;
  text.text.downColor.baseColor = kTitlePressedColor;
  text.offset = LayoutOffset(3, 0);
  text.action = LayoutTo(address);
  AddToGroup(subheader.buttons, text);
  return subheader;
}

// An entry of a listing: a subfolder (or a volume root) that has something
// to show.
void AddFolderItem(const std::u16string& folder, const std::u16string& title,
                   const std::u16string& address, const BitmapImage& left_icon,
                   const PathLayoutGenerator::Parts& parts, bool is_volume,
                   LayoutSubheader& content) {
  // This reads the whole folder, once for each entry of a listing, so a folder with 50 subfolders
  // costs 50 further scans.
  const LayoutGenerator::FolderScan scan = LayoutGenerator::ScanFolder(folder);
  if (!scan.hasSubfolders && scan.imageCount == 0)
    return;
  LayoutItem item;
  item.parentId = content.id;
  item.id = LayoutGenerator::ItemId(folder);
  item.text.title = title;
  // Without pictures the count keeps its default of -1, so no "0" is recorded for a folder that
  // holds just subfolders.
  if (scan.imageCount > 0)
    item.text.count = scan.imageCount;
  if (scan.hasSubfolders) {
    item.action.layout = address;
    // A folder gets an arrow on the right; a volume gets its icon on the left instead, further
    // down. That is why ListFolder can pass an empty image as left_icon.
    if (!is_volume) {
      AddToGroup(item.buttons, ImageButton(u"button:into_directory" + GetFileNameOf(folder),
                                           kRightGroup, parts.rightArrow, parts.rightArrow,
                                           address));
      item.rightOffset = LayoutOffset(3, 0);
      item.rightAlign = true;
    }
  } else {
    // Nothing to go into: choosing the item shows its pictures at once.
    item.action.feed = address;
  }
  if (is_volume) {
    item.leftOffset = LayoutOffset(3, 0);
    AddToGroup(item.buttons, ImageButton(u"button:into_directory" + folder, kLeftGroup, left_icon,
                                         left_icon, address));
  }
  content.items.push_back(std::move(item));
}

}  // namespace

// Returns null when the path cannot be turned into a file address, so callers have to check the
// result.
ContentFeedPtr LayoutGenerator::CreateFeed(const std::u16string& path) {
  const std::u16string url = PathToFileUrl(path);
  if (url.empty())
    return nullptr;
  // The product's own menu opening a folder the person chose: that folder
  // and those below it may be read, nothing else.
  return ContentFeed::Create(url, ContentSources::kLocalFile, LocalReadScope::ForFolder(url));
}

// The line is a button drawn from a 2 by 1 filled rectangle. It has no title, image or action, and
// the stretch flag is set on its subheader.
LayoutSubheader LayoutGenerator::MakeSeparator() {
  LayoutSubheader separator;
  separator.id = u"subheader:separator";
  separator.stretch = true;
  separator.offset = LayoutOffset(-16, 5);
  LayoutButton line;
  line.id = separator.id;
  line.location = kTitleGroup;
  line.filledRect.rect.width = 2;
  line.filledRect.rect.height = 1;
  line.filledRect.color.baseColor = kSeparatorColor;
  AddToGroup(separator.buttons, line);
  return separator;
}

// Looks at the direct entries and does not descend. A folder holding three pictures, a text file
// and one subfolder gives imageCount 3 and hasSubfolders true; pictures inside the subfolder are
// not counted.
LayoutGenerator::FolderScan LayoutGenerator::ScanFolder(const std::u16string& path) {
  FolderScan scan;
  std::shared_ptr<DirContentsIterator> entries = DirContentsIterator::Create(path);
  DirContentsIterator::Entry entry;
  while (entries->Next(&entry)) {
    if (entry.kind & DirContentsIterator::Entry::kSystem)
      continue;
    if (entry.kind & DirContentsIterator::Entry::kFolder)
      scan.hasSubfolders = true;
    else if ((entry.kind & DirContentsIterator::Entry::kFile) &&
             IsSupportedImageFileName(GetFileNameOf(entry.path)))
      ++scan.imageCount;
  }
  return scan;
}

// The hash keeps the id short and derives it from the path alone, so the same folder has the same
// id in each listing.
std::u16string LayoutGenerator::ItemId(const std::u16string& path) {
  return u"item:" + ShortHash(path);
}

PathLayoutGenerator::Parts PathLayoutGenerator::LoadParts() {
  const UIParts& atlas = UIParts::Instance();
  // The values fill Parts by position, so their order must match the order its fields are declared
  // in.
  return {atlas.GetPart("sidebar.item.folder"), atlas.GetPart("sidebar.arrow.up"),
          atlas.GetPart("sidebar.arrow.up.dn"), atlas.GetPart("sidebar.arrow.r")};
}

PathLayoutGenerator::PathLayoutGenerator(const std::u16string& root_folder,
                                         const std::u16string& tooltip_text,
                                         const BitmapImage& title_image,
                                         const BitmapImage& pressed_title_image)
    : id(u"dir-" + root_folder + u":"),
      root(root_folder),
      tooltip(tooltip_text),
      image(title_image),
      pressedImage(pressed_title_image),
      parts(LoadParts()) {}

LayoutSubheader PathLayoutGenerator::MakeSubheader(bool /*current*/) {
  return TitleSubheader(u"subheader:" + root, GetFileNameOf(root), tooltip, image, pressedImage,
                        GetAddress());
}

// Appends up to three kinds of row in a fixed order: the way back, the folder itself, then its
// subfolders. The prefix decides whose addresses the rows carry, which lets both generators use
// this. If the path is neither a directory nor a drive root, content is left unchanged.
void PathLayoutGenerator::ListFolder(const std::u16string& path, const std::u16string& prefix,
                                     const std::u16string& back_address,
                                     const std::u16string& back_tooltip,
                                     const std::u16string& current_button_id, const Parts& parts,
                                     LayoutSubheader& content) {
  if (!IsDirectory(path) && !IsDriveRoot(path))
    return;
  // An empty address means there is nowhere to go up to, and the row is left out.
  if (!back_address.empty()) {
    LayoutItem back;
    back.parentId = content.id;
    back.id = u"item:back:";
    // A single space rather than nothing: LayoutText::IsEmpty tests the title, so the text still
    // counts as specified.
    back.text.title = u" ";
    back.text.tooltip = back_tooltip;
    back.action.layout = back_address;
    AddToGroup(back.buttons, ImageButton(u"button:up_directory", kLeftGroup, parts.upArrow,
                                         parts.upArrowPressed, back_address));
    content.items.push_back(std::move(back));
  }
  LayoutItem current;
  current.parentId = content.id;
  current.id = u"item:current:";
  current.isDefault = true;
  current.text.title = GetFileNameOf(path);
  current.text.tooltip = path;
  // Here the count is set even when it is 0, unlike the rows made by AddFolderItem.
  current.text.count = ScanFolder(path).imageCount;
  current.action.layout = prefix + path;
  current.leftOffset = LayoutOffset(3, 0);
  AddToGroup(current.buttons, ImageButton(current_button_id, kLeftGroup, parts.folderIcon,
                                          parts.folderIcon, prefix + path));
  content.items.push_back(std::move(current));
  // Taken right after the push and before the subfolders are added. In a subheader that started
  // empty it is 1 with a back row and 0 without one.
  content.defaultItem = static_cast<int32_t>(content.items.size()) - 1;

  std::shared_ptr<DirContentsIterator> entries = DirContentsIterator::Create(path);
  DirContentsIterator::Entry entry;
  while (entries->Next(&entry)) {
    // Files get no rows of their own; ScanFolder has already counted the pictures among them for
    // the current row.
    if ((entry.kind & DirContentsIterator::Entry::kSystem) ||
        !(entry.kind & DirContentsIterator::Entry::kFolder))
      continue;
    // The indent sets subfolders apart from the current folder above them. The address holds the
    // entry's full path after the prefix, not a path relative to the parent.
    AddFolderItem(entry.path, kFolderIndent + GetFileNameOf(entry.path), prefix + entry.path,
                  BitmapImage(), parts, false, content);
  }
}

void PathLayoutGenerator::Build(const std::u16string& path, LayoutSubheader& content) {
  // For a generator rooted at D:\Pics the prefix is "local:dir-D:\Pics:", so its subfolder May has
  // the address "local:dir-D:\Pics:D:\Pics\May".
  const std::u16string prefix = kLocalPrefix + id;
  std::u16string parent;
  const bool has_parent = GetParentFolder(path, parent);
  ListFolder(path, prefix, has_parent ? prefix + parent : std::u16string(),
             has_parent ? parent : std::u16string(), u"button:this_directory", parts, content);
}

VolumeLayoutGenerator::VolumeLayoutGenerator(const std::u16string& title_text,
                                             const std::u16string& tooltip_text,
                                             const BitmapImage& title_image,
                                             const BitmapImage& pressed_title_image,
                                             const BitmapImage& drive_icon, RootLister lister)
    : id(u"volume:"),
      title(title_text),
      tooltip(tooltip_text),
      image(title_image),
      pressedImage(pressed_title_image),
      driveIcon(drive_icon),
      parts(PathLayoutGenerator::LoadParts()),
      roots(std::move(lister)) {}

std::vector<std::u16string> VolumeLayoutGenerator::ListRoots() const {
  // A lister given to the constructor replaces the system's drive list entirely, even when it
  // returns no roots.
  if (roots)
    return roots();
  std::vector<std::u16string> list;
  GetLogicalDriveRoots(list);
  return list;
}

LayoutSubheader VolumeLayoutGenerator::MakeSubheader(bool /*current*/) {
  return TitleSubheader(u"subheader:volumes", title, tooltip, image, pressedImage, GetAddress());
}

void VolumeLayoutGenerator::Build(const std::u16string& path, LayoutSubheader& content) {
  const std::u16string drives = GetAddress();
  const std::vector<std::u16string> list = ListRoots();
  bool is_root = false;
  // Roots are matched as exact text, so the path must be spelled as ListRoots gives it, including
  // a trailing separator.
  for (const std::u16string& root : list)
    is_root = is_root || root == path;
  const bool usable = IsDirectory(path) || IsDriveRoot(path) || is_root;
  // With no path, or one that no longer exists, the drives themselves are listed. Roots without
  // subfolders or pictures are dropped by AddFolderItem, and no default item is set.
  if (path.empty() || !usable) {
    for (const std::u16string& root : list)
      AddFolderItem(root, root, drives + root, driveIcon, parts, true, content);
    return;
  }
  std::u16string back_address;
  std::u16string back_tooltip;
  std::u16string parent;
  // Going up from a root leads to the drive list, whose address carries no path, so this is tested
  // before asking for a parent folder. That row gets no tooltip.
  if (is_root) {
    back_address = drives;
  } else if (GetParentFolder(path, parent)) {
    back_address = drives + parent;
    back_tooltip = parent;
  }
  // The button id differs from the one PathLayoutGenerator passes, which keeps the two apart in
  // the click log.
  PathLayoutGenerator::ListFolder(path, drives, back_address, back_tooltip,
                                  u"button:this_directory_l", parts, content);
}

}  // namespace lumetra
