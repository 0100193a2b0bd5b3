/*
 * Exercises the platform helpers one by one: start-up, locale names, clipboard, pixels, COM
 * identity, files, fonts and message boxes. Most tests call a function and compare its result.
 * Where a helper would start a program or wait for a person, the test installs a callback that
 * records the request or presses the button. Environment variables and callbacks are global to the
 * process, so tests that change them put them back.
 */
#include "src/win/platform_services.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/win32/message_box.h"
#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "platform/win32/user.h"
#include "src/core/app/startup_trace.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_window.h"

// Two small interfaces of one object, for the identity test.
struct IOvFirst : IUnknown {
  using Base = IUnknown;
  // The two identifiers differ in their first number, which is enough for QueryInterface to tell
  // the interfaces apart.
  static constexpr IID kIid = {0x5a1e0001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int First() = 0;
};
struct IOvSecond : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIid = {0x5a1e0002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int Second() = 0;
};

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// Each interface brings its own IUnknown base, so one object has two addresses, depending on the
// interface through which it is seen.
class TwoFaces : public ovp::ComObject<IOvFirst, IOvSecond> {
 public:
  int First() override { return 1; }
  int Second() override { return 2; }
};

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  // A null value removes the variable. The name is kept as a pointer and read again in the
  // destructor, so it must outlive the object, as a literal does.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name))
      old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // A variable that was not set before is removed again and not left as an empty string.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PlatformServices, StartPlatformEntersAnApartmentThenSelectsTheRenderer) {
  ovp::ApartmentKind apartment = ovp::ApartmentKind::kNone;
  // Discards calls recorded by earlier tests, so that the list below belongs to this start alone.
  TakeStartupCalls();
  // An apartment belongs to a thread. A new thread starts without one and leaves the test's own
  // thread as it was.
  std::thread([&] {
    StartPlatform();
    apartment = ovp::CurrentApartmentKind();
    // Balances the entry made by StartPlatform, after the apartment's kind has been noted.
    CoUninitialize();
  }).join();
  EXPECT_EQ(apartment, ovp::ApartmentKind::kSingleThreaded);
  EXPECT_EQ(TakeStartupCalls(), (std::vector<std::string>{"SelectRenderer"}));
}

TEST(PlatformServices, UiLocaleFromRfc1766Names) {
  struct Case {
    std::u16string name;
    std::u16string locale;
  } cases[] = {{u"en-us", u"en_US"}, {u"de-de", u"de_DE"}, {u"sr-latn-cs", u"sr_LATN-cs"},
               {u"fr", u"fr"},       {u"", u""},          {u"zh-hant-tw-x", u"zh_HANT-tw-x"}};
  // Just the first hyphen becomes an underscore and just the part behind it is put in capitals:
  // sr-latn-cs turns into sr_LATN-cs, with the last part as it was. A name without a hyphen, or an
  // empty one, comes back unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(UiLocaleFromRfc1766(c.name), c.locale);
  }
}

TEST(PlatformServices, UserUiLocaleComesFromTheEnvironment) {
  // With these two removed, LC_ALL alone decides the answer in each block. The inner blocks also
  // keep one value of it from reaching the next.
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", nullptr);
  {
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    // The encoding after the dot is cut off, as is the modifier after the @ in the last block.
    EXPECT_EQ(GetUserUiLocale(), u"de_DE");
  }
  {
    ScopedEnv all("LC_ALL", "C");
    // "C" names no language, so US English takes its place.
    EXPECT_EQ(GetUserUiLocale(), u"en_US");
  }
  {
    ScopedEnv all("LC_ALL", "sr_RS@latin");
    EXPECT_EQ(GetUserUiLocale(), u"sr_RS");
  }
}

TEST(PlatformServices, ClipboardTextRoundTripsAndEmptyTextEmptiesIt) {
  const std::u16string text = u"h\u00e9llo, w\u00f6rld";
  EXPECT_TRUE(SetClipboardText(text));
  std::u16string got;
  EXPECT_TRUE(GetClipboardText(&got));
  EXPECT_EQ(got, text);
  // Setting an empty text reports false but still has an effect: the clipboard no longer holds the
  // earlier text.
  EXPECT_FALSE(SetClipboardText(u""));
  got = u"unchanged";
  EXPECT_FALSE(GetClipboardText(&got));
  // A failed read must leave the caller's string alone.
  EXPECT_EQ(got, u"unchanged");
}

