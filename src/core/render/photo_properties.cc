/*
 * Opens a photo with exiv2 from a path or from memory, loads its metadata once and then answers
 * property queries by name. OpenFile and OpenData check the size, set the library up and pass the
 * opened image to Read, which loads the metadata and keeps the size and orientation.
 * GetMetadataByName maps the name to an EXIF key, looks the field up and converts it with ValueOf,
 * or with DateValue for the date taken. Exceptions thrown while exiv2 works are caught here and
 * become null or an empty result.
 */
#include "src/core/render/photo_properties.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>

#include <exiv2/exiv2.hpp>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// 1601 to 1970 in seconds, and the ticks of a second.
constexpr int64_t kFileTimeEpochSeconds = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;

// Files larger than this are not read for their properties.
constexpr size_t kMaxBytes = size_t{256} << 20;

struct PropertyKey {
  std::string_view name;
  const char* key;
};
// The photo property names and the EXIF fields that hold them.
constexpr PropertyKey kPropertyKeys[] = {
    {"System.Photo.ExposureTime", "Exif.Photo.ExposureTime"},
    {"System.Photo.FocalLength", "Exif.Photo.FocalLength"},
    {"System.Photo.FNumber", "Exif.Photo.FNumber"},
    {"System.Photo.ISOSpeed", "Exif.Photo.ISOSpeedRatings"},
    {"System.Photo.Flash", "Exif.Photo.Flash"},
    {"System.Photo.CameraManufacturer", "Exif.Image.Make"},
    {"System.Photo.CameraModel", "Exif.Image.Model"},
    {"System.Copyright", "Exif.Image.Copyright"},
};
// The date a picture was taken, given as a file time.
constexpr std::string_view kDateAcquired = "System.DateAcquired";
// Tried in this order. The first field that is present decides, even when its text turns out not
// to be a usable date.
constexpr const char* kDateKeys[] = {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal"};

// call_once makes simultaneous first opens wait until the setup is complete, so no thread starts
// parsing before it.
void SetUpExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Bad files are ours to report; exiv2 writes nothing to the terminal.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Must run once before threads read XMP packets.
    Exiv2::XmpParser::initialize();
  });
}

// The pointer refers into |exif| and lasts only as long as that metadata stays unchanged. ExifKey
// throws on a key it cannot accept, which counts as an absent field. So does a field without
// components, because ValueOf reads component 0.
const Exiv2::Exifdatum* FindDatum(const Exiv2::ExifData& exif, const char* key) {
  try {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
      return nullptr;
    return &*it;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The variant type follows the type stored in the photo, not the property asked for, so one
// property can come back with different types from different photos. For numbers just the first
// component is used.
std::optional<PhotoPropertyValue> ValueOf(const Exiv2::Exifdatum& datum) {
  PhotoPropertyValue v;
  const Exiv2::Value& value = datum.value();
  switch (datum.typeId()) {
    case Exiv2::unsignedByte:
      v.vt = VT_UI1;
      v.integer = value.toLong(0) & 0xFF;
      break;
    case Exiv2::signedByte:
      v.vt = VT_I1;
      v.integer = static_cast<int8_t>(value.toLong(0));
      break;
    case Exiv2::asciiString: {
      v.vt = VT_LPWSTR;
      std::string text = value.toString();
      // EXIF text can carry its terminator and padding; the text is cut at the first zero byte, so
      // "abc\0\0" becomes "abc".
      const size_t nul = text.find('\0');
      if (nul != std::string::npos)
        text.resize(nul);
      v.text = Utf8ToWideString(text);
      v.has_text = true;
      break;
    }
    case Exiv2::unsignedShort:
      v.vt = VT_UI2;
      v.integer = value.toLong(0) & 0xFFFF;
      break;
    case Exiv2::signedShort:
      v.vt = VT_I2;
      v.integer = static_cast<int16_t>(value.toLong(0));
      break;
    case Exiv2::unsignedLong:
      v.vt = VT_UI4;
      v.integer = static_cast<uint32_t>(value.toLong(0));
      break;
    case Exiv2::signedLong:
      v.vt = VT_I4;
      v.integer = static_cast<int32_t>(value.toLong(0));
      break;
    case Exiv2::unsignedRational: {
      v.vt = VT_UI8;
      const auto* rational = dynamic_cast<const Exiv2::URationalValue*>(&value);
      if (!rational || rational->value_.empty())
        return std::nullopt;
      const auto [numerator, denominator] = rational->value_.front();
      // An exposure of 1/125 is packed as 125 << 32 | 1, which is 536870912001. The division is
      // left to the caller, so a denominator of 0 passes through.
      v.unsigned64 = uint64_t{denominator} << 32 | numerator;
      break;
    }
    case Exiv2::signedRational:
      // No variant type of the table holds a signed rational.
      v.vt = VT_I8;
      break;
    case Exiv2::tiffFloat:
      v.vt = VT_R4;
      v.real = value.toFloat(0);
      break;
    case Exiv2::tiffDouble:
      v.vt = VT_R8;
      v.real = value.toFloat(0);
      break;
    default:
      // Undefined bytes and the like: a blob.
      v.vt = 65;
      break;
  }
  return v;
}

// "YYYY:MM:DD HH:MM:SS" in local time as a file time.
std::optional<PhotoPropertyValue> DateValue(const Exiv2::Exifdatum& datum) {
  if (datum.typeId() != Exiv2::asciiString)
    return std::nullopt;
  const std::string text = datum.value().toString();
  std::tm t{};
  // All six numbers are needed, so a date without a time is refused, as is a field filled with
  // blanks or zeros. The year must be at least 1601 because file times start there and are
  // unsigned.
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec) != 6 ||
      t.tm_year < 1601 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31)
    return std::nullopt;
  // std::tm counts years from 1900 and months from 0: 2024:03:05 is stored as year 124, month 2,
  // day 5.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // A negative value lets mktime decide whether daylight saving time applied on that date.
  t.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&t);
  if (seconds == static_cast<std::time_t>(-1))
    return std::nullopt;
  PhotoPropertyValue v;
  v.vt = VT_FILETIME;
  v.unsigned64 = FileTimeFromUnixSeconds(seconds);
  return v;
}

}  // namespace

