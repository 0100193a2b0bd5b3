// orvella-browser: our stand-in for the web browser. It loads the plug-in
// library through DllGetClassObject, exactly as the browser would.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/com/unknown.h"
#include "src/ie/class_ids.h"

namespace {

typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*DllCanUnloadNowFn)();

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

}  // namespace

int main(int argc, char** argv) {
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
  const char* target = argc > 1 ? argv[1] : "the sample gallery";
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
  std::printf("orvella-browser: browser helper object available\n");
  return 0;
}
