/*
 * Keeps one object as a sorted multimap from tag to text or nested archive, and moves it between
 * fields, entries and XML. An object's serialize code calls the same methods for both directions,
 * and the storing flag decides whether a field becomes an entry or is filled from one. Lists are
 * repeated entries under one tag. The direction must be right before an object is handed the
 * archive, for nested archives as well.
 */
#include "src/core/account/archive.h"

#include <charconv>

#include "src/core/account/attachment.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_writer.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

namespace {
constexpr char16_t kTrue[] = u"true";
constexpr char16_t kFalse[] = u"false";
// The DOM's node type for elements; ReadXml passes over text and comments by it.
constexpr int32_t kElementNode = 1;
}  // namespace

ArchiveValue ArchiveValue::Text(std::u16string text) {
  ArchiveValue value;
  value.kind = kText;
  value.text = std::move(text);
  return value;
}

ArchiveValue ArchiveValue::Child(ArchivePtr child) {
  ArchiveValue value;
  value.kind = kChild;
  // The text stays empty, so code that reads it without looking at the kind sees an empty text.
  value.child = std::move(child);
  return value;
}

void Archive::SetStoring(bool storing) {
  storing_ = storing;
  for (auto& [tag, value] : entries_) {
    // Children are held by shared pointer, so whoever else holds one sees its direction change
    // too. A tree built by storing must be turned this way before ReadAttachments can fill
    // attachments from it.
    if (value.kind == ArchiveValue::kChild && value.child)
      value.child->SetStoring(storing);
  }
}

void Archive::Clear() {
  typeName_.clear();
  entries_.clear();
}

void Archive::AddText(const std::u16string& tag, const std::u16string& text) {
  // An entry with a tag already present goes after the earlier ones and replaces nothing, which is
  // what keeps lists in order.
  entries_.emplace(tag, ArchiveValue::Text(text));
}

void Archive::AddChild(const std::u16string& tag, ArchivePtr child) {
  entries_.emplace(tag, ArchiveValue::Child(std::move(child)));
}

void Archive::WriteText(const std::u16string& tag, const std::u16string& text) {
  if (!text.empty())
    AddText(tag, text);
}

void Archive::WriteInt64(const std::u16string& tag, int64_t value) {
  if (value != 0)
    AddText(tag, Int64ToWString(value));
}

void Archive::WriteBool(const std::u16string& tag, bool flag) {
  if (flag)
    AddText(tag, kTrue);
}

void Archive::WriteTextList(const std::u16string& tag, const std::vector<std::u16string>& texts) {
  // Empty texts are dropped, so a list may come back shorter: "a", "", "b" is read as two texts.
  for (const std::u16string& text : texts)
    WriteText(tag, text);
}

// The list is not const because loading appends to it. Zeros are lost in storing: 5, 0, 7 comes
// back as 5, 7.
void Archive::WriteInt64List(const std::u16string& tag, std::vector<int64_t>& list) {
  if (!storing_) {
    ReadInt64List(tag, list);
    return;
  }
  for (int64_t value : list)
    WriteInt64(tag, value);
}

void Archive::WriteAttachments(std::vector<Attachment>& attachments) {
  if (!storing_) {
    ReadAttachments(attachments);
    return;
  }
  for (Attachment& attachment : attachments) {
    // The child must be storing too, as Serialize follows the direction of the archive it is
    // given.
    auto child = std::make_shared<Archive>(true);
    attachment.Serialize(*child);
    AddChild(kAttachmentTag, std::move(child));
  }
}

const ArchiveValue* Archive::Find(const std::u16string& tag) const {
  // With several entries under one tag the multimap may return any of them, so the list readers
  // use equal_range instead.
  auto found = entries_.find(tag);
  return found == entries_.end() ? nullptr : &found->second;
}

// Gives an empty text both for a missing tag and for a nested archive.
std::u16string Archive::ReadText(const std::u16string& tag) const {
  const ArchiveValue* value = Find(tag);
  return value && value->kind == ArchiveValue::kText ? value->text : std::u16string();
}

