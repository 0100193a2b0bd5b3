// orvella-browser: our stand-in for the web browser. It loads the plug-in
// library and makes its browser helper object for every tab through
// DllGetClassObject, exactly as the browser would.
//
//   orvella-browser [URL] [--exit-after SECONDS] [--timeout SECONDS] [--launch]
//   orvella-browser [--screenshot FILE [--frames N]] [--exit-after SECONDS]
//   orvella-browser --list-items URL [--timeout SECONDS]
//   orvella-browser --list-items "search:QUERY" [--provider NAME]
//   orvella-browser [--connect-to HOST:PORT:CONNECT-HOST:CONNECT-PORT]... ...
//   orvella-browser --help
//
// A URL may also be the path of a local file; a local file or file URL named
// here is the person's own and the plug-in may read it.
//
// With a URL it opens a tab on it and runs until every tab has closed, or
// for the given number of seconds; then it prints the journal of what
// happened. With a display it shows the browser's window: the toolbar with
// the launch button (a press launches the wall for the active page, as the
// browser's toolbar button does) over the active tab's content area.
// --launch presses it once the page's feed has been found. Without a URL it
// opens the bundled sample gallery's page so, with --launch. With
// --screenshot, or without a display, the wall renders off screen on the
// page's feed for N frames (60) and the last is written as a PNG. --list-items
// visits the URL in a tab, waits for the page's feed to answer and prints
// one line per item: index, title, media URL, thumbnail URL and link,
// tab-separated. A "search:" location lists the first results of that
// query through the named search provider (the default one without
// --provider), without a tab. --connect-to sends the connections of a host
// and port elsewhere, for the browser's fetches and the plug-in's alike (a
// test's loopback server standing in for a site). A failure is said on
// stderr and has an exit code of its own (kExitCodes, listed by --help).

#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/class_ids.h"
#include "platform/browser/browser.h"
#include "platform/browser/browser_window.h"
#include "platform/browser/command_line_address.h"
#include "platform/browser/connection_guard.h"
#include "platform/browser/page_fetcher.h"
#include "platform/browser/png_file.h"
#include "platform/browser/tab.h"
#include "platform/browser/wall_host_window.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ole_command_target.h"
#include "platform/com/unknown.h"
#include "platform/win32/monitor.h"
#include "platform/win32/user.h"
#include "platform/win32/wgl.h"
#include "platform/win32/x11_backend.h"

namespace {

typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*DllCanUnloadNowFn)();
typedef int (*ListItemsFn)(void (*)(const char*, void*), void*);
typedef int (*TrustLocalFn)(const char*);
typedef int (*ListSearchFn)(const char*, const char*, void (*)(const char*, void*), void*);
typedef int (*SetConnectToFn)(const char*);
typedef int (*OpenWallFn)(HWND, int, void (*)(const char*, void*), void*);
typedef int (*WallStateFn)();
typedef void (*ResizeWallFn)(int, int);
typedef int (*WallSettledFn)(int*);
typedef int (*RenderWallFn)(int, double, unsigned char*, int, int);
typedef void (*CloseWallFn)();
typedef int (*ActivePageHasFeedFn)();

// The answers of the plug-in's item listing.
constexpr int kListOk = 0;
constexpr int kListNoPage = 1;
constexpr int kListNoFeed = 2;
constexpr int kListTimedOut = 3;
constexpr int kListFeedFailed = 4;
constexpr int kListNotAFeed = 5;
constexpr int kListNoItems = 6;
constexpr int kListNoProvider = 7;
constexpr int kListLayoutSearch = 8;
constexpr int kListRefused = 9;

// The plug-in's wall states this program waits on; the others are closed
// (0) and failed (3).
constexpr int kWallOpening = 1;
constexpr int kWallOpen = 2;

// The location form of a search for --list-items.
constexpr char kSearchPrefix[] = "search:";

// The bundled sample gallery, in the installation's data folder.
constexpr char kGalleryPage[] = "gallery/index.html";
// The wall window's client size, on screen and off.
constexpr int kWallWidth = 1024;
constexpr int kWallHeight = 640;
constexpr int kDefaultFrames = 60;
constexpr int kMaxFrames = 100000;
constexpr double kFrameStepSeconds = 1.0 / 60;
// Where the wall goes without a display when no --screenshot names a file.
constexpr char kDefaultScreenshot[] = "orvella-wall.png";
// An off-screen run waits for the wall's thumbnails and layouts as long as
// they keep arriving: a busy machine is slow, not stuck. Once nothing in
// view has arrived for the first limit, or the second has passed, it draws
// what it has.
constexpr auto kSettleStallLimit = std::chrono::seconds(30);
constexpr auto kSettleLimit = std::chrono::minutes(10);
// How long the wall may take to open once its feed is found.
constexpr auto kOpenLimit = std::chrono::seconds(60);

