// The reader of custom-UI layout documents: a parsed document element into
// a Layout value. It never fails as a whole; what it cannot use keeps its
// default, and elements of other namespaces or names are ignored.

#include <charconv>
#include <string>

#include "src/core/app/dom_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/layout.h"

namespace lumetra {

namespace {

constexpr char16_t kFeedPrefix[] = u"feed:";
constexpr char16_t kLayoutPrefix[] = u"layout:";

DomNodePtr Child(const DomNodePtr& element, const std::u16string& name) {
  return DomFindChildElementNS(element, kCustomUiNamespaceUri, name);
}

DomNodeList Children(const DomNodePtr& element, const std::u16string& name) {
  DomNodeList list;
  DomGetChildElementsNS(element, kCustomUiNamespaceUri, name, list);
  return list;
}

// A missing attribute and an empty one look the same here; where the difference matters, callers
// ask HasAttribute or ReadPresence.
std::u16string Attr(const DomNodePtr& element, const std::u16string& name) {
  return element->HasAttribute(name) ? element->GetAttribute(name) : std::u16string();
}

// The text as ASCII without a leading "+", for from_chars, which takes
// none; empty when a character is not ASCII or the text is only a sign.
std::string NumberText(const std::u16string& text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7f)
      return std::string();
    ascii.push_back(static_cast<char>(c));
  }
  if (!ascii.empty() && ascii.front() == '+')
    ascii.erase(0, 1);
  if (!ascii.empty() && ascii.front() == '+')
    return std::string();
  return ascii;
}

// The whole text as one decimal integer ("-12", "+3", "7").
bool ReadWholeInteger(const std::u16string& text, int32_t& out) {
  const std::string ascii = NumberText(text);
  int32_t value = 0;
  // from_chars skips no blanks and stops at the first character it cannot use, so the end pointer
  // must reach the end of the text: "12px" and " 7" are refused. A value beyond 32 bits, such as
  // "3000000000", comes back as an error. In each case out is left untouched.
  const auto [ptr, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ascii.empty() || error != std::errc() || ptr != ascii.data() + ascii.size())
    return false;
  out = value;
  return true;
}

