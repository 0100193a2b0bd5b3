/*
 * Builds XML by appending to one UTF-8 string, with no tree behind it. StartElement pushes a name
 * that EndElement later pops, while the depth follows the stack from the constructor's starting
 * value. Text turns from wide to UTF-8 on the way in and back again in GetText.
 */
#include "src/core/app/xml_writer.h"

#include "src/core/app/string_utils.h"

namespace lumetra {

XmlWriter::XmlWriter(int32_t depth, bool pretty)
    : pretty_(pretty), depth_(depth) {}

void XmlWriter::Indent() {
  if (pretty_ && depth_ > 0)
    output_.append(static_cast<size_t>(depth_), '\t');
}

void XmlWriter::EndLine() {
  if (pretty_)
    output_.push_back('\n');
}

void XmlWriter::WriteHeader() {
  Indent();
  output_ += "<?xml version=\"1.0\"?>";
  EndLine();
}

// The name goes out unescaped, so it must already be a valid tag name.
void XmlWriter::StartElement(const std::string& name) {
  Indent();
  output_ += "<" + name + ">";
  EndLine();
  ++depth_;
  open_elements_.push_back(name);
}

void XmlWriter::WriteElement(const std::string& name,
                             const std::u16string& text) {
  Indent();
  output_ += "<" + name;
  if (text.empty())
    output_ += "/>";
  else
    output_ += ">" + HtmlEscape(text) + "</" + name + ">";
  EndLine();
}

void XmlWriter::WriteText(const std::u16string& text) {
  output_ += WideToUtf8String(text);
}

// The depth drops before Indent, so the end tag lines up with its start tag: pretty output opened
// at depth 1 has one tab before both, and two before the children.
void XmlWriter::EndElement() {
  if (open_elements_.empty())
    return;
  const std::string name = open_elements_.back();
  --depth_;
  Indent();
  output_ += "</" + name + ">";
  EndLine();
  open_elements_.pop_back();
}

std::u16string XmlWriter::GetText() const { return Utf8ToWideString(output_); }

}  // namespace lumetra
