#pragma once

// The tag/value form of a data-service object. An object writes its fields
// into a storing archive and reads them back from a loading one; the object
// database keeps the text entries as rows and the data service carries them
// as XML elements, so an archive is the one intermediate form of an object.
// Empty texts, zero numbers and clear flags are never written, so a reader
// that finds no entry keeps the field's default.
//
// Threading: an archive is made for one write or one read on one thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/dom_node.h"

namespace lumetra {

class Archive;
class Attachment;
class XmlWriter;

using ArchivePtr = std::shared_ptr<Archive>;

// One entry's value: a text, or a nested object's archive.
struct ArchiveValue {
  enum Kind { kText, kChild };

  static ArchiveValue Text(std::u16string text);
  static ArchiveValue Child(ArchivePtr child);

  bool IsEmpty() const { return kind == kText ? text.empty() : !child; }

  Kind kind = kText;
  std::u16string text;
  ArchivePtr child;
};

inline constexpr char16_t kAttachmentTag[] = u"Attachment";

class Archive {
 public:
  // Tags order by UTF-16 code units, then by length; entries with one tag
  // keep the order they were added in (that is how lists are stored).
  using Entries = std::multimap<std::u16string, ArchiveValue>;

  explicit Archive(bool storing) : storing_(storing) {}

  bool IsStoring() const { return storing_; }
  // Sets the direction of this archive and of every child, recursively.
  void SetStoring(bool storing);

  const std::u16string& type_name() const { return typeName_; }
  void set_type_name(const std::u16string& name) { typeName_ = name; }
  const Entries& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // Drops the type name and every entry; the direction stays.
  void Clear();

  // Adds an entry as it is (the database and XML readers use these).
  void AddText(const std::u16string& tag, const std::u16string& text);
  void AddChild(const std::u16string& tag, ArchivePtr child);

  // Writers; each skips what the encodings never write.
  void WriteText(const std::u16string& tag, const std::u16string& text);
  void WriteInt64(const std::u16string& tag, int64_t value);
  void WriteBool(const std::u16string& tag, bool flag);
  void WriteTextList(const std::u16string& tag, const std::vector<std::u16string>& texts);
  // Storing: one entry per non-zero id. Loading: ReadInt64List.
  void WriteInt64List(const std::u16string& tag, std::vector<int64_t>& list);
  // Storing: one child archive under "Attachment" per attachment. Loading:
  // ReadAttachments.
  void WriteAttachments(std::vector<Attachment>& attachments);

  // Readers.
  const ArchiveValue* Find(const std::u16string& tag) const;
  std::u16string ReadText(const std::u16string& tag) const;
  void ReadTextList(const std::u16string& tag, std::vector<std::u16string>& list) const;
  void ReadInt64List(const std::u16string& tag, std::vector<int64_t>& list) const;
  // A new attachment per child under "Attachment", read from the child when
  // it is loading; text entries under that tag are skipped.
  void ReadAttachments(std::vector<Attachment>& attachments) const;

  // One field in the archive's direction: storing writes it, loading reads
  // it when the tag has an entry and otherwise leaves it as it is.
  void SerializeText(const std::u16string& tag, std::u16string& field);
  void SerializeInt64(const std::u16string& tag, int64_t& field);
  // A flag of WriteBool: "true" is written, a clear flag is not; reading
  // takes "true" as true, "false" or an empty text as false, and leaves the
  // field for any other text.
  void SerializeBool(const std::u16string& tag, bool& field);
  // A 32-bit number as decimal text, written unless it is 0 and
  // |write_zero| is false; read with ParseIntValue.
  void SerializeInt32(const std::u16string& tag, int32_t& field, bool write_zero);

  // The object's XML at the writer's depth: an element named after the type
  // name with one element per entry (children nested); nothing for an
  // archive without a type name or entries.
  void WriteXml(XmlWriter& writer) const;
  // Adds one text entry per child element of |element| with a name and a
  // text (the whole text content, nesting flattened).
  void ReadXml(const DomNodePtr& element);

  // The object database's rows of this archive (defined with DsObjectDb):
  // the object's old rows go; then, unless it is deleted or memory-only,
  // one row per text entry except "LocalId".
  void StoreRows(int64_t object_id, const std::u16string& type_name) const;

 private:
  bool storing_;
  std::u16string typeName_;
  Entries entries_;
};

// A decimal 32-bit number; 0 for an empty text. A text that is not a number
// reads as 0 too; only the program writes these values.
int32_t ParseIntValue(const std::u16string& text);
// The decimal text of a 64-bit number, a minus sign for negatives.
std::u16string Int64ToWString(int64_t value);

}  // namespace lumetra
