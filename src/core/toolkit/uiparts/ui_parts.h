#pragma once

// The process-wide UI-parts atlas: every small image of the interface lives
// in "uiparts.png", and "uiparts.tpb" (text format) names each part and gives
// its corners and drawn size. Start-up calls Instance and Load once before
// any window opens; callers look their parts up when they are built and keep
// the images, since a lookup scans the records.
//
// Threading: the application thread only; nothing here is locked.

#include <memory>
#include <string>

#include "src/core/render/bitmap_image.h"

#include <string>

#include "src/core/render/bitmap_image.h"

namespace lumetra {

class UIPartsFile;

class UIParts {
 public:
  static constexpr char16_t kDescriptionName[] = u"uiparts.tpb";
  static constexpr char16_t kAtlasName[] = u"uiparts.png";

  static UIParts& Instance();
  ~UIParts();
  UIParts(const UIParts&) = delete;
  UIParts& operator=(const UIParts&) = delete;

  // Reads the description at path(); false when it cannot be read or does
  // not parse (the records read before an error stay).
  bool Load();
  // The first record named |name| (case-sensitive), its bitmap the atlas;
  // the empty image when nothing is loaded or no record has the name.
  BitmapImage GetPart(const std::string& name) const;

  bool IsEmpty() const;
  const std::u16string& path() const { return path_; }
  // The resource path, or the override "UIParts"/"File"; read again, as at
  // construction (tests that change the override).
  void ResetPath();

 private:
  UIParts();

  std::unique_ptr<UIPartsFile> file_;
  std::u16string path_;
};

}  // namespace lumetra
