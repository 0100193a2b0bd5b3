// orvella-browser: our stand-in for the web browser. It loads the plug-in
// library and makes its browser helper object for every tab through
// DllGetClassObject, exactly as the browser would.
//
//   orvella-browser [URL] [--exit-after SECONDS]
//   orvella-browser --list-items URL
//
// A URL may also be the path of a local file; a local file or file URL named
// here is the person's own and the plug-in may read it.
//
// With a URL it opens a tab on it and runs until every tab has closed, or
// for the given number of seconds; then it prints the journal of what
// happened. Without one it reports what the plug-in serves. --list-items
// visits the URL in a tab, waits for the page's feed to answer and prints
// one line per item: index, title, media URL, thumbnail URL and link,
// tab-separated.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/class_ids.h"
#include "platform/browser/browser.h"
#include "platform/browser/command_line_address.h"
#include "platform/browser/page_fetcher.h"
#include "platform/com/unknown.h"
#include "platform/win32/user.h"

namespace {

typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*DllCanUnloadNowFn)();
typedef int (*ListItemsFn)(void (*)(const char*, void*), void*);
typedef int (*TrustLocalFn)(const char*);

// The answers of the plug-in's item listing.
constexpr int kListOk = 0;
constexpr int kListNoPage = 1;
constexpr int kListNoFeed = 2;

// How often the main loop looks whether the last tab has closed.
constexpr UINT kTabPollMs = 100;

struct Options {
  std::string url;
  std::string list_items_url;
  double exit_after_seconds = -1;  // < 0: until the last tab closes
};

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
         char* end = nullptr;
         o.exit_after_seconds = std::strtod(value.c_str(), &end);
         return end && *end == '\0' && o.exit_after_seconds >= 0;
       }},
      {"--list-items", true, "URL  print the items the wall would show for the page or feed",
       [](Options& o, const std::string& value) {
         o.list_items_url = value;
         return !value.empty();
       }},
  };
  return flags;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: orvella-browser [URL]");
  for (const Flag& flag : Flags())
    std::fprintf(stderr, " [%s%s]", flag.name, flag.takes_value ? " VALUE" : "");
  std::fprintf(stderr, "\n");
  for (const Flag& flag : Flags())
    std::fprintf(stderr, "  %s %s\n", flag.name, flag.help);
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

// Visits |url| in a tab and prints the items of its feed; the exit code.
int ListItems(ListItemsFn list, DllGetClassObjectFn get_class_object, const std::string& url) {
  int result = kListNoPage;
  {
    ovp::Browser browser(get_class_object, {lumetra::CLSID_LumetraBho});
    browser.OpenTab(url);
    browser.RunUntilIdle();
    result = list(
        [](const char* line, void*) {
          std::printf("%s\n", line);
        },
        nullptr);
    std::fflush(stdout);
  }
  switch (result) {
    case kListOk:
      return 0;
    case kListNoPage:
      std::fprintf(stderr, "orvella-browser: %s could not be shown as a page\n", url.c_str());
      return 3;
    case kListNoFeed:
      std::fprintf(stderr, "orvella-browser: %s gives no feed with items\n", url.c_str());
      return 4;
    default:
      std::fprintf(stderr, "orvella-browser: the feed of %s did not answer in time\n",
                   url.c_str());
      return 5;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  Options options;
  if (!ParseArguments(argc, argv, &options)) {
    PrintUsage();
    return 64;
  }
  const std::string path = PluginPath();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "orvella-browser: cannot load the plug-in %s: %s\n", path.c_str(),
                 dlerror());
    return 1;
  }
  auto get_class_object =
      reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
  if (!get_class_object || !can_unload) {
    std::fprintf(stderr, "orvella-browser: %s does not export the COM entries\n", path.c_str());
    return 1;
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
    return 2;
  }
  static_cast<IClassFactory*>(factory)->Release();
  if (!options.list_items_url.empty()) {
    auto list = reinterpret_cast<ListItemsFn>(dlsym(module, "OrvellaListActivePageItems"));
    if (!list) {
      std::fprintf(stderr, "orvella-browser: %s cannot list items\n", path.c_str());
      return 2;
    }
    return ListItems(list, get_class_object, options.list_items_url);
  }
  std::printf("orvella-browser: browser helper object available\n");
  if (options.url.empty())
    return 0;

  std::vector<ovp::Browser::JournalEntry> journal;
  {
    ovp::Browser browser(get_class_object, {lumetra::CLSID_LumetraBho});
    const int tab = browser.OpenTab(options.url);
    std::printf("orvella-browser: opened tab %d on %s\n", tab, options.url.c_str());
    std::fflush(stdout);
    RunBrowser(browser, options.exit_after_seconds, started);
    for (int open : browser.TabIds())
      browser.CloseTab(open);
    journal = browser.Journal();
  }
  for (const auto& entry : journal)
    std::printf("journal: %s %d %s\n", KindText(entry.kind), entry.tab, entry.url.c_str());
  return 0;
}