// The program's exit codes.
constexpr int kExitOk = 0;
constexpr int kExitNoPlugin = 1;
constexpr int kExitPluginUnusable = 2;
constexpr int kExitCouldNotLoad = 3;
constexpr int kExitNoFeed = 4;
constexpr int kExitNoMediaItems = 5;
constexpr int kExitTimedOut = 6;
constexpr int kExitNoWall = 7;
constexpr int kExitNoScreenshot = 8;
constexpr int kExitUsage = 64;

struct ExitCode {
  int code;
  const char* meaning;
};
constexpr ExitCode kExitCodes[] = {
    {kExitOk, "done"},
    {kExitNoPlugin, "the plug-in library cannot be loaded"},
    {kExitPluginUnusable, "the plug-in serves no browser helper object, or cannot list items"},
    {kExitCouldNotLoad,
     "the page or its feed could not be loaded; the message says why (HTTP status, connection "
     "refused, redirect loop, time-out ...)"},
    {kExitNoFeed, "no feed found on the page"},
    {kExitNoMediaItems, "the feed has no items that show media"},
    {kExitTimedOut, "the feed did not answer in time"},
    {kExitNoWall, "the wall could not open: no renderer can draw here (the message says why)"},
    {kExitNoScreenshot, "the wall's picture could not be read or written"},
    {kExitUsage, "bad arguments"},
};

// How often the main loop looks whether the last tab has closed.
constexpr UINT kTabPollMs = 100;

struct Options {
  std::string url;
  std::string list_items_url;
  std::string provider;
  std::vector<std::string> connect_to;
  std::string screenshot;
  int frames = -1;  // < 0: kDefaultFrames
  double exit_after_seconds = -1;  // < 0: until the last tab closes
  double timeout_seconds = -1;     // < 0: the browser's default
  bool launch = false;
  bool help = false;
};

// A number of seconds, at least 0.
bool ReadSeconds(const std::string& value, double* seconds) {
  char* end = nullptr;
  *seconds = std::strtod(value.c_str(), &end);
  return end && end != value.c_str() && *end == '\0' && *seconds >= 0;
}

// libcurl's connect-to form: four fields between colons (a bracketed IPv6
// address counting as one), the ports decimal or empty, nothing blank.
bool IsConnectToEntry(const std::string& entry) {
  std::vector<std::string> fields(1);
  bool bracket = false;
  for (char c : entry) {
    if (c == ' ' || c == '\t')
      return false;
    if (c == '[')
      bracket = true;
    else if (c == ']')
      bracket = false;
    if (c == ':' && !bracket)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  if (fields.size() != 4 || fields[2].empty())
    return false;
  for (const std::string* port : {&fields[1], &fields[3]}) {
    if (port->find_first_not_of("0123456789") != std::string::npos)
      return false;
  }
  return true;
}

bool IsSearchLocation(const std::string& location) {
  return location.rfind(kSearchPrefix, 0) == 0;
}

// The command line's flags; each reads its value (if it takes one) into the
// options and answers false when the value is bad.
struct Flag {
  const char* name;
  bool takes_value;
  const char* help;
  std::function<bool(Options&, const std::string&)> apply;
};

const std::vector<Flag>& Flags() {
  static const std::vector<Flag> flags = {
      {"--exit-after", true, "SECONDS  stop after this long",
       [](Options& o, const std::string& value) {
         return ReadSeconds(value, &o.exit_after_seconds);
       }},
      {"--list-items", true, "URL  print the items the wall would show for the page or feed",
       [](Options& o, const std::string& value) {
         o.list_items_url = value;
         return !value.empty();
       }},
      {"--provider", true, "NAME  the search provider of a \"search:QUERY\" listing",
       [](Options& o, const std::string& value) {
         o.provider = value;
         return !value.empty();
       }},
      {"--connect-to", true,
       "HOST:PORT:CONNECT-HOST:CONNECT-PORT  connect there for HOST:PORT (may repeat)",
       [](Options& o, const std::string& value) {
         o.connect_to.push_back(value);
         return IsConnectToEntry(value);
       }},
      {"--timeout", true, "SECONDS  give up on a page that has not come after this long (30)",
       [](Options& o, const std::string& value) {
         return ReadSeconds(value, &o.timeout_seconds) && o.timeout_seconds > 0;
       }},
      {"--screenshot", true, "FILE  render the wall off screen and write its picture as a PNG",
       [](Options& o, const std::string& value) {
         o.screenshot = value;
         return !value.empty();
       }},
      {"--frames", true, "N  frames to render before the screenshot (60)",
       [](Options& o, const std::string& value) {
         char* end = nullptr;
         const long frames = std::strtol(value.c_str(), &end, 10);
         o.frames = static_cast<int>(frames);
         return end && end != value.c_str() && *end == '\0' && frames >= 1 &&
                frames <= kMaxFrames;
       }},
      {"--launch", false, " once the page's feed is found, launch the wall as the toolbar button does",
       [](Options& o, const std::string&) {
         o.launch = true;
         return true;
       }},
      {"--help", false, " say how to use this and what the exit codes mean",
       [](Options& o, const std::string&) {
         o.help = true;
         return true;
       }},
  };
  return flags;
}

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: orvella-browser [URL]");
  for (const Flag& flag : Flags())
    std::fprintf(out, " [%s%s]", flag.name, flag.takes_value ? " VALUE" : "");
  std::fprintf(out, "\n");
  for (const Flag& flag : Flags())
    std::fprintf(out, "  %s %s\n", flag.name, flag.help);
  std::fprintf(out, "exit codes:\n");
  for (const ExitCode& exit : kExitCodes)
    std::fprintf(out, "  %-3d %s\n", exit.code, exit.meaning);
}