// The whole text as one decimal floating-point number; no "inf", "nan" or
// hexadecimal form.
bool ReadWholeNumber(const std::u16string& text, float& out) {
  for (char16_t c : text) {
    // The general format of from_chars would take "inf" and "nan", so letters other than the
    // exponent's are refused beforehand. "1.5e3" passes and reads as 1500.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  }
  const std::string ascii = NumberText(text);
  float value = 0;
  const auto [ptr, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                            std::chars_format::general);
  if (ascii.empty() || error != std::errc() || ptr != ascii.data() + ascii.size())
    return false;
  out = value;
  return true;
}

// Missing or unreadable text gives 0, so a caller that must tell "absent" from "0" has to check
// the attribute itself.
int32_t ReadInteger(const DomNodePtr& element, const std::u16string& name) {
  int32_t value = 0;
  return ReadWholeInteger(Attr(element, name), value) ? value : 0;
}

// Unlike ReadInteger, this keeps the field's default when the text is missing or unreadable, so a
// count or selectionReplacement of -1 survives a bad document.
void ReadOptionalInteger(const DomNodePtr& element, const std::u16string& name, int32_t& field) {
  const std::u16string text = Attr(element, name);
  int32_t value = 0;
  if (!text.empty() && ReadWholeInteger(text, value))
    field = value;
}

float ReadNumber(const DomNodePtr& element, const std::u16string& name) {
  float value = 0;
  return ReadWholeNumber(Attr(element, name), value) ? value : 0;
}

// The attribute's value is not looked at: rightAlign="false" turns the setting on just as
// rightAlign="" does.
bool ReadPresence(const DomNodePtr& element, const std::u16string& name) {
  return element->HasAttribute(name);
}

// "true" sets, "" and "false" clear, anything else keeps |field|.
void ReadFlag(const DomNodePtr& element, const std::u16string& name, bool& field) {
  // Attr returns an empty text for a missing attribute, so absence clears the flag too; a caller
  // that wants to keep the default must check for the attribute first.
  const std::u16string text = Attr(element, name);
  if (text == u"true")
    field = true;
  else if (text.empty() || text == u"false")
    field = false;
}

// Drops everything up to and including the first colon: "button:up:1" becomes "up:1", while "up"
// stays whole.
std::u16string ReadIdentifier(const DomNodePtr& element) {
  const std::u16string text = Attr(element, u"id");
  const size_t colon = text.find(u':');
  return colon == std::u16string::npos ? text : text.substr(colon + 1);
}

// A missing element keeps the colour's defaults. A present one overwrites all three values, and an
// attribute it lacks goes to the hex parser as an empty text.
void ReadColor(const DomNodePtr& element, LayoutColor& color) {
  if (!element)
    return;
  color.baseColor = ParseHexColor(Attr(element, u"baseColor"));
  color.topGradient = ParseHexColorComponent(Attr(element, u"topGradient"), true);
  color.bottomGradient = ParseHexColorComponent(Attr(element, u"bottomGradient"), true);
}

void ReadText(const DomNodePtr& element, LayoutText& text) {
  if (!element)
    return;
  text.title = Attr(element, u"title");
  text.tooltip = Attr(element, u"tooltip");
  ReadOptionalInteger(element, u"count", text.count);
  ReadColor(Child(element, u"color"), text.color);
  ReadColor(Child(element, u"downColor"), text.downColor);
}

BitmapPtr ReadImageAddress(const DomNodePtr& element, const std::u16string& name) {
  const std::u16string url = Attr(element, name);
  // As written, not resolved against the layout's address; the empty
  // local scope keeps a document from naming a file on this computer.
  return url.empty() ? BitmapPtr() : Bitmap::LoadUrl(url, Bitmap::kMipmapped);
}

// The regular image decides whether the icon counts: with dn or hv alone, LayoutIcon::IsEmpty
// stays true. The same holds for ReadResource.
void ReadIcon(const DomNodePtr& element, LayoutIcon& icon) {
  if (!element)
    return;
  icon.reg = ReadImageAddress(element, u"reg");
  icon.dn = ReadImageAddress(element, u"dn");
  icon.hv = ReadImageAddress(element, u"hv");
  icon.width = ReadNumber(element, u"width");
  icon.height = ReadNumber(element, u"height");
}

// Without a name the atlas is not asked, and the result has no bitmap, which
// LayoutResource::IsEmpty reads as unspecified.
BitmapImage ReadAtlasPart(const DomNodePtr& element, const std::u16string& name) {
  const std::u16string part = Attr(element, name);
  return part.empty() ? BitmapImage() : UIParts::Instance().GetPart(WideToUtf8String(part));
}

void ReadResource(const DomNodePtr& element, LayoutResource& resource) {
  if (!element)
    return;
  resource.reg = ReadAtlasPart(element, u"reg");
  resource.dn = ReadAtlasPart(element, u"dn");
  resource.hv = ReadAtlasPart(element, u"hv");
  resource.width = ReadNumber(element, u"width");
  resource.height = ReadNumber(element, u"height");
}

// A present element replaces both measures, a missing attribute counting as 0; an absent element
// leaves what the caller put there. ReadSubheader builds on this.
void ReadOffset(const DomNodePtr& element, LayoutOffset& offset) {
  if (!element)
    return;
  offset.width = ReadNumber(element, u"width");
  offset.height = ReadNumber(element, u"height");
}

void ReadFilledRect(const DomNodePtr& element, LayoutFilledRect& filled) {
  if (!element)
    return;
  // Without a "rect" child the size stays 0 by 0, so the filled rectangle counts as empty even if
  // a colour is given.
  if (DomNodePtr rect = Child(element, u"rect")) {
    filled.rect.x = ReadNumber(rect, u"x");
    filled.rect.y = ReadNumber(rect, u"y");
    filled.rect.width = ReadNumber(rect, u"width");
    filled.rect.height = ReadNumber(rect, u"height");
  }
  ReadColor(Child(element, u"color"), filled.color);
}

void ReadAction(const DomNodePtr& element, LayoutAction& action) {
  if (!element)
    return;
  action.layout = Attr(element, u"layout");
  action.feed = Attr(element, u"feed");
  action.embedFragment = Attr(element, u"embedFragment");
  action.url = Attr(element, u"url");
  action.launchRegistrationPanel = ReadPresence(element, u"launchRegistrationPanel");
  action.reauthenticate = ReadPresence(element, u"reauthenticate");
  action.statusMsg = Attr(element, u"statusMsg");
  action.msg = Attr(element, u"msg");
  if (StartsWithNoCase(action.url, kFeedPrefix)) {
    action.feed = action.url.substr(std::char_traits<char16_t>::length(kFeedPrefix));
    action.url.clear();
  }
  if (StartsWithNoCase(action.url, kLayoutPrefix)) {
    action.layout = action.url.substr(std::char_traits<char16_t>::length(kLayoutPrefix));
    action.url.clear();
  }
  // An embedFragment alone does not count, since it names nothing to do. The flag keeps an element
  // that is present but idle apart from one that was never given.
  action.none = action.layout.empty() && action.feed.empty() && action.url.empty() &&
                action.statusMsg.empty() && action.msg.empty() &&
                !action.launchRegistrationPanel && !action.reauthenticate;
}

void ReadButton(const DomNodePtr& element, const std::u16string& location, LayoutButton& button) {
  button.id = ReadIdentifier(element);
  button.location = location;
  ReadText(Child(element, u"text"), button.text);
  // A display element without a readable position gives 0, not kUnset, so its mere presence makes
  // the position specified.
  if (DomNodePtr display = Child(element, u"display"))
    button.display.position = ReadInteger(display, u"position");
  ReadOffset(Child(element, u"offset"), button.offset);
  ReadIcon(Child(element, u"icon"), button.icon);
  ReadResource(Child(element, u"resource"), button.resource);
  ReadAction(Child(element, u"action"), button.action);
}

// The "buttons" children of |element|; of two groups at one location the
// later wins, and a group without a location is ignored.
void ReadButtonGroups(const DomNodePtr& element, LayoutButtonMap& map) {
  for (const DomNodePtr& group : Children(element, u"buttons")) {
    const std::u16string location = Attr(group, u"location");
    if (location.empty())
      continue;
    // A fresh group for each element, stored even when it holds no buttons, so an empty later
    // group blanks an earlier one at the same location instead of adding to it.
    LayoutButtons buttons;
    buttons.Read(group, location);
    map[location] = std::move(buttons);
  }
}

// Default-constructed members stand for children the document leaves out, so a bare item element
// yields an item that is still added to its subheader.
LayoutItem ReadItem(const DomNodePtr& element, const std::u16string& parent_id) {
  LayoutItem item;
  item.parentId = parent_id;
  item.id = ReadIdentifier(element);
  ReadText(Child(element, u"text"), item.text);
  ReadAction(Child(element, u"action"), item.action);
  ReadOffset(Child(element, u"initialOffset"), item.initialOffset);
  ReadOffset(Child(element, u"leftOffset"), item.leftOffset);
  ReadOffset(Child(element, u"rightOffset"), item.rightOffset);
  item.rightAlign = ReadPresence(element, u"rightAlign");
  item.isDefault = ReadPresence(element, u"default");
  ReadOptionalInteger(element, u"selectionReplacement", item.selectionReplacement);
  ReadButtonGroups(element, item.buttons);
  return item;
}

LayoutSubheader ReadSubheader(const DomNodePtr& element) {
  LayoutSubheader subheader;
  subheader.id = ReadIdentifier(element);
  ReadText(Child(element, u"text"), subheader.text);
  ReadIcon(Child(element, u"icon"), subheader.icon);
  ReadResource(Child(element, u"resource"), subheader.resource);
  ReadFilledRect(Child(element, u"filledRect"), subheader.filledRect);
  ReadAction(Child(element, u"action"), subheader.action);
  // The order matters: the indent is a fallback that an "offset" child replaces whole. With
  // indentOffset="12" and an offset of height 4 but no width, the result is (0, 4), not (12, 4).
  subheader.offset = LayoutOffset(ReadNumber(element, u"indentOffset"), 0);
  ReadOffset(Child(element, u"offset"), subheader.offset);
  ReadButtonGroups(element, subheader.buttons);
  subheader.items.clear();
  subheader.defaultItem = -1;
  for (const DomNodePtr& child : Children(element, u"item")) {
    subheader.items.push_back(ReadItem(child, subheader.id));
    // The last item marked default wins: with the first and third of three marked, defaultItem
    // ends as 2. The index is taken right after the push, so it names the item just added.
    if (subheader.items.back().isDefault)
      subheader.defaultItem = static_cast<int32_t>(subheader.items.size()) - 1;
  }
  ReadFlag(element, u"stretch", subheader.stretch);
  return subheader;
}

}  // namespace

