#pragma once

// The photo fields that the local-folder feed writes into the description
// of an image file's item: the upright pixel size and the main camera
// fields, as text elements the item style sheets read ("gphoto:width",
// "gphoto:height", "exif:tags" holding "exif:exposure", "exif:focallength",
// "exif:fstop", "exif:iso", "exif:flash", "exif:make", "exif:model", then
// "copyright" and "creation-date"). A field the file does not have is left
// out; the creation date falls back on the file's own time.
//
// Declared here for the feeds; defined by the imaging code
// (src/core/render/image_metadata.cc), a layer the feeds do not include.
// Keeps no state; any thread (the feed calls it on its worker thread).

#include <string>

namespace lumetra {

class XmlWriter;

void ReadImageMetadata(const std::u16string& path, XmlWriter& writer);

}  // namespace lumetra