bool ParseArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!options->url.empty())
        return false;
      options->url = arg;
      continue;
    }
    const Flag* match = nullptr;
    for (const Flag& flag : Flags()) {
      if (arg == flag.name)
        match = &flag;
    }
    if (!match)
      return false;
    std::string value;
    if (match->takes_value) {
      if (++i >= argc)
        return false;
      value = argv[i];
    }
    if (!match->apply(*options, value))
      return false;
  }
  // A provider names the search of a listing and nothing else.
  if (!options->provider.empty() && !IsSearchLocation(options->list_items_url))
    return false;
  // Frames count towards a screenshot and nothing else.
  if (options->frames >= 0 && options->screenshot.empty())
    return false;
  // A screenshot is of the wall, which a listing does not open.
  if (!options->screenshot.empty() && !options->list_items_url.empty())
    return false;
  // Listing visits its own URL; a second one would be left unvisited.
  return options->list_items_url.empty() || options->url.empty();
}

std::string PluginPath() {
  if (const char* env = getenv("ORVELLA_PLUGIN"); env && *env)
    return env;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (exe.parent_path().parent_path() / "lib" / "liborvella.so").string();
}

std::string HresultText(HRESULT hr) {
  switch (hr) {
    case S_OK: return "S_OK";
    case CLASS_E_CLASSNOTAVAILABLE: return "CLASS_E_CLASSNOTAVAILABLE";
    case CLASS_E_NOAGGREGATION: return "CLASS_E_NOAGGREGATION";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

const char* KindText(ovp::Browser::JournalEntry::Kind kind) {
  switch (kind) {
    case ovp::Browser::JournalEntry::kNavigation: return "navigation";
    case ovp::Browser::JournalEntry::kNewTab: return "new-tab";
    case ovp::Browser::JournalEntry::kTabClosed: return "tab-closed";
    case ovp::Browser::JournalEntry::kOpenedUrl: return "opened";
    case ovp::Browser::JournalEntry::kLoadFailed: return "load-failed";
  }
  return "?";
}

// Runs the main thread's loop until every tab has closed or the time is up;
// the time counts from |started| (the program's start), so a first page
// that takes long to load does not move it.
void RunBrowser(ovp::Browser& browser, double exit_after_seconds,
                std::chrono::steady_clock::time_point started) {
  UINT_PTR deadline = 0;
  if (exit_after_seconds >= 0) {
    const auto left = started + std::chrono::duration<double>(exit_after_seconds) -
                      std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
      return;
    deadline = SetTimer(
        nullptr, 0,
        static_cast<UINT>(std::chrono::ceil<std::chrono::milliseconds>(left).count()), nullptr);
  }
  const UINT_PTR poll = SetTimer(nullptr, 0, kTabPollMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!msg.hwnd && msg.message == WM_TIMER) {
      if ((deadline && msg.wParam == deadline) || browser.TabIds().empty())
        break;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, poll);
  if (deadline)
    KillTimer(nullptr, deadline);
}

// Why the tab could not load its first page, or empty.
// Why |tab|'s page did not load; empty when it did. A tab the plug-in
// opened meanwhile (the welcome page of a first run) is not the page asked
// for.
std::string FirstLoadFailure(ovp::Browser& browser, int tab) {
  for (const auto& entry : browser.Journal()) {
    if (entry.kind == ovp::Browser::JournalEntry::kLoadFailed && entry.tab == tab)
      return entry.detail.empty() ? "it did not load" : entry.detail;
  }
  return {};
}

int ListingFailure(int result, const std::string& url, const std::vector<std::string>& lines);

// Visits |url| in a tab and prints the items of its feed; the exit code.
int ListItems(ListItemsFn list, DllGetClassObjectFn get_class_object, const std::string& url) {
  int result = kListNoPage;
  std::vector<std::string> lines;
  std::string load_failure;
  {
    ovp::Browser browser(get_class_object, {lumetra::CLSID_LumetraBho});
    const int tab = browser.OpenTab(url);
    browser.RunUntilIdle();
    load_failure = FirstLoadFailure(browser, tab);
    if (load_failure.empty()) {
      result = list(
          [](const char* line, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
          },
          &lines);
    }
  }
  if (!load_failure.empty()) {
    std::fprintf(stderr, "orvella-browser: could not load %s: %s\n", url.c_str(),
                 load_failure.c_str());
    return kExitCouldNotLoad;
  }
  if (result == kListOk) {
    for (const std::string& line : lines)
      std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return kExitOk;
  }
  return ListingFailure(result, url, lines);
}

// Says why the feed of |url| could not be listed; the exit code.
int ListingFailure(int result, const std::string& url, const std::vector<std::string>& lines) {
  // On a failure the listing's one line is the feed's address.
  const std::string feed = lines.empty() ? url : lines.front();
  switch (result) {
    case kListOk:
      return kExitOk;
    case kListNoPage:
      std::fprintf(stderr, "orvella-browser: could not load %s: the plug-in saw no page\n",
                   url.c_str());
      return kExitCouldNotLoad;
    case kListNoFeed:
      std::fprintf(stderr, "orvella-browser: no feed found on %s\n", url.c_str());
      return kExitNoFeed;
    case kListNotAFeed:
      std::fprintf(stderr, "orvella-browser: no feed found on %s: %s is no RSS or Atom feed\n",
                   url.c_str(), feed.c_str());
      return kExitNoFeed;
    case kListFeedFailed: {
      // The plug-in knows only that its load failed; asking again says why.
      const ovp::FetchResult again = ovp::PageFetcher::Fetch(feed);
      std::fprintf(stderr, "orvella-browser: could not load the feed %s: %s\n", feed.c_str(),
                   again.ok ? "the plug-in's request failed" : again.error.c_str());
      return kExitCouldNotLoad;
    }
    case kListNoItems:
      std::fprintf(stderr, "orvella-browser: the feed %s has no items that show media\n",
                   feed.c_str());
      return kExitNoMediaItems;
    case kListRefused:
      std::fprintf(stderr, "orvella-browser: no feed found on %s: %s\n", url.c_str(),
                   feed.c_str());
      return kExitNoFeed;
    case kListTimedOut:
    default:
      std::fprintf(stderr, "orvella-browser: the feed of %s did not answer in time\n",
                   url.c_str());
      return kExitTimedOut;
  }
}

// Lists the first results of the search |location| names; the exit code.
int ListSearch(ListSearchFn list, const std::string& location, const std::string& provider) {
  const std::string query = location.substr(std::strlen(kSearchPrefix));
  const std::string subject = "the search for \"" + query + "\"";
  std::vector<std::string> lines;
  const int result = list(
      provider.empty() ? nullptr : provider.c_str(), query.c_str(),
      [](const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
      },
      &lines);
  const std::string first = lines.empty() ? std::string() : lines.front();
  switch (result) {
    case kListOk:
      for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      return kExitOk;
    case kListNoProvider: {
      std::string offered;
      for (const std::string& name : lines)
        offered += (offered.empty() ? "" : ", ") + name;
      if (provider.empty())
        std::fprintf(stderr, "orvella-browser: there is no default search provider\n");
      else
        std::fprintf(stderr, "orvella-browser: there is no search provider %s; offered: %s\n",
                     provider.c_str(), offered.empty() ? "none" : offered.c_str());
      return kExitUsage;
    }
    case kListLayoutSearch: {
      const size_t tab = first.find('\t');
      std::fprintf(stderr,
                   "orvella-browser: %s shows its results in the side menu's category %s (%s), "
                   "not as a feed\n",
                   provider.empty() ? "the default search provider" : provider.c_str(),
                   first.substr(0, tab).c_str(),
                   tab == std::string::npos ? "" : first.substr(tab + 1).c_str());
      return kExitNoFeed;
    }
    case kListRefused:
      std::fprintf(stderr, "orvella-browser: %s made no feed: %s\n", subject.c_str(),
                   first.c_str());
      return kExitCouldNotLoad;
    case kListNotAFeed:
      std::fprintf(stderr, "orvella-browser: %s: the answer %s could not be read\n",
                   subject.c_str(), first.c_str());
      return kExitNoFeed;
    case kListFeedFailed: {
      const ovp::FetchResult again = ovp::PageFetcher::Fetch(first);
      std::fprintf(stderr, "orvella-browser: %s: could not load %s: %s\n", subject.c_str(),
                   first.c_str(), again.ok ? "the plug-in's request failed" : again.error.c_str());
      return kExitCouldNotLoad;
    }
    case kListNoItems:
      std::fprintf(stderr, "orvella-browser: %s found nothing that shows media (%s)\n",
                   subject.c_str(), first.c_str());
      return kExitNoMediaItems;
    case kListTimedOut:
    default:
      std::fprintf(stderr, "orvella-browser: %s did not answer in time\n", subject.c_str());
      return kExitTimedOut;
  }
}

// The plug-in's entries that open the wall outside a tab.
struct WallEntries {
  OpenWallFn open = nullptr;
  WallStateFn state = nullptr;
  ResizeWallFn resize = nullptr;
  WallSettledFn settled = nullptr;
  RenderWallFn render = nullptr;
  CloseWallFn close = nullptr;

  bool Load(void* module) {
    open = reinterpret_cast<OpenWallFn>(dlsym(module, "OrvellaOpenActivePageWall"));
    state = reinterpret_cast<WallStateFn>(dlsym(module, "OrvellaGetWallState"));
    resize = reinterpret_cast<ResizeWallFn>(dlsym(module, "OrvellaResizeWall"));
    settled = reinterpret_cast<WallSettledFn>(dlsym(module, "OrvellaIsWallSettled"));
    render = reinterpret_cast<RenderWallFn>(dlsym(module, "OrvellaRenderWallFrames"));
    close = reinterpret_cast<CloseWallFn>(dlsym(module, "OrvellaCloseWall"));
    return open && state && resize && settled && render && close;
  }
};

struct WallRun {
  std::string url;
  std::string screenshot;
  int frames = kDefaultFrames;
};

bool HasDisplay() {
  const char* display = getenv("DISPLAY");
  return display && *display;
}

// The installation's data folder beside the plug-in's library folder.
std::string DataFolder(const std::string& plugin_path) {
  return (std::filesystem::path(plugin_path).parent_path().parent_path() / "data").string();
}

// The address of the sample gallery's page in the installation beside the
// plug-in; empty, saying so, when it is missing. Not the person's grant: the
// installation's own pages may read their folder.
std::string GalleryAddress(const std::string& plugin_path) {
  const std::string gallery =
      (std::filesystem::path(DataFolder(plugin_path)) / kGalleryPage).string();
  if (!std::filesystem::is_regular_file(gallery)) {
    std::fprintf(stderr, "orvella-browser: could not load the sample gallery: %s is missing\n",
                 gallery.c_str());
    return {};
  }
  return ovp::CommandLineAddress(gallery);
}

// Runs the thread's messages until |done| answers true or |deadline| has
// passed; whether |done| answered true.
bool PumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  bool met = done();
  if (met)
    return true;
  const UINT_PTR poll = SetTimer(nullptr, 0, kTabPollMs, nullptr);
  MSG msg;
  while (!met && std::chrono::steady_clock::now() < deadline && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd || msg.message != WM_TIMER) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    met = done();
  }
  KillTimer(nullptr, poll);
  return met;
}

