#pragma once

// Writes a small XML text tag by tag, without building a document: the
// account service's requests and stored objects, the descriptions of local
// files. Open element names are kept on a stack so an end tag needs no name.
// Pretty output puts one tag per line, indented with tabs. A writer is made
// for one text on one thread; writers nest by handing the inner writer's
// GetText to the outer writer's WriteText.

#include <cstdint>
#include <string>
#include <vector>

namespace lumetra {

class XmlWriter {
 public:
  explicit XmlWriter(int32_t depth = 0, bool pretty = false);

  // <?xml version="1.0"?> (the output is UTF-8).
  void WriteHeader();
  void StartElement(const std::string& name);
  // <name>escaped text</name>, or <name/> for an empty text, on one line.
  void WriteElement(const std::string& name, const std::u16string& text);
  // Inserts the text as it is: no escaping, no indentation, no line end. It
  // is for markup another writer made.
  void WriteText(const std::u16string& text);
  // Closes the innermost open element; nothing when none is open.
  void EndElement();
  // Everything written so far; open elements stay open.
  std::u16string GetText() const;

  int32_t depth() const { return depth_; }

 private:
  void Indent();
  void EndLine();

  bool pretty_;
  int32_t depth_;
  std::vector<std::string> open_elements_;
  std::string output_;
};

}  // namespace lumetra