// Defined here so that the header needs no exiv2 types. The destructor is defined below for the
// same reason: unique_ptr can delete an Image only where the type is complete.
struct PhotoPropertyReader::Image {
  std::unique_ptr<Exiv2::Image> image;
};

uint64_t FileTimeFromUnixSeconds(int64_t seconds) {
  // Second 0 gives 116444736000000000 ticks. The sum must not be negative, as the cast would turn
  // it into a huge value; DateValue keeps to this with its check of the year.
  return static_cast<uint64_t>(seconds + kFileTimeEpochSeconds) * kTicksPerSecond;
}

int64_t UnixSecondsFromFileTime(uint64_t ticks) {
  // The division drops fractions of a second. It comes before the subtraction, while the value is
  // still unsigned, so times before 1970 are also rounded down.
  return static_cast<int64_t>(ticks / kTicksPerSecond) - kFileTimeEpochSeconds;
}

PhotoPropertyReader::PhotoPropertyReader(std::unique_ptr<Image> image) : image_(std::move(image)) {}
PhotoPropertyReader::~PhotoPropertyReader() = default;

std::unique_ptr<PhotoPropertyReader> PhotoPropertyReader::OpenFile(const std::u16string& path) {
  std::string native;
  // A size of 0 or less is refused before the cast to unsigned, which would turn a negative one
  // into a huge number.
  const int64_t size = GetFileSizeAt(path);
  if (!PathToNative(path, native) || native.empty() || size <= 0 ||
      static_cast<uint64_t>(size) > kMaxBytes)
    return nullptr;
  SetUpExiv2();
  try {
    auto opened = Exiv2::ImageFactory::open(native);
    auto image = std::make_unique<Image>();
    // release() takes the image out of whatever smart pointer open returns, so its type need not
    // be named.
    image->image.reset(opened.release());
    return Read(std::move(image));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<PhotoPropertyReader> PhotoPropertyReader::OpenData(const uint8_t* data, size_t size) {
  if (!data || size == 0 || size > kMaxBytes)
    return nullptr;
  SetUpExiv2();
  try {
    // The cap checked above also keeps the size within a 32-bit long.
    auto opened = Exiv2::ImageFactory::open(data, static_cast<long>(size));
    auto image = std::make_unique<Image>();
    image->image.reset(opened.release());
    return Read(std::move(image));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::unique_ptr<PhotoPropertyReader> PhotoPropertyReader::Read(std::unique_ptr<Image> image) {
  if (!image->image)
    return nullptr;
  // Has to come before the reads of the size and the EXIF fields, which it fills in. It throws on
  // damaged data, and the handlers in OpenFile and OpenData catch that.
  image->image->readMetadata();
  std::unique_ptr<PhotoPropertyReader> reader(new PhotoPropertyReader(std::move(image)));
  Exiv2::Image& img = *reader->image_->image;
  reader->pixel_width_ = img.pixelWidth() > 0 ? img.pixelWidth() : 0;
  reader->pixel_height_ = img.pixelHeight() > 0 ? img.pixelHeight() : 0;
  if (const Exiv2::Exifdatum* o = FindDatum(img.exifData(), "Exif.Image.Orientation")) {
    const long value = o->value().toLong(0);
    // EXIF defines orientations 1 to 8; anything else counts as none.
    reader->orientation_ = value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
  }
  return reader;
}

std::optional<PhotoPropertyValue> PhotoPropertyReader::GetMetadataByName(std::string_view name) const {
  try {
    const Exiv2::ExifData& exif = image_->image->exifData();
    if (name == kDateAcquired) {
      for (const char* key : kDateKeys) {
        if (const Exiv2::Exifdatum* datum = FindDatum(exif, key))
          return DateValue(*datum);
      }
      return std::nullopt;
    }
    for (const PropertyKey& p : kPropertyKeys) {
      if (p.name != name)
        continue;
      const Exiv2::Exifdatum* datum = FindDatum(exif, p.key);
      return datum ? ValueOf(*datum) : std::nullopt;
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace lumetra