// Renders the open wall off screen and writes its picture; the exit code.
int WriteScreenshot(const WallEntries& wall, const WallRun& run) {
  using Clock = std::chrono::steady_clock;
  int waiting = -1;
  Clock::time_point stalls_at;
  bool stalled = false;
  const bool settled = PumpUntil(
      [&] {
        int now_waiting = 0;
        if (wall.settled(&now_waiting) == 1)
          return true;
        const Clock::time_point now = Clock::now();
        if (now_waiting != waiting) {
          waiting = now_waiting;
          stalls_at = now + kSettleStallLimit;
        }
        stalled = now >= stalls_at;
        return stalled;
      },
      Clock::now() + kSettleLimit);
  if (!settled || stalled)
    std::fprintf(stderr,
                 "orvella-browser: the wall's pictures stopped arriving (%d in view still "
                 "missing); drawing what it has\n",
                 waiting);
  std::vector<unsigned char> rgba(static_cast<size_t>(kWallWidth) * kWallHeight * 4);
  const int drawn = wall.render(run.frames, kFrameStepSeconds, rgba.data(), kWallWidth, kWallHeight);
  if (drawn != 0) {
    std::fprintf(stderr, "orvella-browser: the wall's picture could not be read (%s)\n",
                 drawn == -1 ? "the wall is not open" : drawn == -2 ? "its size changed"
                                                                    : "the renderer cannot read it");
    return kExitNoScreenshot;
  }
  std::string error;
  if (!ovp::WriteRgbaPng(run.screenshot, rgba.data(), kWallWidth, kWallHeight, &error)) {
    std::fprintf(stderr, "orvella-browser: cannot write %s: %s\n", run.screenshot.c_str(),
                 error.c_str());
    return kExitNoScreenshot;
  }
  std::printf("orvella-browser: wrote %s (%dx%d, %d frames)\n", run.screenshot.c_str(),
              kWallWidth, kWallHeight, run.frames);
  return kExitOk;
}

