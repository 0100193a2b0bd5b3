/*
 * Looks up named pieces of one atlas bitmap in a parsed protobuf text description. The constructor
 * settles the path, Load fills the records from it, and GetPart turns a matching record into an
 * image; before Load it finds nothing.
 */
#include "src/core/toolkit/uiparts/ui_parts.h"

#include "common/proto/UIParts.pb.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/url.h"
#include "src/core/service/message_files.h"

namespace lumetra {

UIParts& UIParts::Instance() {
  // Never deleted, so no destructor runs at exit and late callers still find a live object.
  static UIParts* parts = new UIParts;
  return *parts;
}

UIParts::UIParts() {
  ResetPath();
}

UIParts::~UIParts() = default;

void UIParts::ResetPath() {
  path_ = GetSettingValue(u"UIParts", u"File", GetResourcePath(kDescriptionName));
}

bool UIParts::Load() {
  NoteStartupCall("UIParts::Load");
  // A fresh message each time, so loading again replaces the records instead of adding to them; it
  // also exists after a failed load.
  file_ = std::make_unique<UIPartsFile>();
  return !path_.empty() && LoadTextMessageFromFile(*file_, path_);
}

bool UIParts::IsEmpty() const {
  return !file_ || file_->uiparts_records_size() == 0;
}

BitmapImage UIParts::GetPart(const std::string& name) const {
  BitmapImage image;
  if (!file_)
    return image;
  for (const UIPartsFile::UIPartsRecord& record : file_->uiparts_records()) {
    if (record.name() != name)
      continue;
    const UIPartsFile::TextureCoords& tc = record.tc();
    image.quad = TextureQuad{{tc.llx(), tc.lly(), tc.lrx(), tc.lry(), tc.urx(), tc.ury(),
                              tc.ulx(), tc.uly()}};
    image.width = record.size().w();
    image.height = record.size().h();
    image.transposed = record.transpose();
    image.bitmap = Bitmap::GetResourceBitmap(kAtlasName);
    return image;
  }
  return image;
}

}  // namespace lumetra
