/*
 * Collects directories, their fields and separate data blocks in memory, then lays them out as one
 * little-endian TIFF string. Fields refer to directories and blocks by index while being added, so
 * a reference may name a directory that does not exist yet; Build turns indexes into file offsets
 * once it has placed everything. Adding a field or a successor needs a directory from AddIfd, and
 * a bad index throws std::out_of_range.
 */
#include "tests/support/tiff_writer.h"

#include <algorithm>

namespace ovtest {

namespace {

void Put16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void Put32(std::string& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int TiffWriter::AddIfd() {
  ifds_.emplace_back();
  return static_cast<int>(ifds_.size()) - 1;
}

void TiffWriter::Add(int ifd, Field field) {
  ifds_.at(static_cast<size_t>(ifd)).fields.push_back(std::move(field));
}

void TiffWriter::Shorts(int ifd, uint16_t tag, std::vector<uint16_t> values) {
  Field f{tag, kShort, static_cast<uint32_t>(values.size()), {}};
  for (uint16_t v : values) {
    f.bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    f.bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  Add(ifd, std::move(f));
}

void TiffWriter::Longs(int ifd, uint16_t tag, std::vector<uint32_t> values) {
  Field f{tag, kLong, static_cast<uint32_t>(values.size()), {}};
  for (uint32_t v : values)
    Append32(f.bytes, v);
  Add(ifd, std::move(f));
}

void TiffWriter::Rational(int ifd, uint16_t tag, uint32_t numerator, uint32_t denominator) {
  Field f{tag, kRational, 1, {}};
  Append32(f.bytes, numerator);
  Append32(f.bytes, denominator);
  Add(ifd, std::move(f));
}

void TiffWriter::SRational(int ifd, uint16_t tag, int32_t numerator, int32_t denominator) {
  Field f{tag, kSRational, 1, {}};
  Append32(f.bytes, static_cast<uint32_t>(numerator));
  Append32(f.bytes, static_cast<uint32_t>(denominator));
  Add(ifd, std::move(f));
}

void TiffWriter::Ascii(int ifd, uint16_t tag, const std::string& text) {
  // The count includes the terminating NUL: "abc" has count 4 and still fits inside the entry.
  Field f{tag, kAscii, static_cast<uint32_t>(text.size() + 1), {}};
  f.bytes.assign(text.begin(), text.end());
  f.bytes.push_back(0);
  Add(ifd, std::move(f));
}

void TiffWriter::Bytes(int ifd, uint16_t tag, uint16_t type, std::vector<uint8_t> bytes) {
  Field f{tag, type, static_cast<uint32_t>(bytes.size()), std::move(bytes)};
  Add(ifd, std::move(f));
}

void TiffWriter::Data(int ifd, uint16_t offset_tag, uint16_t length_tag, std::string data) {
  const int index = static_cast<int>(data_.size());
  // The offset field carries no bytes, only the block's index, while the length is known now and
  // stored as an ordinary four-byte value.
  Field offset{offset_tag, kLong, 1, {}};
  offset.data_index = index;
  Field length{length_tag, kLong, 1, {}};
  length.data_index = index;
  length.data_length = true;
  Append32(length.bytes, static_cast<uint32_t>(data.size()));
  data_.push_back(std::move(data));
  Add(ifd, std::move(offset));
  Add(ifd, std::move(length));
}

void TiffWriter::Pointer(int ifd, uint16_t tag, int target) {
  Field f{tag, kLong, 1, {}};
  f.pointer = target;
  Add(ifd, std::move(f));
}

void TiffWriter::Next(int ifd, int next) {
  ifds_.at(static_cast<size_t>(ifd)).next = next;
}

std::string TiffWriter::Build(int first) const {
  // The explicit length keeps the embedded zero bytes; the last four hold the first directory's
  // offset, filled in at the end.
  std::string out("II*\0\0\0\0\0", 8);
  auto align = [&out] {
    if (out.size() % 2)
      out.push_back('\0');
  };
  // Data blocks, then the values that do not fit in a field, then the
  // directories, whose places are then known.
  std::vector<uint32_t> data_at;
  for (const std::string& d : data_) {
    align();
    data_at.push_back(static_cast<uint32_t>(out.size()));
    out += d;
  }
  std::vector<std::vector<uint32_t>> value_at(ifds_.size());
  for (size_t i = 0; i < ifds_.size(); ++i) {
    for (const Field& f : ifds_[i].fields) {
      uint32_t at = 0;
      // Values up to four bytes go inside the entry itself, so two shorts stay inline while three,
      // at six bytes, are placed here.
      if (f.bytes.size() > 4 && f.pointer < 0 && f.data_index < 0) {
        align();
        at = static_cast<uint32_t>(out.size());
        out.append(f.bytes.begin(), f.bytes.end());
      }
      // Inline fields push 0 too, keeping this list parallel to the fields in the order they were
      // added.
      value_at[i].push_back(at);
    }
  }
  std::vector<uint32_t> ifd_at;
  // Every directory's offset is worked out before any is written, since pointers may lead forward.
  // The rounding matches the align() below: size 13 gives 14. Three fields take 2 + 36 + 4 = 42
  // bytes, an even size, so later directories stay aligned.
  uint32_t next_at = static_cast<uint32_t>(out.size() + out.size() % 2);
  for (const Ifd& ifd : ifds_) {
    ifd_at.push_back(next_at);
    next_at += static_cast<uint32_t>(2 + 12 * ifd.fields.size() + 4);
  }
  align();
  for (size_t i = 0; i < ifds_.size(); ++i) {
    const Ifd& ifd = ifds_[i];
    std::vector<size_t> order(ifd.fields.size());
    for (size_t k = 0; k < order.size(); ++k)
      order[k] = k;
    // TIFF wants entries in ascending tag order; sorting indexes leaves the fields alone, and
    // stable sorting keeps repeated tags in the order added.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ifd.fields[a].tag < ifd.fields[b].tag; });
    const size_t at = out.size();
    out.resize(at + 2 + 12 * ifd.fields.size() + 4, '\0');
    Put16(out, at, static_cast<uint32_t>(ifd.fields.size()));
    for (size_t k = 0; k < order.size(); ++k) {
      const Field& f = ifd.fields[order[k]];
      const size_t e = at + 2 + 12 * k;
      Put16(out, e, f.tag);
      Put16(out, e + 2, f.type);
      Put32(out, e + 4, f.count);
      if (f.pointer >= 0) {
        Put32(out, e + 8, ifd_at.at(static_cast<size_t>(f.pointer)));
      } else if (f.data_index >= 0 && !f.data_length) {
        Put32(out, e + 8, data_at.at(static_cast<size_t>(f.data_index)));
      } else if (f.bytes.size() > 4) {
        // value_at follows insertion order, hence order[k] and not k.
        Put32(out, e + 8, value_at[i][order[k]]);
      } else {
        // Block lengths come through here as well; bytes a short value leaves unused stay zero
        // from the resize.
        for (size_t b = 0; b < f.bytes.size(); ++b)
          out[e + 8 + b] = static_cast<char>(f.bytes[b]);
      }
    }
    // An offset of 0 ends the chain.
    Put32(out, at + 2 + 12 * ifd.fields.size(), ifd.next >= 0 ? ifd_at.at(static_cast<size_t>(ifd.next)) : 0);
  }
  Put32(out, 4, ifd_at.at(static_cast<size_t>(first)));
  return out;
}

}  // namespace ovtest