// Opens the wall on the active tab's feed in a hidden window of ours and
// writes its picture. The exit code.
int RunWallOnPage(const WallEntries& wall, const WallRun& run) {
  auto host = std::make_unique<ovp::WallHostWindow>(
      kWallWidth, kWallHeight, /*shown=*/false,
      [&wall](int width, int height) { wall.resize(width, height); });
  if (!host->hwnd()) {
    std::fprintf(stderr, "orvella-browser: cannot make a window for the wall\n");
    return kExitNoWall;
  }
  std::vector<std::string> lines;
  const int found = wall.open(
      host->hwnd(), 1,
      [](const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
      },
      &lines);
  if (found != kListOk)
    return ListingFailure(found, run.url, lines);
  int state = kWallOpening;
  PumpUntil([&] { return (state = wall.state()) != kWallOpening; },
            std::chrono::steady_clock::now() + kOpenLimit);
  if (state != kWallOpen) {
    std::fprintf(stderr, "orvella-browser: the wall could not open on %s: %s\n", run.url.c_str(),
                 state == kWallOpening ? "it did not open in time"
                                       : "no renderer can draw here (the messages above say why)");
    return kExitNoWall;
  }
  std::printf("orvella-browser: the wall shows the %zu items of %s\n", lines.size(),
              run.url.c_str());
  std::fflush(stdout);
  const int code = WriteScreenshot(wall, run);
  wall.close();
  host.reset();
  return code;
}

