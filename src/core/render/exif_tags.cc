/*
 * Copies the tags and thumbnail of an EXIF block out of libexif into plain containers and reads
 * numbers from the stored bytes only when asked. Parse owns the libexif object for the length of
 * one call, so nothing it returns points into it. Find then looks a tag up by number, and
 * Unsigned, Signed and Word decode single elements by the value's type and byte order.
 */
#include "src/core/render/exif_tags.h"

#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

namespace lumetra {

namespace {

constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

struct ExifDataDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

// Here i counts 4-byte words, not rationals: rational n has its numerator at word 2n and its
// denominator at word 2n + 1, so the second one fills bytes 8 to 15.
uint32_t ExifValue::Word(size_t i) const {
  if (bytes.size() < (i + 1) * 4)
    return 0;
  const uint8_t* p = bytes.data() + i * 4;
  return big_endian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                    : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

uint32_t ExifValue::Unsigned(size_t i) const {
  if (type == kShort || type == kSShort) {
    if (bytes.size() < (i + 1) * 2)
      return 0;
    const uint8_t* p = bytes.data() + i * 2;
    return big_endian ? uint32_t{p[0]} << 8 | p[1] : uint32_t{p[1]} << 8 | p[0];
  }
  if (type == kByte || type == kSByte || type == kUndefined || type == kAscii)
    return i < bytes.size() ? bytes[i] : 0;
  return Word(i);
}

int32_t ExifValue::Signed(size_t i) const {
  const uint32_t v = Unsigned(i);
  // The cast restores the sign that Unsigned leaves out: a stored 0xFFFE arrives as 65534 and
  // becomes -2.
  if (type == kSShort)
    return static_cast<int16_t>(v);
  if (type == kSByte)
    return static_cast<int8_t>(v);
  return static_cast<int32_t>(v);
}

std::optional<ExifTags> ExifTags::Parse(const uint8_t* data, size_t size) {
  // The size limit also keeps the cast to unsigned int below from losing bits.
  if (!data || size == 0 || size > kMaxBytes)
    return std::nullopt;
  // libexif wants the "Exif" header in front of a bare TIFF structure.
  std::vector<uint8_t> block;
  if (size < sizeof kExifHeader || std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0) {
    block.assign(kExifHeader, kExifHeader + sizeof kExifHeader);
    block.insert(block.end(), data, data + size);
    // From here data points into block, so block has to live until libexif has loaded it.
    data = block.data();
    size = block.size();
  }
  std::unique_ptr<ExifData, ExifDataDeleter> exif(exif_data_new());
  if (!exif)
    return std::nullopt;
  // Keep what the file says: no fixing of entries to the standard's types,
  // no made-up entries.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif.get(), data, static_cast<unsigned int>(size));
  const bool big_endian = exif_data_get_byte_order(exif.get()) == EXIF_BYTE_ORDER_MOTOROLA;
  ExifTags tags;
  for (ExifIfd ifd : {EXIF_IFD_0, EXIF_IFD_EXIF, EXIF_IFD_1}) {
    ExifContent* content = exif->ifd[ifd];
    if (!content)
      continue;
    for (unsigned int i = 0; i < content->count; ++i) {
      const ExifEntry* entry = content->entries[i];
      if (!entry || !entry->data)
        continue;
      uint16_t tag = static_cast<uint16_t>(entry->tag);
      if (ifd == EXIF_IFD_1) {
        if (tag != kOrientation)
          continue;
        tag = kThumbnailOrientation;
      }
      ExifValue value;
      value.type = static_cast<int>(entry->format);
      value.count = static_cast<uint32_t>(entry->components);
      value.bytes.assign(entry->data, entry->data + entry->size);
      value.big_endian = big_endian;
      // emplace keeps the first value seen for a number, so IFD 0 wins over the EXIF directory
      // when both hold the same tag.
      tags.values_.emplace(tag, std::move(value));
    }
  }
  if (exif->data && exif->size > 0)
    tags.thumbnail_.assign(exif->data, exif->data + exif->size);
  // A block with a thumbnail but no kept tags still gives a result.
  if (tags.values_.empty() && tags.thumbnail_.empty())
    return std::nullopt;
  return tags;
}

const ExifValue* ExifTags::Find(uint16_t tag) const {
  auto it = values_.find(tag);
  return it == values_.end() ? nullptr : &it->second;
}

int ExifTags::Orientation() const {
  return OrientationOf(kOrientation);
}

int ExifTags::ThumbnailOrientation() const {
  return OrientationOf(kThumbnailOrientation);
}

int ExifTags::OrientationOf(uint16_t tag) const {
  const ExifValue* value = Find(tag);
  if (!value || value->count < 1 ||
      (value->type != ExifValue::kShort && value->type != ExifValue::kLong))
    return 0;
  const uint32_t orientation = value->Unsigned(0);
  // A stored 0 or 9 reads as 0, just like a missing tag.
  return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 0;
}

}  // namespace lumetra