// Starts from an empty group, so reading a second time replaces the buttons rather than appending.
// The buttons keep document order.
void LayoutButtons::Read(const DomNodePtr& element, const std::u16string& location) {
  buttons.clear();
  for (const DomNodePtr& child : Children(element, u"button")) {
    LayoutButton button;
    ReadButton(child, location, button);
    buttons.push_back(std::move(button));
  }
}

// The header is read on its own, before the subheaders, so a list with a header and nothing else
// is still specified.
void LayoutList::Read(const DomNodePtr& element) {
  if (DomNodePtr header_element = Child(element, u"header"))
    ReadText(Child(header_element, u"text"), header.text);
  DomNodeList sources = Children(element, u"subheader");
  // A list of bare items stands for its only subheader.
  const bool single = sources.empty() && !Children(element, u"item").empty();
  // The list element itself then plays the subheader, so ReadSubheader takes the id, text, icon
  // and button groups from the list as well as its items.
  if (single)
    sources.push_back(element);
  if (sources.empty())
    return;
  // Reached when there is something to put in place; a list without subheaders or items leaves the
  // earlier ones alone.
  subheaders.clear();
  currentSubheader = -1;
  for (const DomNodePtr& source : sources) {
    subheaders.push_back(ReadSubheader(source));
    // The last subheader that has items is followed: of three where the first two have items,
    // currentSubheader becomes 1. If none has items it stays -1.
    if (!subheaders.back().items.empty())
      currentSubheader = static_cast<int32_t>(subheaders.size()) - 1;
  }
}