// The wall on the feed of |run.url|'s page; the exit code.
int RunWall(const WallEntries& wall, DllGetClassObjectFn get_class_object, const WallRun& run) {
  if (run.screenshot == kDefaultScreenshot)
    std::printf("orvella-browser: no display: the wall renders off screen into %s\n",
                kDefaultScreenshot);
  int code;
  {
    ovp::Browser browser(get_class_object, {lumetra::CLSID_LumetraBho});
    const int tab = browser.OpenTab(run.url);
    // No browser window holds the tab here: its own (blank) window stays
    // off the screen, and the wall's window is all a person sees.
    browser.RunOnTab(tab, [](ovp::Tab& t) { ShowWindow(t.window(), SW_HIDE); });
    std::printf("orvella-browser: opened tab %d on %s\n", tab, run.url.c_str());
    std::fflush(stdout);
    browser.RunUntilIdle();
    const std::string failure = FirstLoadFailure(browser, tab);
    if (!failure.empty()) {
      std::fprintf(stderr, "orvella-browser: could not load %s: %s\n", run.url.c_str(),
                   failure.c_str());
      code = kExitCouldNotLoad;
    } else {
      code = RunWallOnPage(wall, run);
    }
    for (int open : browser.TabIds())
      browser.CloseTab(open);
  }
  return code;
}

// Sets up where the wall draws and runs it; the exit code.
int ShowWall(void* module,
             DllGetClassObjectFn get_class_object,
             const std::string& plugin_path,
             const Options& options) {
  WallEntries wall;
  if (!wall.Load(module)) {
    std::fprintf(stderr, "orvella-browser: %s cannot open the wall on its own\n",
                 plugin_path.c_str());
    return kExitPluginUnusable;
  }
  WallRun run;
  run.url = options.url.empty() ? GalleryAddress(plugin_path) : options.url;
  if (run.url.empty())
    return kExitCouldNotLoad;
  run.screenshot = options.screenshot;
  run.frames = options.frames > 0 ? options.frames : kDefaultFrames;
  if (run.screenshot.empty())
    run.screenshot = kDefaultScreenshot;
  // On a display the wall draws through its GLX, in a hidden window; without one, OpenGL draws
  // through EGL with no window system at all.
  if (HasDisplay() && !ovp::InstallX11Backend(nullptr)) {
    std::fprintf(stderr, "orvella-browser: cannot open the display %s\n", getenv("DISPLAY"));
    return kExitNoWall;
  }
  if (!HasDisplay() && !ovp::UseSurfacelessGl()) {
    std::fprintf(stderr, "orvella-browser: there is no display, and EGL offers no off-screen "
                         "OpenGL here (Mesa's surfaceless platform); cannot draw the wall\n");
    return kExitNoWall;
  }
  return RunWall(wall, get_class_object, run);
}

// The browser's window and its toolbar button's handler, when a display is
// present. The toolbar button's presses go to the plug-in's launch-button
// handler (IOleCommandTarget::Exec), as the browser forwards its toolbar
// button's clicks.
struct BrowserShell {
  ovp::ComPtr<IOleCommandTarget> toolbar_handler;
  std::unique_ptr<ovp::BrowserWindow> window;

  void PressLaunchButton() {
    if (toolbar_handler)
      toolbar_handler->Exec(nullptr, 0, 0, nullptr, nullptr);
  }
};

// Where the browser's window opens: the primary screen's work area (what
// the desktop's panels leave), so that all of it is on the screen.
RECT BrowserWindowPlace() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
    return RECT{0, 0, kWallWidth, kWallHeight};
  return info.rcWork;
}

