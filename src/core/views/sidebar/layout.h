#pragma once

// Custom-UI layouts: how the heads-up interface around the wall is dressed
// for one side-menu category at one address (the side-menu list, tool-bar
// buttons by location, the search box, wall settings, background and an
// action). The maker's layout services send them as documents (Parse);
// the local-disk generators build them in memory. Every type is a plain
// value: copies are deep except for bitmaps, which are shared by count.
// A part counts as specified when a document or generator gave it content
// (IsEmpty false); only specified parts are merged and applied.
//
// Threading: values are built and used on one thread at a time: the
// application thread, or a local-layout worker that hands the finished
// value over as a whole copy.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/core/app/dom_node.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/color.h"

namespace lumetra {

class LayoutManager;

// The namespace of every element of the layout format: "http://", the
// maker's web host and "/2008/customui/", compared as a whole.
inline constexpr char16_t kCustomUiNamespaceUri[] = u"http://www.orvella.com/2008/customui/";
inline constexpr char16_t kCustomUiVersion[] = u"1";

// Below this a size or offset counts as none (2^-23).
inline constexpr float kLayoutEpsilon = 1.1920929e-7f;

class LayoutBase {
 public:
  // A layout's key: the side-menu category and the address it came from.
  struct Params {
    std::u16string category;
    std::u16string address;
    bool empty() const { return category.empty() || address.empty(); }
    bool operator==(const Params&) const = default;
  };

  virtual ~LayoutBase() = default;
  // Whether the value was left unspecified.
  virtual bool IsEmpty() const = 0;
};

struct LayoutState : LayoutBase {
  std::u16string prevItem;
  std::u16string prevQuery;
  std::u16string prevStore;
  bool present = false;
  bool IsEmpty() const override;
};

struct LayoutImage : LayoutBase {
  std::u16string url;
  bool IsEmpty() const override { return url.empty(); }
};

struct LayoutColor : LayoutBase {
  Color baseColor{1, 1, 1, 1};
  float topGradient = 0;
  float bottomGradient = 0;
  // Only the gradients make a colour specified.
  bool IsEmpty() const override { return topGradient == 0 && bottomGradient == 0; }
};

struct LayoutBackground : LayoutBase {
  LayoutImage image;
  LayoutColor color;
  // An element that gave neither: it resets an earlier background.
  bool cleared = false;
  bool IsEmpty() const override { return image.IsEmpty() && color.IsEmpty() && !cleared; }
};

struct LayoutText : LayoutBase {
  std::u16string title;
  std::u16string tooltip;
  int32_t count = -1;
  LayoutColor color;
  LayoutColor downColor;
  bool IsEmpty() const override { return title.empty(); }
};

// Images loaded from addresses (normal, pressed, hover).
struct LayoutIcon : LayoutBase {
  BitmapPtr reg;
  BitmapPtr dn;
  BitmapPtr hv;
  float width = 0;
  float height = 0;
  bool IsEmpty() const override { return !reg; }
};

// Images taken from the UI-parts atlas by name.
struct LayoutResource : LayoutBase {
  BitmapImage reg;
  BitmapImage dn;
  BitmapImage hv;
  float width = 0;
  float height = 0;
  bool IsEmpty() const override { return !reg.bitmap; }
};

struct LayoutRect : LayoutBase {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool IsEmpty() const override { return width < kLayoutEpsilon || height < kLayoutEpsilon; }
};

struct LayoutFilledRect : LayoutBase {
  LayoutRect rect;
  LayoutColor color;
  bool IsEmpty() const override { return rect.IsEmpty(); }
};

struct LayoutDisplay : LayoutBase {
  static constexpr int32_t kUnset = -1024;
  int32_t position = kUnset;
  bool IsEmpty() const override { return position == kUnset; }
};

// A horizontal (width) and a vertical (height) offset.
struct LayoutOffset : LayoutBase {
  float width = 0;
  float height = 0;
  LayoutOffset() = default;
  LayoutOffset(float w, float h) : width(w), height(h) {}
  bool IsEmpty() const override;
};

struct LayoutAction : LayoutBase {
  std::u16string layout;
  std::u16string feed;
  std::u16string embedFragment;
  std::u16string url;
  bool launchRegistrationPanel = false;
  bool reauthenticate = false;
  std::u16string statusMsg;
  std::u16string msg;
  // An element that named nothing to do: specified, but does nothing.
  bool none = false;
  bool IsEmpty() const override;

