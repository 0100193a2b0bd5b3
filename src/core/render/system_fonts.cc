#include "src/core/render/system_fonts.h"

#include <fstream>
#include <mutex>
#include <optional>

#include <fontconfig/fontconfig.h>

#include "platform/win32/window_painter.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/utf.h"

namespace lumetra {

namespace {

constexpr char kPinnedUiFamily[] = "DejaVu Sans";
constexpr char kGenericSans[] = "sans-serif";
// Font files beyond this are not read: no installed font comes near it.
constexpr std::streamoff kMaxFontFileBytes = std::streamoff{256} << 20;

// The program's own fontconfig configuration, loaded on first use by
// whichever thread needs a font. Every use holds the process's fontconfig
// lock (the platform's painter takes it too), so the teardown
// at exit (which lets the leak checker see the configuration freed: it keeps
// its patterns behind encoded offsets) can never pull it from under a query;
// a query after it finds no configuration.
struct FontConfigState {
  FcConfig* config = nullptr;
  bool loaded = false;
};

FontConfigState& FontConfig() {
  static auto* state = new FontConfigState;
  return *state;
}

struct FontConfigTeardown {
  ~FontConfigTeardown() {
    FontConfigState& state = FontConfig();
    std::lock_guard<std::mutex> hold(ovp::FontconfigLock());
    if (state.config)
      FcConfigDestroy(state.config);
    state.config = nullptr;
  }
};

// With the lock held.
FcConfig* LoadedConfig(FontConfigState& state) {
  if (!state.loaded) {
    state.loaded = true;
    state.config = FcInitLoadConfigAndFonts();
    static FontConfigTeardown teardown;
  }
  return state.config;
}

// |family| cut to the stored length of a font name.
std::string CutFamilyName(const std::string& family) {
  std::u16string wide = Utf8ToWideString(family);
  if (wide.size() <= kMaxFamilyNameLength)
    return family;
  wide.resize(kMaxFamilyNameLength);
  // A surrogate pair cut in two loses its first half too.
  if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
    wide.pop_back();
  return WideToUtf8String(wide);
}

struct Match {
  std::string file;
  int face_index = 0;
  std::string family;  // the first family name of the face found
};

// fontconfig's best face for the pattern, when one of the face's family
// names is |wanted| (compared as stored names are, ignoring case).
std::optional<Match> MatchFamily(const std::string& wanted, std::optional<bool> bold,
                                 std::optional<bool> italic, bool accept_any_family) {
  FontConfigState& state = FontConfig();
  std::lock_guard<std::mutex> hold(ovp::FontconfigLock());
  FcConfig* config = LoadedConfig(state);
  FcPattern* pattern = config ? FcPatternCreate() : nullptr;
  if (!pattern)
    return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  if (bold)
    FcPatternAddInteger(pattern, FC_WEIGHT, *bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  if (italic)
    FcPatternAddInteger(pattern, FC_SLANT, *italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found)
    return std::nullopt;

  std::optional<Match> match;
  FcBool outline = FcFalse;
  FcChar8* file = nullptr;
  if (FcPatternGetBool(found, FC_OUTLINE, 0, &outline) == FcResultMatch && outline &&
      FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    const std::string cut_wanted = CutFamilyName(wanted);
    FcChar8* name = nullptr;
    bool same = false;
    std::string first;
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      const std::string family(reinterpret_cast<const char*>(name));
      if (i == 0)
        first = family;
      const std::string cut = CutFamilyName(family);
      if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(cut.c_str()),
                             reinterpret_cast<const FcChar8*>(cut_wanted.c_str())) == 0) {
        same = true;
        first = family;
        break;
      }
    }
    if (same || (accept_any_family && !first.empty())) {
      int index = 0;
      FcPatternGetInteger(found, FC_INDEX, 0, &index);
      // The upper bits number named instances of variable fonts.
      match = Match{reinterpret_cast<const char*>(file), index & 0xFFFF, first};
    }
  }
  FcPatternDestroy(found);
  return match;
}

std::optional<bool> Given(bool set, bool value) {
  return set ? std::optional<bool>(value) : std::nullopt;
}

struct LayoutDefaultFamily {
  std::mutex lock;
  std::string family;
};

LayoutDefaultFamily& LayoutDefault() {
  static LayoutDefaultFamily* family = new LayoutDefaultFamily;
  return *family;
}

std::vector<std::string>& FallbackFamilies() {
  static std::vector<std::string> families;
  return families;
}

}  // namespace

std::string GetDefaultFontFamily() {
  static const std::string family = [] {
    if (IsFontFamilyInstalled(kPinnedUiFamily))
      return std::string(kPinnedUiFamily);
    if (std::optional<Match> sans = MatchFamily(kGenericSans, std::nullopt, std::nullopt, true))
      return sans->family;
    return std::string(kPinnedUiFamily);
  }();
  return family;
}

std::string GetLayoutDefaultFontFamily() {
  LayoutDefaultFamily& stored = LayoutDefault();
  {
    std::lock_guard<std::mutex> hold(stored.lock);
    if (!stored.family.empty())
      return stored.family;
  }
  return GetDefaultFontFamily();
}

void SetLayoutDefaultFontFamily(const std::string& family) {
  LayoutDefaultFamily& stored = LayoutDefault();
  std::lock_guard<std::mutex> hold(stored.lock);
  stored.family = family;
}

void RegisterFallbackFonts() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("RegisterFallbackFonts");
  std::vector<std::string>& families = FallbackFamilies();
  if (!families.empty())
    return;
  // Wide coverage first (Latin, Greek, Cyrillic, Hebrew, Arabic), then the
  // CJK families; families that are not installed fail once and are skipped.
  families = {"DejaVu Sans",    "WenQuanYi Micro Hei", "Noto Sans CJK SC",
              "AR PL UMing TW", "Noto Sans",           "FreeSans"};
}

const std::vector<std::string>& GetFallbackFontFamilies() {
  return FallbackFamilies();
}

bool IsFontFamilyInstalled(const std::string& family) {
  return !family.empty() && MatchFamily(family, std::nullopt, std::nullopt, false).has_value();
}

SystemFontBytes GetSystemFontBytes(const orvella_layout::TextStyle& style) {
  SystemFontBytes out;
  if (style.family.empty())
    return out;
  const std::optional<Match> match =
      MatchFamily(style.family, Given(style.bold_set, style.bold),
                  Given(style.italic_set, style.italic), false);
  if (!match)
    return out;
  std::ifstream file(match->file, std::ios::binary | std::ios::ate);
  if (!file)
    return out;
  const std::streamoff size = file.tellg();
  if (size <= 0 || size > kMaxFontFileBytes)
    return out;
  out.bytes.resize(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(out.bytes.data()), size)) {
    out.bytes.clear();
    return out;
  }
  out.face_index = match->face_index;
  return out;
}

}  // namespace lumetra