// Makes the toolbar button's handler, and with a display the window, whose
// content area the tabs' windows then live in. Before the first tab.
void OpenBrowserShell(BrowserShell& shell, ovp::Browser& browser,
                      DllGetClassObjectFn get_class_object, const std::string& plugin_path) {
  void* factory = nullptr;
  if (SUCCEEDED(get_class_object(lumetra::CLSID_LaunchButtonHandler, IID_IClassFactory,
                                 &factory)) &&
      factory) {
    auto* made = static_cast<IClassFactory*>(factory);
    made->CreateInstance(nullptr, IID_IOleCommandTarget, shell.toolbar_handler.PutVoid());
    made->Release();
  }
  if (!HasDisplay() || !ovp::InstallX11Backend(getenv("DISPLAY")))
    return;
  shell.window = std::make_unique<ovp::BrowserWindow>(
      BrowserWindowPlace(), DataFolder(plugin_path), [&shell] { shell.PressLaunchButton(); });
  browser.SetContentWindow(shell.window->content_window());
  // The tabs' windows, and the controls in them, follow the window's size.
  shell.window->SetContentResized([&browser] { browser.FitTabsToContent(); });
  // Back: the active tab's page before this one (the tab page a link of the
  // wall's replaced, say).
  shell.window->SetBackPressed([&browser] { browser.GoBack(); });
  // The last tab stays: the window closes the browser.
  shell.window->SetCloseTabPressed([&browser] {
    if (browser.TabIds().size() > 1)
      browser.CloseTab(browser.active_tab());
  });
  shell.window->Show();
}

// --launch: a hidden window on the main thread asks the plug-in now and
// then whether the active page's feed has been found, and then presses the
// launch button once, as the person would.
class LaunchOnFeed {
 public:
  static constexpr UINT kPollMs = 100;

  LaunchOnFeed(ActivePageHasFeedFn has_feed, BrowserShell* shell)
      : has_feed_(has_feed), shell_(shell) {
    static const ATOM registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &LaunchOnFeed::WindowProc;
      wc.lpszClassName = u"OrvellaBrowserLaunchOnFeed";
      return RegisterClassExW(&wc);
    }();
    (void)registered;
    window_ = CreateWindowExW(0, u"OrvellaBrowserLaunchOnFeed", u"", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, nullptr, this);
    SetTimer(window_, 1, kPollMs, nullptr);
  }
  ~LaunchOnFeed() { DestroyWindow(window_); }
  LaunchOnFeed(const LaunchOnFeed&) = delete;
  LaunchOnFeed& operator=(const LaunchOnFeed&) = delete;

  bool launched() const { return launched_; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    auto* self = reinterpret_cast<LaunchOnFeed*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == WM_TIMER) {
      self->Poll();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  void Poll() {
    if (launched_ || has_feed_() != 1)
      return;
    launched_ = true;
    KillTimer(window_, 1);
    std::printf("orvella-browser: the page's feed was found; launching the wall\n");
    std::fflush(stdout);
    if (shell_->window)
      shell_->window->PressLaunchButton();
    else
      shell_->PressLaunchButton();
  }

  ActivePageHasFeedFn has_feed_;
  BrowserShell* shell_;
  HWND window_ = nullptr;
  bool launched_ = false;
};

#if defined(__SANITIZE_ADDRESS__)
// The process ends without tearing statics down (EndProcess), and fontconfig
// holds parts of its loaded configuration through offsets rather than
// pointers, so the leak checker would count the live configuration as lost.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

// Ends the process as the platform ends a browser's: the plug-in is never
// unloaded and its threads (the application thread, loads, timers) are
// stopped with the process, so no static object is torn down under them.
// A sanitizer build still looks for leaks first.
[[noreturn]] void EndProcess(int code) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::_Exit(code);
}

// ORVELLA_LOOPBACK_ONLY (set by the test suite for every program it runs):
// nothing this run does may connect outside this machine.
void ReportRefusedConnection(const std::string& address) {
  std::fprintf(stderr, "orvella-browser: a connection to %s was refused (loopback only)\n",
               address.c_str());
}