  // What the action does, bound to |manager|; empty when it does nothing.
  // The first field that applies decides (none, layout, feed, url, the
  // sign-up panel, re-login, status message).
  std::function<void()> MakeCallback(LayoutManager* manager) const;
};

struct LayoutHeader : LayoutBase {
  LayoutText text;
  bool IsEmpty() const override { return text.IsEmpty(); }
};

struct LayoutButton : LayoutBase {
  std::u16string id;
  // The place of the group it belongs to.
  std::u16string location;
  LayoutText text;
  LayoutDisplay display;
  LayoutOffset offset;
  LayoutIcon icon;
  LayoutResource resource;
  // Only generated layouts set it; documents have no such element.
  LayoutFilledRect filledRect;
  LayoutAction action;
  bool IsEmpty() const override { return location.empty(); }
};

struct LayoutButtons : LayoutBase {
  std::vector<LayoutButton> buttons;
  bool IsEmpty() const override { return buttons.empty(); }
  // Fills the group from a "buttons" element, every button at |location|.
  virtual void Read(const DomNodePtr& element, const std::u16string& location);
};

// Button groups by location, ordered by code unit.
using LayoutButtonMap = std::map<std::u16string, LayoutButtons>;

struct LayoutSearch : LayoutBase {
  LayoutText text;
  LayoutIcon icon;
  LayoutResource resource;
  LayoutAction action;
  // Without an action the rest does not count.
  bool IsEmpty() const override { return action.IsEmpty(); }
};

struct LayoutWall : LayoutBase {
  int32_t rows = 0;
  bool hasRows = false;
  bool enableZoom = true;
  bool hasEnableZoom = false;
  float maxTilt = 0;
  bool hasMaxTilt = false;
  float viscosity = 0;
  bool hasViscosity = false;
  bool displayMetadata = false;
  bool hasDisplayMetadata = false;
  // False once a wall element was read at all.
  bool untouched = true;
  bool IsEmpty() const override;
};

struct LayoutItem : LayoutBase {
  // The id of the subheader that holds the item.
  std::u16string parentId;
  std::u16string id;
  int32_t selectionReplacement = -1;
  LayoutText text;
  LayoutButtonMap buttons;
  LayoutAction action;
  LayoutOffset initialOffset;
  LayoutOffset leftOffset;
  LayoutOffset rightOffset;
  bool rightAlign = false;
  bool isDefault = false;
  bool IsEmpty() const override { return text.IsEmpty() && buttons.empty(); }
};

struct LayoutSubheader : LayoutBase {
  std::u16string id;
  LayoutText text;
  LayoutOffset offset;
  LayoutIcon icon;
  LayoutResource resource;
  LayoutFilledRect filledRect;
  LayoutAction action;
  std::vector<LayoutItem> items;
  LayoutButtonMap buttons;
  // Index into items of the selected item, -1 none.
  int32_t defaultItem = -1;
  bool stretch = false;
  bool IsEmpty() const override;
};

struct LayoutList : LayoutBase {
  LayoutHeader header;
  std::vector<LayoutSubheader> subheaders;
  // The subheader whose selection the layout manager follows, -1 none.
  int32_t currentSubheader = -1;
  bool IsEmpty() const override { return header.IsEmpty() && subheaders.empty(); }
  // Fills the list from a "list" element.
  virtual void Read(const DomNodePtr& element);
};

struct Layout : LayoutBase {
  std::u16string category;
  std::u16string address;
  LayoutState state;
  LayoutBackground background;
  LayoutWall wall;
  LayoutAction action;
  LayoutSearch searchbox;
  LayoutList list;
  LayoutButtonMap buttons;

  bool IsEmpty() const override { return category.empty() || address.empty(); }
  Params key() const { return {category, address}; }

  // Brings this (cached) layout up to date with |update| of the same
  // category: the key is taken, every specified part replaces this one's
  // whole, and button groups are replaced per location.
  void Merge(const Layout& update);
  // Unspecifies the action, so that a layout restored from the history
  // does not run it again.
  void ClearAction() { action = LayoutAction(); }
  // Fills this freshly made layout from a layout document's element; the
  // key is what the document was requested for. Never fails: a document
  // that is not a version-1 layout of the format leaves only the key, and
  // what cannot be read stays at its default.
  void Parse(const Params& params, const DomNodePtr& element);
};

}  // namespace lumetra