// Adds to |list| without clearing it, as do the other list readers.
void Archive::ReadTextList(const std::u16string& tag, std::vector<std::u16string>& list) const {
  auto [begin, end] = entries_.equal_range(tag);
  for (auto it = begin; it != end; ++it) {
    if (it->second.kind == ArchiveValue::kText)
      list.push_back(it->second.text);
  }
}

void Archive::ReadInt64List(const std::u16string& tag, std::vector<int64_t>& list) const {
  auto [begin, end] = entries_.equal_range(tag);
  for (auto it = begin; it != end; ++it) {
    if (it->second.kind == ArchiveValue::kText)
      list.push_back(ParseInt64Id(it->second.text));
  }
}

void Archive::ReadAttachments(std::vector<Attachment>& attachments) const {
  auto [begin, end] = entries_.equal_range(kAttachmentTag);
  for (auto it = begin; it != end; ++it) {
    const ArchiveValue& value = it->second;
    if (value.kind != ArchiveValue::kChild || !value.child)
      continue;
    attachments.emplace_back();
    // Serialize on a storing child would write into it instead of reading. Such a child still
    // yields an attachment, with its default values.
    if (!value.child->IsStoring())
      attachments.back().Serialize(*value.child);
  }
}

void Archive::SerializeText(const std::u16string& tag, std::u16string& field) {
  if (storing_) {
    WriteText(tag, field);
  } else if (const ArchiveValue* value = Find(tag)) {
    field = value->text;
  }
}

void Archive::SerializeInt64(const std::u16string& tag, int64_t& field) {
  if (storing_) {
    WriteInt64(tag, field);
  } else if (const ArchiveValue* value = Find(tag)) {
    field = ParseInt64Id(value->text);
  }
}

void Archive::SerializeBool(const std::u16string& tag, bool& field) {
  if (storing_) {
    WriteBool(tag, field);
    return;
  }
  const ArchiveValue* value = Find(tag);
  if (!value)
    return;
  // The comparison is exact, so "True" or "1" leaves the field as it was.
  if (value->text == kTrue)
    field = true;
  else if (value->text.empty() || value->text == kFalse)
    field = false;
}

void Archive::SerializeInt32(const std::u16string& tag, int32_t& field, bool write_zero) {
  if (storing_) {
    // Goes to AddText directly, since a zero asked for by |write_zero| has to reach the entries.
    if (field != 0 || write_zero)
      AddText(tag, IntToWString(field));
  } else if (const ArchiveValue* value = Find(tag)) {
    field = ParseIntValue(value->text);
  }
}

void Archive::WriteXml(XmlWriter& writer) const {
  // Checked before the element is opened, so no empty element is written.
  if (typeName_.empty() || entries_.empty())
    return;
  const std::string element = WideToUtf8String(typeName_);
  writer.StartElement(element);
  for (const auto& [tag, value] : entries_) {
    // A text is named by its tag, but a nested archive by its own type name; the tag it is kept
    // under does not appear in the XML.
    if (value.kind == ArchiveValue::kText)
      writer.WriteElement(WideToUtf8String(tag), value.text);
    else if (value.child)
      value.child->WriteXml(writer);
  }
  writer.EndElement();
}

// Adds to the entries already there and leaves the type name alone.
void Archive::ReadXml(const DomNodePtr& element) {
  if (!element)
    return;
  for (const DomNodePtr& child : DomGetChildNodes(element)) {
    if (!child || child->GetNodeType() != kElementNode)
      continue;
    std::u16string name = DomGetNodeName(child);
    std::u16string text = DomGetTextUnescaped(child);
    if (!name.empty() && !text.empty())
      AddText(name, text);
  }
}

int32_t ParseIntValue(const std::u16string& text) {
  std::string utf8;
  if (text.empty() || !WideToUtf8(text, utf8))
    return 0;
  int32_t value = 0;
  const char* end = utf8.data() + utf8.size();
  // The whole text must be a number within range: "-5" gives -5, while "12a", "+5", " 5" and
  // "99999999999" all give 0.
  auto [stop, status] = std::from_chars(utf8.data(), end, value);
  if (status != std::errc() || stop != end)
    return 0;
  return value;
}

std::u16string Int64ToWString(int64_t value) {
  return Utf8ToWideString(std::to_string(value));
}

}  // namespace lumetra
