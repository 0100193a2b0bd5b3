/*
 * Fills the local layout with one entry for each of the person's folders that exists, then one for
 * the volumes. The volume entry is given ListVolumeRoots itself rather than a finished list of
 * roots. ListVolumeRoots only fetches the mount table's text; VolumeRoots does the parsing and
 * depends on nothing but that text.
 */
#include "src/win/local_layout_win.h"

#include <fstream>
#include <sstream>

#include "src/core/app/app_data.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/localization_manager.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

// The newer of the two looks of the title images; this system has no older
// one to match.
constexpr char kSystemWord[] = "vista";
// The closing slash matters: "/mnt2/disk" does not match "/mnt/", and neither does "/mnt" itself.
constexpr const char* kVolumeFolders[] = {"/media/", "/run/media/", "/mnt/"};

// |folder| is called on the AppData instance when the layout is built, |part| is an image name
// still without its look, and |tooltip| is a key for GetLocalizedString.
struct PlaceRow {
  std::u16string (AppData::*folder)();
  const char* part;
  const char* tooltip;
};

constexpr PlaceRow kPlaces[] = {
    {&AppData::GetPicturesFolder, "sidebar.subheader.mypics", "tooltip.view-pictures"},
    {&AppData::GetDesktopFolder, "sidebar.subheader.desktop", "tooltip.view-desktop"},
    {&AppData::GetHomeFolder, "sidebar.subheader.home", "tooltip.view-home-folder"},
};

// The mount table writes blanks and backslashes in paths as octal escapes.
std::string UnescapeMountPath(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs three more characters. A first digit of at most 3 keeps an octal value
    // within a byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank, and "\377" gives 255.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                      (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<LocalLayout> LocalLayout::Create() {
  std::shared_ptr<LocalLayout> layout = std::make_shared<LocalLayoutWin>();
  layout->Rebuild();
  return layout;
}

std::vector<std::u16string> LocalLayoutWin::VolumeRoots(const std::string& mounts_text) {
  // The root comes first and is there even when the table is empty or could not be read.
  std::vector<std::u16string> roots = {u"/"};
  std::istringstream lines(mounts_text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mount_point;
    // The fields are split before unescaping, so a mount point with a blank in its name is still
    // one field. Lines with fewer than two fields are skipped.
    if (!(fields >> device >> mount_point))
      continue;
    const std::string path = UnescapeMountPath(mount_point);
    for (const char* folder : kVolumeFolders) {
      // The path must go on after the folder's slash. A path mounted twice is listed twice.
      if (path.rfind(folder, 0) == 0 && path.size() > std::char_traits<char>::length(folder)) {
        roots.push_back(NativeToPath(path));
        break;
      }
    }
  }
  return roots;
}

std::vector<std::u16string> LocalLayoutWin::ListVolumeRoots() {
  std::ifstream file("/proc/self/mounts");
  std::stringstream text;
  text << file.rdbuf();
  return VolumeRoots(text.str());
}

void LocalLayoutWin::BuildGenerators() {
  const UIParts& atlas = UIParts::Instance();
  AppData& folders = AppData::Instance();
  for (const PlaceRow& row : kPlaces) {
    const std::u16string folder = (folders.*row.folder)();
    if (folder.empty() || !IsDirectory(folder))
      continue;
    // The Pictures row, for example, asks for "sidebar.subheader.mypics.vista" and the same name
    // with ".dn" added.
    const std::string name = std::string(row.part) + "." + kSystemWord;
    AddGenerator(std::make_unique<PathLayoutGenerator>(
        folder, GetLocalizedString(row.tooltip), atlas.GetPart(name), atlas.GetPart(name + ".dn")));
  }
  const std::string volumes = std::string("sidebar.subheader.mycomp.") + kSystemWord;
  AddGenerator(std::make_unique<VolumeLayoutGenerator>(
      GetLocalizedString("sidebar.disks"), GetLocalizedString("tooltip.view-devices"),
      atlas.GetPart(volumes), atlas.GetPart(volumes + ".dn"),
      atlas.GetPart(std::string("sidebar.item.drive.") + kSystemWord), &ListVolumeRoots));
}

}  // namespace lumetra