TEST(PlatformServices, ForceOpaqueAndTestBlank) {
  struct Case {
    std::vector<uint32_t> in;
    bool drawn;
    std::vector<uint32_t> out;
  } cases[] = {
      {{0x00FFFFFF, 0x00000000, 0x00FFFFFF}, true, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {{0x00FFFFFF, 0x80FFFFFF}, false, {0xFFFFFFFF, 0xFFFFFFFF}},
      {{0x12345678}, true, {0xFF345678}},
      {{}, false, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    // The pixels are changed in place: each alpha becomes 0xFF. The result says whether some pixel
    // is not white, whatever its alpha was. 0x80FFFFFF still counts as blank, while the black
    // pixel in the first case counts as drawn. No pixels at all means nothing was drawn.
    EXPECT_EQ(ForceOpaqueAndTestBlank(c.in.size(), c.in.data()), c.drawn);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(PlatformServices, SetPackedSizeRoundsIntoTheSizeMessageForm) {
  WindowlessSize record;
  SetPackedSize(100.4f, 50.6f, &record);
  EXPECT_FLOAT_EQ(record.width, 100.4f);
  // 100.4 rounds to 100 and 50.6 to 51. The height sits above the low 16 bits: 51 * 65536 + 100 =
  // 3342436.
  EXPECT_EQ(record.packed, (LPARAM{51} << 16) | 100);
  WindowlessSize other;
  // In this mode the sizes are still stored as floats, but the packed form stays at 0.
  other.mode = 2;
  SetPackedSize(10, 20, &other);
  EXPECT_FLOAT_EQ(other.height, 20);
  EXPECT_EQ(other.packed, 0);
}

TEST(PlatformServices, SameComObjectComparesIdentity) {
  auto object = ovp::MakeComObject<TwoFaces>();
  auto another = ovp::MakeComObject<TwoFaces>();
  IOvFirst* first = object.Get();
  IOvSecond* second = object.Get();
  // The raw addresses differ although the object is the same, so comparing pointers would give the
  // wrong answer. COM's rule is to ask both for IUnknown and compare those.
  EXPECT_NE(static_cast<void*>(first), static_cast<void*>(second));
  EXPECT_TRUE(IsSameComObject(first, second));
  EXPECT_TRUE(IsSameComObject(first, first));
  EXPECT_FALSE(IsSameComObject(first, static_cast<IOvFirst*>(another.Get())));
  EXPECT_FALSE(IsSameComObject(first, nullptr));
  // Two null pointers do not count as the same object.
  EXPECT_FALSE(IsSameComObject(nullptr, nullptr));
}

TEST(PlatformServices, PluginModuleIsTheLoadedLibrary) {
  HINSTANCE module = GetPluginModuleHandle();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module, GetPluginModuleHandle());
  char16_t name[4096];
  // The returned length leaves out the terminator, so it serves as the end of the name below. 0
  // would mean failure.
  DWORD n = GetModuleFileNameW(module, name, 4096);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(fs::path(std::string(name, name + n)).filename() == "liborvella.so");
}

TEST(PlatformServices, ObsoleteMediaFilesAreRemovedAndOthersKept) {
  ovtest::TempHome home;
  fs::path folder = home.root() / "plugin";
  fs::create_directories(folder);
  for (const char* name : {"avcodec-51.dll", "avformat-52.dll", "avutil-49.dll", "COPYING_LGPL.txt",
                           "liborvella.so", "avcodec-52.dll"})
    std::ofstream(folder / name) << "x";
  // The same removal as in its own test, here reached through the header of the platform services.
  RemoveObsoleteMediaFilesIn(folder);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"avcodec-52.dll", "liborvella.so"}));
  RemoveObsoleteMediaFilesIn(home.root() / "missing");  // nothing happens
}

TEST(PlatformServices, FontFilesAreFoundInTheFontFolders) {
  ovtest::TempHome home;
  fs::path fonts = home.data_home() / "fonts" / "truetype" / "arial";
  fs::create_directories(fonts);
  // The capital letter is there for the match that ignores case, and the two folders above it for
  // the search below the top level.
  std::ofstream(fonts / "Arial.ttf") << "x";
  std::ofstream(fonts / "arialbd.ttf") << "x";
  // File names are matched ignoring case, a few folders down.
  EXPECT_NE(GetFontFilePath(0, 0).find(u"Arial.ttf"), std::u16string::npos);
  EXPECT_NE(GetFontFilePath(0, 2).find(u"arialbd.ttf"), std::u16string::npos);
  // A style or a kind without a matching file gives an empty path, not an error.
  EXPECT_EQ(GetFontFilePath(0, 7), u"");
  EXPECT_EQ(GetFontFilePath(2, 0), u"");
  // The Unicode font is preferred for kind 0 whatever the style.
  std::ofstream(fonts / "l_10646.ttf") << "x";
  EXPECT_NE(GetFontFilePath(0, 2).find(u"l_10646.ttf"), std::u16string::npos);
}

