#include "src/core/feeds/image_metadata.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_writer.h"
#include "src/core/render/codec_framework.h"
#include "src/core/render/exif_tags.h"
#include "src/core/render/image_codec.h"
#include "src/core/render/image_decoding.h"
#include "src/core/render/photo_properties.h"
#include "src/core/service/pyrrax_config_updater.h"

namespace lumetra {

namespace {

// The header and the EXIF block of a JPEG sit near its start; the first
// read takes this much and the whole file is read only when that was not
// enough (a WebP keeps its EXIF chunk after the pixels).
constexpr int64_t kHeadBytes = 1 << 20;
// Month name, two-digit day and four-digit year.
constexpr char kTimeFormat[] = "%B %d, %Y";
constexpr char16_t kUnsupported[] = u"<Unsupported data type>";

// How a rational is written: kFraction keeps 1/125 as it is, which suits exposure times, while
// kDecimal divides, so an aperture of 28/10 becomes 2.8.
enum class Style { kFraction, kDecimal };

// EXIF property ids.
constexpr uint16_t kExposureTime = 33434;
constexpr uint16_t kFocalLength = 37386;
constexpr uint16_t kFNumber = 33437;
constexpr uint16_t kIsoSpeed = 34855;
constexpr uint16_t kFlash = 37385;
constexpr uint16_t kMake = 271;
constexpr uint16_t kModel = 272;
constexpr uint16_t kCopyright = 33432;
constexpr uint16_t kDateTaken = 36867;

// Returns at most |limit| bytes from the start of the file, and an empty vector when the file
// cannot be opened or is empty.
std::vector<uint8_t> ReadHead(const std::u16string& path, int64_t limit) {
  std::vector<uint8_t> bytes;
  std::unique_ptr<File> file = File::Open(path, File::kRead, File::kOpenExisting);
  if (!file)
    return bytes;
  const int64_t size = std::min(file->GetSize(), limit);
  if (size <= 0)
    return bytes;
  bytes.resize(static_cast<size_t>(size));
  const int64_t read = file->Read(bytes.data(), size);
  // Shrinks the buffer to what was really read. A negative result is raised to 0 first, because
  // the cast to size_t would turn it into a huge size.
  bytes.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
  return bytes;
}

bool ReadHeaderOf(const std::u16string& path, ImageHeader* header) {
  std::vector<uint8_t> bytes = ReadHead(path, kHeadBytes);
  const ImageFormat format = SniffImageFormat(bytes.data(), bytes.size());
  const ImageCodec* codec = CodecFor(format);
  if (!codec)
    return false;
  // Fewer bytes than the head limit means the end of the file was reached. A file of exactly
  // kHeadBytes cannot be told from a longer one, so it counts as incomplete and may be read again.
  const bool whole = static_cast<int64_t>(bytes.size()) < kHeadBytes;
  // A WebP header that parses but has no EXIF is accepted only when the whole file was seen, since
  // the block may still follow. Other formats are accepted as soon as the header parses.
  if (codec->ReadHeader(bytes.data(), bytes.size(), header) &&
      (whole || format != ImageFormat::kWebp || !header->exif.empty()))
    return true;
  // Nothing is left to read, so a second attempt would see the same bytes.
  if (whole)
    return false;
  bytes = ReadHead(path, kMaxImageFileBytes);
  return codec->ReadHeader(bytes.data(), bytes.size(), header);
}

// The unsigned overload keeps large values positive: 4294967295 is written as such, where the
// signed one would give -1. RationalText picks between the two through its type parameter.
std::u16string Decimal(uint32_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

std::u16string Decimal(int32_t value) {
  return IntToWString(value);
}

// In fraction style 1/125 stays "1/125" and 200/1 becomes "200". A zero denominator gives "5/0" in
// either style, so the division is never made with zero.
template <typename T>
std::u16string RationalText(T numerator, T denominator, Style style) {
  // A zero denominator has no decimal value; it is shown as stored.
  if (style == Style::kDecimal && denominator != 0)
    return FloatToWideString(static_cast<float>(numerator) / static_cast<float>(denominator));
  std::u16string text = Decimal(numerator);
  if (denominator != 1)
    text += u"/" + Decimal(denominator);
  return text;
}

// The text of |value| by its type; nothing when it holds no value.
std::optional<std::u16string> PropertyText(uint16_t tag, const ExifValue& value, Style style) {
  // The byte counts are checked again for each type below, because a value can claim a count and
  // still carry too few bytes. Only the first element of a longer value is used.
  if (value.count == 0 || value.bytes.empty())
    return std::nullopt;
  switch (value.type) {
    case ExifValue::kByte:
      // A byte is written as the character with that code, not as a number: 65 gives "A".
      return std::u16string(1, static_cast<char16_t>(value.bytes[0]));
    case ExifValue::kAscii: {
      // The text stops at the first zero byte, or at the end of the value when there is none, so
      // padding after the terminator is dropped.
      const auto end = std::find(value.bytes.begin(), value.bytes.end(), uint8_t{0});
      return Utf8ToWideString(std::string(value.bytes.begin(), end));
    }
    case ExifValue::kShort:
      if (value.bytes.size() < 2)
        return std::nullopt;
      // Bit 0 of the flash value tells whether the flash fired; the higher bits hold further
      // details. 25 is odd and gives "true", 16 gives "false".
      if (tag == kFlash)
        return (value.Unsigned(0) & 1) ? u"true" : u"false";
      return Decimal(value.Unsigned(0));
    case ExifValue::kLong:
      if (value.bytes.size() < 4)
        return std::nullopt;
      return Decimal(value.Unsigned(0));
    case ExifValue::kSLong:
      if (value.bytes.size() < 4)
        return std::nullopt;
      return Decimal(value.Signed(0));
    case ExifValue::kRational:
      if (value.bytes.size() < 8)
        return std::nullopt;
      // A rational is two 32-bit words, numerator then denominator, hence the 8 bytes required
      // above.
      return RationalText(value.Word(0), value.Word(1), style);
    case ExifValue::kSRational:
      if (value.bytes.size() < 8)
        return std::nullopt;
      // The same two words read as signed: 4294967295 becomes -1.
      return RationalText(static_cast<int32_t>(value.Word(0)), static_cast<int32_t>(value.Word(1)),
                          style);
    default:
      // An unknown type still yields text, so its element is written with this marker and the
      // property counts as present.
      return std::u16string(kUnsupported);
  }
}

// Writes |element| with the property's text; false, writing nothing, when
// the property is missing.
bool ReadExifProperty(XmlWriter& writer,
                      uint16_t tag,
                      const std::optional<ExifTags>& tags,
                      const char* element,
                      Style style = Style::kFraction) {
  // A picture without EXIF is treated like one that lacks the tag, so callers need no separate
  // test.
  const ExifValue* value = tags ? tags->Find(tag) : nullptr;
  if (!value)
    return false;
  std::optional<std::u16string> text = PropertyText(tag, *value, style);
  if (!text)
    return false;
  writer.WriteElement(element, *text);
  return true;
}

void WriteIntElement(int32_t value, XmlWriter& writer, const char* element) {
  writer.WriteElement(element, IntToWString(value));
}

// The fallback for pictures that state no date of their own. When the file's time has no text, the
// element is left out.
void WriteFileDate(const std::u16string& path, XmlWriter& writer) {
  const std::u16string date = GetFileTimeText(path, kTimeFormat);
  if (!date.empty())
    writer.WriteElement("creation-date", date);
}

// The text of a file time: local date by kTimeFormat.
std::u16string FileTimeText(uint64_t ticks) {
  const std::time_t seconds = static_cast<std::time_t>(UnixSecondsFromFileTime(ticks));
  // localtime_r fills the caller's own struct, so threads do not share a result buffer. A time it
  // cannot convert gives empty text, which VariantText reports as no value.
  std::tm local{};
  if (!localtime_r(&seconds, &local))
    return {};
  char text[256];
  // strftime returns 0 when the text does not fit, which makes the string below empty instead of
  // reading an undefined buffer.
  const size_t length = std::strftime(text, sizeof text, kTimeFormat, &local);
  return Utf8ToWideString(std::string(text, length));
}

bool IsFlash(std::string_view name) {
  return name == "System.Photo.Flash";
}

// The text of a property value by its variant type; nothing for a null
// string or an empty date.
std::optional<std::u16string> VariantText(std::string_view name,
                                          const PhotoPropertyValue& v,
                                          Style style) {
  switch (v.vt) {
    case VT_I2:
    case VT_BOOL:
      // Only the low 16 bits count, taken as signed: 65535 is written as -1. A VT_BOOL that is
      // true is stored as -1 and therefore also comes out as that number.
      return Decimal(static_cast<int32_t>(static_cast<int16_t>(v.integer)));
    case VT_I4:
    case VT_INT:
      return Decimal(static_cast<int32_t>(v.integer));
    case VT_R4:
      return FloatToWideString(static_cast<float>(v.real));
    case VT_R8:
    // A VT_DATE is held as a double and is written as that number, not as a calendar date.
    case VT_DATE: {
      std::u16string text;
      DoubleToWString(v.real, text);
      return text;
    }
    case VT_I1:
      // Going through uint8_t keeps a negative byte from being sign-extended: -1 becomes character
      // 0xFF, not 0xFFFF.
      return std::u16string(1, static_cast<char16_t>(static_cast<uint8_t>(v.integer)));
    case VT_UI1:
      // The flash value may arrive as one byte or as two, so both cases test the name before the
      // general rule for their type applies.
      if (IsFlash(name))
        return (v.integer & 1) ? u"true" : u"false";
      return std::u16string(1, static_cast<char16_t>(static_cast<uint8_t>(v.integer)));
    case VT_UI2:
      if (IsFlash(name))
        return (v.integer & 1) ? u"true" : u"false";
      return Decimal(static_cast<uint32_t>(v.integer & 0xFFFF));
    case VT_UI4:
    case VT_UINT:
      return Decimal(static_cast<uint32_t>(v.integer));
    case VT_UI8:
      // The low half is the numerator and the high half the denominator: 1/125 arrives as 125 *
      // 2^32 + 1, or 536870912001.
      return RationalText(static_cast<uint32_t>(v.unsigned64),
                          static_cast<uint32_t>(v.unsigned64 >> 32), style);
    case VT_LPWSTR:
      // Tells a null string, which is no value, from an empty one, which is written as an empty
      // element.
      if (!v.has_text)
        return std::nullopt;
      return v.text;
    case VT_FILETIME: {
      std::u16string text = FileTimeText(v.unsigned64);
      // Reporting no value here lets the caller fall back to the file's own date.
      if (text.empty())
        return std::nullopt;
      return text;
    }
    default:
      return std::u16string(kUnsupported);
  }
}

// Writes |element| with the text of the reader's property |name|; false,
// writing nothing, when there is no reader or the property is missing.
bool ReadWicProperty(const char* element,
                     std::string_view name,
                     const PhotoPropertyReader* reader,
                     XmlWriter& writer,
                     Style style = Style::kFraction) {
  if (!reader)
    return false;
  const std::optional<PhotoPropertyValue> value = reader->GetMetadataByName(name);
  if (!value)
    return false;
  const std::optional<std::u16string> text = VariantText(name, *value, style);
  if (!text)
    return false;
  writer.WriteElement(element, *text);
  return true;
}

// The second path: files the built-in codecs cannot open (other formats,
// camera raw), through the metadata reader and the installed codecs.
void ReadWithInstalledCodecs(const std::u16string& path, XmlWriter& writer) {
  std::unique_ptr<PhotoPropertyReader> reader = PhotoPropertyReader::OpenFile(path);
  int width = reader ? reader->pixel_width() : 0;
  int height = reader ? reader->pixel_height() : 0;
  int orientation = reader ? reader->orientation() : 0;
  // Either source is enough: a reader that opened the file, or a decoder that offers a frame.
  bool decodable = reader != nullptr;
  if (width <= 0 || height <= 0) {
    // The reader does not know the size: the codec's frame gives it.
    const std::vector<uint8_t> bytes = ReadHead(path, kMaxImageFileBytes);
    if (std::unique_ptr<CodecDecoder> decoder = OpenWithInstalledCodec(bytes.data(), bytes.size());
        decoder && decoder->FrameCount() >= 1) {
      decodable = true;
      // Replaces both sides, even if the reader knew one of them, so that the two come from the
      // same source. The reader's orientation is kept unless it is 0.
      decoder->GetFrameSize(&width, &height);
      if (orientation == 0)
        orientation = decoder->FrameOrientation();
    }
  }
  // Neither source could open the file, so its date is all that is written.
  if (!decodable) {
    WriteFileDate(path, writer);
    return;
  }
  if (width > 0 && height > 0) {
    // Orientations above 4 include a quarter turn: 4000 x 3000 with orientation 6 is written as
    // width 3000 and height 4000. An unknown size writes neither element.
    const bool turned = orientation > 4;
    WriteIntElement(turned ? height : width, writer, "gphoto:width");
    WriteIntElement(turned ? width : height, writer, "gphoto:height");
  }
  const PhotoPropertyReader* r = reader.get();
  if (r) {
    // The group is opened only when there is a reader to fill it; every property inside it comes
    // from there.
    writer.StartElement("exif:tags");
    ReadWicProperty("exif:exposure", "System.Photo.ExposureTime", r, writer);
    ReadWicProperty("exif:focallength", "System.Photo.FocalLength", r, writer, Style::kDecimal);
    ReadWicProperty("exif:fstop", "System.Photo.FNumber", r, writer, Style::kDecimal);
    ReadWicProperty("exif:iso", "System.Photo.ISOSpeed", r, writer);
    ReadWicProperty("exif:flash", "System.Photo.Flash", r, writer);
    ReadWicProperty("exif:make", "System.Photo.CameraManufacturer", r, writer);
    ReadWicProperty("exif:model", "System.Photo.CameraModel", r, writer);
    writer.EndElement();
  }
  ReadWicProperty("copyright", "System.Copyright", r, writer);
  if (!ReadWicProperty("creation-date", "System.DateAcquired", r, writer))
    WriteFileDate(path, writer);
}

}  // namespace

void ReadImageMetadata(const std::u16string& path, XmlWriter& writer) {
  ImageHeader header;
  // The cheap name test comes first and spares other files the read. Nothing has been written yet
  // at this point, so the second path can start without duplicating elements.
  if (!IsImageFileName(path) || !ReadHeaderOf(path, &header)) {
    ReadWithInstalledCodecs(path, writer);
    return;
  }
  // Orientations 5 to 8 show the picture a quarter turned.
  const bool turned = header.orientation > 4;
  WriteIntElement(turned ? header.height : header.width, writer, "gphoto:width");
  WriteIntElement(turned ? header.width : header.height, writer, "gphoto:height");
  // With no EXIF block, or one that does not parse, the lookups below find nothing; the size and
  // an empty exif:tags group are still written.
  const std::optional<ExifTags> tags =
      header.exif.empty() ? std::nullopt : ExifTags::Parse(header.exif.data(), header.exif.size());
  writer.StartElement("exif:tags");
  ReadExifProperty(writer, kExposureTime, tags, "exif:exposure");
  ReadExifProperty(writer, kFocalLength, tags, "exif:focallength", Style::kDecimal);
  ReadExifProperty(writer, kFNumber, tags, "exif:fstop", Style::kDecimal);
  ReadExifProperty(writer, kIsoSpeed, tags, "exif:iso");
  ReadExifProperty(writer, kFlash, tags, "exif:flash");
  ReadExifProperty(writer, kMake, tags, "exif:make");
  ReadExifProperty(writer, kModel, tags, "exif:model");
  writer.EndElement();
  ReadExifProperty(writer, kCopyright, tags, "copyright");
  if (!ReadExifProperty(writer, kDateTaken, tags, "creation-date"))
    WriteFileDate(path, writer);
}

}  // namespace lumetra