// The key is set before the format is checked, so a document of the wrong kind still yields a
// layout that can be identified. With no element at all, even the key is left as it was.
void Layout::Parse(const Params& params, const DomNodePtr& element) {
  if (!element)
    return;
  category = params.category;
  address = params.address;
  // The version is compared as text, so "1.0" or "01" is refused.
  if (element->GetLocalName() != u"layout" || Attr(element, u"version") != kCustomUiVersion ||
      element->GetNamespaceURI() != kCustomUiNamespaceUri)
    return;
  if (DomNodePtr node = Child(element, u"state")) {
    state.present = true;
    if (DomNodePtr v = Child(node, u"prevItem"))
      state.prevItem = DomGetText(v);
    if (DomNodePtr v = Child(node, u"prevQuery"))
      state.prevQuery = DomGetText(v);
    if (DomNodePtr v = Child(node, u"prevStore"))
      state.prevStore = DomGetText(v);
  }
  if (DomNodePtr node = Child(element, u"background")) {
    if (DomNodePtr image = Child(node, u"image"))
      background.image.url = Attr(image, u"url");
    ReadColor(Child(node, u"color"), background.color);
    // Worked out after both children are read. The colour counts here through its gradients, as
    // LayoutColor::IsEmpty has it.
    background.cleared = background.image.IsEmpty() && background.color.IsEmpty();
  }
  if (DomNodePtr node = Child(element, u"wall")) {
    // The assignment inside the condition is intended: it records that the attribute was present,
    // whatever its value. rows="x" gives hasRows true and rows 0. The other wall settings follow
    // the same pattern.
    if ((wall.hasRows = node->HasAttribute(u"rows")))
      wall.rows = ReadInteger(node, u"rows");
    if ((wall.hasEnableZoom = node->HasAttribute(u"enableZoom"))) {
      // ReadFlag does not fit here, because an empty value means true for enableZoom, while for
      // displayMetadata it means false.
      const std::u16string text = Attr(node, u"enableZoom");
      if (text.empty() || text == u"true")
        wall.enableZoom = true;
      else if (text == u"false")
        wall.enableZoom = false;
    }
    if ((wall.hasMaxTilt = node->HasAttribute(u"maxTilt")))
      wall.maxTilt = ReadNumber(node, u"maxTilt");
    if ((wall.hasViscosity = node->HasAttribute(u"viscosity")))
      wall.viscosity = ReadNumber(node, u"viscosity");
    if ((wall.hasDisplayMetadata = node->HasAttribute(u"displayMetadata")))
      ReadFlag(node, u"displayMetadata", wall.displayMetadata);
    // Set even for a wall element without attributes, so that an empty element differs from none.
    wall.untouched = false;
  }
  ReadAction(Child(element, u"action"), action);
  if (DomNodePtr node = Child(element, u"searchbox")) {
    ReadText(Child(node, u"text"), searchbox.text);
    ReadIcon(Child(node, u"icon"), searchbox.icon);
    ReadResource(Child(node, u"resource"), searchbox.resource);
    ReadAction(Child(node, u"action"), searchbox.action);
  }
  if (DomNodePtr node = Child(element, u"list"))
    list.Read(node);
  // Takes the groups directly under the layout element; those inside subheaders and items have
  // gone to their own maps.
  ReadButtonGroups(element, buttons);
}

}  // namespace lumetra