TEST(PlatformServices, ShowInExplorerOpensTheFolderOfAnExistingPath) {
  ovtest::TempHome home;
  fs::path file = home.root() / "pictures" / "a.jpg";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  std::vector<std::vector<std::string>> opened;
  // Takes the place of the real file manager: the command is recorded, and true reports that it
  // was started.
  ovp::SetFileManagerOpenerForTesting([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return true;
  });
  EXPECT_TRUE(ShowInExplorer(std::u16string(file.u16string())));
  EXPECT_FALSE(ShowInExplorer(u"/no/such/place/file.jpg"));
  EXPECT_FALSE(ShowInExplorer(u""));
  // The callback refers to a local list, so it is removed before that list goes away.
  ovp::SetFileManagerOpenerForTesting(nullptr);
  // One entry after three calls: a path that does not exist and an empty one are refused before a
  // command is made.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", file.parent_path().string()}));
}

TEST(PlatformServices, HelpOpensTheSupportPageAndClosesTheBoxAsCancel) {
  ovtest::TestWindow owner;
  std::vector<std::u16string> opened;
  SetSupportPageOpener([&](const std::u16string& url) { opened.push_back(url); });
  ovp::MessageBoxInfo seen;
  // The responder stands in for the user and presses a button while the box is open. The previous
  // one is kept so that it can be put back at the end.
  auto previous = ovp::SetMessageBoxResponder([&](const ovp::MessageBoxInfo& info) {
    seen = info;
    EXPECT_TRUE(ovp::PressMessageBoxButton(info.box, IDHELP));
  });
  int result = ShowErrorMessageWithHelp(owner.hwnd(), u"Out of graphics memory", u"Orvella");
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(seen.text, u"Out of graphics memory");
  EXPECT_EQ(seen.caption, u"Orvella");
  EXPECT_EQ(seen.owner, owner.hwnd());
  EXPECT_EQ(seen.type, MB_OK | MB_ICONEXCLAMATION | MB_HELP);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], u"https://www.orvella.com/support/?p=self-help");
  // Turned into Cancel before the box saw it: the owner was not asked.
  EXPECT_TRUE(owner.messages_between(WM_HELP, WM_HELP).empty());

  // OK is answered as OK and opens nothing.
  ovp::SetMessageBoxResponder([](const ovp::MessageBoxInfo& info) {
    ovp::PressMessageBoxButton(info.box, IDOK);
  });
  EXPECT_EQ(ShowErrorMessageWithHelp(owner.hwnd(), u"text", u"caption"), IDOK);
  EXPECT_EQ(opened.size(), 1u);

  // A plain box's Help asks the owner and stays open until answered.
  int presses = 0;
  // Help does not close a plain box, so the responder has to press OK as well, or the box would
  // remain unanswered.
  ovp::SetMessageBoxResponder([&](const ovp::MessageBoxInfo& info) {
    ++presses;
    ovp::PressMessageBoxButton(info.box, IDHELP);
    EXPECT_TRUE(IsWindow(info.box));
    ovp::PressMessageBoxButton(info.box, IDOK);
  });
  EXPECT_EQ(MessageBoxW(owner.hwnd(), u"t", u"c", MB_OK | MB_HELP), IDOK);
  // Pressing Help does not call the responder a second time for the same box.
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(owner.messages_between(WM_HELP, WM_HELP).size(), 1u);
  ovp::SetMessageBoxResponder(previous);
  SetSupportPageOpener(nullptr);
}

TEST(PlatformServices, UnansweredBoxTakesItsDefaultButton) {
  // Without a responder nobody presses a button, and the box answers with its default, the first
  // button.
  auto previous = ovp::SetMessageBoxResponder(nullptr);
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDOK);
  ovp::SetMessageBoxResponder(previous);
}

}  // namespace
}  // namespace lumetra