int Run(int argc, char** argv, std::chrono::steady_clock::time_point started) {
  if (const char* local = getenv("ORVELLA_LOOPBACK_ONLY"); local && *local)
    ovp::KeepConnectionsLocal(&ReportRefusedConnection);
  Options options;
  if (!ParseArguments(argc, argv, &options)) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (options.help) {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (options.timeout_seconds > 0) {
    ovp::PageFetcher::SetTimeout(std::chrono::milliseconds(
        static_cast<int64_t>(options.timeout_seconds * 1000)));
  }
  const std::string path = PluginPath();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "orvella-browser: cannot load the plug-in %s: %s\n", path.c_str(),
                 dlerror());
    return kExitNoPlugin;
  }
  auto get_class_object =
      reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
  if (!get_class_object || !can_unload) {
    std::fprintf(stderr, "orvella-browser: %s does not export the COM entries\n", path.c_str());
    return kExitNoPlugin;
  }
  if (!options.connect_to.empty()) {
    ovp::PageFetcher::SetConnectTo(options.connect_to);
    auto set_connect_to = reinterpret_cast<SetConnectToFn>(dlsym(module, "OrvellaSetConnectTo"));
    if (!set_connect_to) {
      std::fprintf(stderr, "orvella-browser: %s cannot take --connect-to\n", path.c_str());
      return kExitPluginUnusable;
    }
    std::string joined;
    for (const std::string& entry : options.connect_to)
      joined += (joined.empty() ? "" : " ") + entry;
    set_connect_to(joined.c_str());
  }
  if (IsSearchLocation(options.list_items_url)) {
    auto list = reinterpret_cast<ListSearchFn>(dlsym(module, "OrvellaListSearchItems"));
    if (!list) {
      std::fprintf(stderr, "orvella-browser: %s cannot list searches\n", path.c_str());
      return kExitPluginUnusable;
    }
    return ListSearch(list, options.list_items_url, options.provider);
  }
  // A local path or file URL given here is the person's own request: the
  // plug-in may read that file (and its folder's) for the page it becomes.
  auto trust_local = reinterpret_cast<TrustLocalFn>(dlsym(module, "OrvellaTrustCommandLineUrl"));
  for (std::string* address : {&options.url, &options.list_items_url}) {
    *address = ovp::CommandLineAddress(*address);
    if (trust_local && ovp::PageFetcher::SchemeOf(*address) == "file")
      trust_local(address->c_str());
  }
  const char* target = options.url.empty() ? "the sample gallery" : options.url.c_str();
  void* factory = nullptr;
  HRESULT hr = get_class_object(lumetra::CLSID_LumetraBho, IID_IClassFactory, &factory);
  if (FAILED(hr) || !factory) {
    std::fprintf(stderr,
                 "orvella-browser: loaded %s, but it serves no browser helper object (%s); "
                 "cannot open %s\n",
                 path.c_str(), HresultText(hr).c_str(), target);
    return kExitPluginUnusable;
  }
  static_cast<IClassFactory*>(factory)->Release();
  if (!options.list_items_url.empty()) {
    auto list = reinterpret_cast<ListItemsFn>(dlsym(module, "OrvellaListActivePageItems"));
    if (!list) {
      std::fprintf(stderr, "orvella-browser: %s cannot list items\n", path.c_str());
      return kExitPluginUnusable;
    }
    return ListItems(list, get_class_object, options.list_items_url);
  }
  std::printf("orvella-browser: browser helper object available\n");
  std::fflush(stdout);
  // On a display the gallery opens as any page does: in the browser's window
  // with the wall launched in its tab, so that what the wall opens in the
  // browser (a picture's page, the preferences) shows there, and Back
  // returns to the wall.
  if (options.url.empty() && options.screenshot.empty() && HasDisplay()) {
    options.url = GalleryAddress(path);
    if (options.url.empty())
      return kExitCouldNotLoad;
    options.launch = true;
  }
  if (options.url.empty() || !options.screenshot.empty())
    return ShowWall(module, get_class_object, path, options);

  auto has_feed = reinterpret_cast<ActivePageHasFeedFn>(dlsym(module, "OrvellaActivePageHasFeed"));
  if (options.launch && !has_feed) {
    std::fprintf(stderr, "orvella-browser: %s cannot tell when a page's feed is found\n",
                 path.c_str());
    return kExitPluginUnusable;
  }

  std::vector<ovp::Browser::JournalEntry> journal;
  int tab = 0;
  {
    // Outlives the browser: the tabs' windows live in its window.
    BrowserShell shell;
    ovp::Browser browser(get_class_object, {lumetra::CLSID_LumetraBho});
    OpenBrowserShell(shell, browser, get_class_object, path);
    tab = browser.OpenTab(options.url);
    std::printf("orvella-browser: opened tab %d on %s\n", tab, options.url.c_str());
    std::fflush(stdout);
    std::unique_ptr<LaunchOnFeed> launch_on_feed;
    if (options.launch)
      launch_on_feed = std::make_unique<LaunchOnFeed>(has_feed, &shell);
    RunBrowser(browser, options.exit_after_seconds, started);
    launch_on_feed.reset();
    for (int open : browser.TabIds())
      browser.CloseTab(open);
    journal = browser.Journal();
  }
  std::string failure;
  for (const auto& entry : journal) {
    std::printf("journal: %s %d %s%s%s\n", KindText(entry.kind), entry.tab, entry.url.c_str(),
                entry.detail.empty() ? "" : ": ", entry.detail.c_str());
    // The person's own address failing is the run failing.
    if (entry.kind == ovp::Browser::JournalEntry::kLoadFailed && entry.tab == tab &&
        entry.url == options.url && failure.empty())
      failure = entry.detail;
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "orvella-browser: could not load %s: %s\n", options.url.c_str(),
                 failure.c_str());
    return kExitCouldNotLoad;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  EndProcess(Run(argc, argv, started));
}
