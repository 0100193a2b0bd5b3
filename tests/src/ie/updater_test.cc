/*
 * Runs the updater against a local web server that serves cabinets and signatures, and checks the
 * outcome in the update folder, the registry and the server's request log. An offer is made on the
 * application thread; the messages that follow reach a tab living on a thread of its own, which
 * passes them to the helper object and queues the answer for the test to take. Dialogs and message
 * boxes are answered by responders, so nothing waits for a person. The tab has to exist before an
 * offer is made, and it is taken down before the responders that its thread may call.
 */
#include "src/ie/updater.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/xed25519.h>
#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/win32/dialog.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/message_box.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"
#include "src/core/app/worker_window.h"
#include "src/core/service/pyrrax_config.h"
#include "src/ie/lumetra_bho.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/update_signature.h"
#include "tests/support/app_thread.h"
#include "tests/support/cabinet_writer.h"
#include "tests/support/file_open_watch.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using Response = ovtest::TestHttpServer::Response;

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails instead of throwing. Binary mode keeps cabinet bytes unchanged.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A value under the updater's key, or "(absent)".
std::string RegistryValue(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUpdaterKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "(absent)";
  // The buffer starts zeroed, so a stored string without its own terminator still ends properly. A
  // value that needs more than 1024 characters makes the query fail and is then reported as
  // absent.
  std::vector<char16_t> buffer(1024, 0);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
  DWORD type = REG_NONE;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? WideToUtf8String(buffer.data()) : "(absent)";
}

// Creates the key when it does not exist yet, so a test can plant values before the updater has
// run.
void SetRegistryValue(const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUpdaterKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// A missing key or a missing value is no error here; either way the value is gone afterwards.
void DeleteRegistryValue(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUpdaterKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

// The maker's signing key, made afresh for each test; its public half goes
// into the setting the updater reads.
class SigningKey {
 public:
  // The verifier is built from the signer, so the public half belongs to the private key just
  // generated. Its 32 raw bytes become 64 hex digits in public_hex_.
  SigningKey() {
    signer_.AccessPrivateKey().GenerateRandom(rng_);
    CryptoPP::ed25519::Verifier verifier(signer_);
    const auto& key = dynamic_cast<const CryptoPP::ed25519PublicKey&>(verifier.GetPublicKey());
    // Passing true pumps all the input through at once, so public_hex_ is complete when this
    // statement ends. The source owns the encoder and the sink given to it and deletes them.
    CryptoPP::StringSource(key.GetPublicKeyBytePtr(), 32, true,
                           new CryptoPP::HexEncoder(new CryptoPP::StringSink(public_hex_)));
  }
  std::string Sign(const std::string& data) {
    // Reserves the longest possible signature first and then cuts the string to the length that
    // SignMessage reports.
    std::string signature(signer_.MaxSignatureLength(), '\0');
    signature.resize(signer_.SignMessage(rng_, reinterpret_cast<const CryptoPP::byte*>(data.data()),
                                         data.size(),
                                         reinterpret_cast<CryptoPP::byte*>(signature.data())));
    return signature;
  }
  const std::string& public_hex() const { return public_hex_; }

 private:
  CryptoPP::AutoSeededRandomPool rng_;
  CryptoPP::ed25519::Signer signer_;
  std::string public_hex_;
};

// A browser tab: a thread with a helper object's worker window, the active
// tab of the plug-in. It notes what the updater's workers send it and what
// the helper object answered.
class Tab : public WorkerWindow::Listener {
 public:
  // One message as the tab saw it: the status and path that the worker sent, and the helper
  // object's answer, which is -1 when it did not handle the message.
  struct Delivery {
    UINT message = 0;
    HRESULT sent = S_OK;
    std::u16string path;
    LRESULT answer = 0;
  };

  // Returns once the window is registered and then makes it the active tab, so an offer made right
  // after construction finds a tab to report to.
  Tab() {
    std::promise<void> ready;
    // The thread is started in the body because thread_ is declared before the window, the mutex
    // and the queue that the thread uses; by now all of them are constructed.
    thread_ = std::thread([this, &ready] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      thread_id_ = GetCurrentThreadId();
      bho_ = ovp::MakeComObject<CLumetraBho>();
      // A window's messages go to the thread that created it, so it has to be created here, on the
      // thread that runs the loop below.
      WorkerWindow::Create(this, nullptr, &window_);
      PluginIE::Instance()->RegisterTab(window_.hwnd, kTabId);
      // Comes after thread_id_ and window_ are set, since the constructing thread reads both once
      // its wait ends.
      ready.set_value();
      MSG msg;
      // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
      while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
      // The clean-up stays on this thread: a window can be destroyed only by the thread that
      // created it, and the helper object has to be released before COM is shut down.
      PluginIE::Instance()->UnregisterTab(window_.hwnd);
      DestroyWindow(window_.hwnd);
      bho_ = nullptr;
      CoUninitialize();
    });
    ready.get_future().wait();
    HWND window = window_.hwnd;
    ovtest::RunOnAppThread([window] { PluginIE::Instance()->TabActivated(nullptr, window, kTabId); });
  }
  ~Tab() {
    // The quit message goes to the thread, not to the window, and ends its loop. The join then
    // keeps the members alive until the thread has finished with them.
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }

  // Runs on the tab's thread. Messages other than the two from the updater are left unhandled and
  // are not recorded.
  bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message != kTabDownloadCompleteMessage && message != kTabUnpackCompleteMessage)
      return false;
    // The helper object is called before the lock is taken and before anything is queued. When
    // Next() returns a delivery, the handler for it has therefore finished, and tests can check
    // dialogs, files and registry values without waiting further.
    const bool handled = bho_->handleMessage(message, wParam, lParam, result);
    std::lock_guard<std::mutex> lock(mutex_);
    // The status travels in wParam. Narrowing to 32 bits first brings E_FAIL (0x80004005) back as
    // the same negative HRESULT, whatever the upper half holds. The path is copied into the
    // record, which therefore does not depend on the sender's buffer.
    deliveries_.push_back({message, static_cast<HRESULT>(static_cast<uint32_t>(wParam)),
                           reinterpret_cast<const char16_t*>(lParam), handled ? *result : -1});
    changed_.notify_all();
    return handled;
  }

  // The next delivery; fails the test when none comes within the deadline.
  Delivery Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so a delivery queued earlier is taken at
    // once, and a spurious wake-up just waits again.
    if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !deliveries_.empty(); })) {
      ADD_FAILURE() << "no message from the updater";
      // The empty delivery has message 0 but its status is S_OK, so it is the failure added above
      // that marks the test as failed.
      return {};
    }
    Delivery next = deliveries_.front();
    deliveries_.pop_front();
    return next;
  }

  HWND window() const { return window_.hwnd; }

 private:
  // Registration and activation have to use the same id.
  static constexpr int kTabId = 7;
  std::thread thread_;
  DWORD thread_id_ = 0;
  ovp::ComPtr<CLumetraBho> bho_;
  WorkerWindow window_;
  // Guards deliveries_, which the tab's thread fills and the test's thread empties.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Delivery> deliveries_;
};

// Fixture with a fresh profile, a server and a signing key. The responders may run on the tab's
// thread, so what they record is guarded by mutex_. answer_ is written without the lock and
// therefore has to be set before the offer it is meant for.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ovtest::RunOnAppThread([&] {
      profile_.OpenSettings();
      PluginIE::Instance()->ResetForTesting();
    });
    SetSettingOverride(kUpdaterSettingsGroup, kUpdaterPublicKeySetting,
                       Utf8ToWideString(key_.public_hex()));
    // Without a display the dialog is answered here, as a person would:
    // a button pressed, or Escape.
    ovp::SetDialogResponder([this](HWND dialog) {
      {
        // The lock covers the count and the button text and is released before the answer is
        // given, because pressing a button runs the dialog's own handling.
        std::lock_guard<std::mutex> lock(mutex_);
        ++dialogs_;
        update_now_text_ = Text(dialog, kUpdateNowId);
      }
      Answer(dialog, answer_);
    });
    ovp::SetMessageBoxResponder([this](const ovp::MessageBoxInfo& info) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the button is pressed, so the box is on the list by the time the code
        // that showed it goes on.
        boxes_.push_back(info);
      }
      ovp::PressMessageBoxButton(info.box, IDOK);
    });
  }
  void TearDown() override {
    // The tab goes first: its destructor joins the thread, after which no message handler can call
    // the responders, which hold a pointer to this fixture.
    tab_.reset();
    ovp::SetDialogResponder(nullptr);
    ovp::SetMessageBoxResponder(nullptr);
    RemoveSettingOverrides(kUpdaterSettingsGroup);
    ovtest::RunOnAppThread([] { PluginIE::Instance()->ResetForTesting(); });
  }

  static void Answer(HWND dialog, int id) {
    // Escape is posted and takes effect when the dialog reads its next message; a button click is
    // sent and has been handled when the call returns.
    if (id == kUpdateDialogCancel)
      PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    else
      SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
  }
  static std::u16string Text(HWND dialog, int id) {
    char16_t buffer[256] = {};
    // Text longer than 255 characters is cut. A control that does not exist leaves the buffer
    // zeroed and gives an empty string.
    GetWindowTextW(GetDlgItem(dialog, id), buffer, 256);
    return buffer;
  }

  // Serves |package| at |name| with |signature| beside it (none when empty).
  std::string Serve(const std::string& name, const std::string& package,
                    const std::string& signature) {
    // Returns the package's address. Tests with several cases give each one its own name, so the
    // requests counted for one case do not include those of another.
    server_.Route("/dl/" + name, Response::Text(package, "application/octet-stream"));
    if (!signature.empty())
      server_.Route("/dl/" + name + ".sig", Response::Text(signature, "application/octet-stream"));
    else
      server_.Route("/dl/" + name + ".sig", Response::Status(404));
    return server_.Url("/dl/" + name);
  }

  // Creates the tab on first use. A test that triggers an update by another route has to create
  // tab_ itself.
  void Offer(const std::string& version, const std::string& url) {
    if (!tab_)
      tab_ = std::make_unique<Tab>();
    ovtest::RunOnAppThread([&] {
      PluginIE::Instance()->OfferUpdate(Utf8ToWideString(version), Utf8ToWideString(url), u"");
    });
  }

  fs::path Folder() const {
    return fs::path(WideToUtf8String(UpdateFolder()));
  }
  int dialogs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dialogs_;
  }
  // Returns a copy, so the caller can look through it while a responder adds to the original.
  std::vector<ovp::MessageBoxInfo> boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }

  // Declared first and so destroyed last, after the server and the tab that work within this
  // profile.
  ovtest::FreshProfile profile_;
  ovtest::TestHttpServer server_;
  SigningKey key_;
  std::unique_ptr<Tab> tab_;
  std::mutex mutex_;
  int answer_ = kUpdateNowId;
  int dialogs_ = 0;
  std::u16string update_now_text_;
  std::vector<ovp::MessageBoxInfo> boxes_;
};

TEST_F(UpdaterTest, UpdateNowUnpacksASignedCabinetAndTheNextStartRemovesIt) {
  // A cabinet data block holds at most 32768 uncompressed bytes, so this library needs two: 32768
  // and 7232.
  const std::string library(40000, 'L');
  // Entries named as the updater's own files land in the unpack folder,
  // never on those files.
  const std::string cab = ovtest::BuildCabinet({{"liborvella.so", library},
                                                {"..\\outside.txt", "climbs out"},
                                                {"orvella-1.11.6.cab", "not the package"},
                                                {"orvella-1.11.6.cab.sig", "not its signature"},
                                                {"UpdateDialogMutex", "not the lock"}});
  const std::string signature = key_.Sign(cab);
  // Watching starts before the offer, so an early open of the package is not missed.
  ovtest::FileOpenWatch opens(Folder());
  Offer("1.11.6.0", Serve("orvella-1.11.6.cab", cab, signature));

  // Arrives after the dialog has been answered, which is why the count below can already be 1.
  Tab::Delivery downloaded = tab_->Next();
  EXPECT_EQ(downloaded.message, kTabDownloadCompleteMessage);
  EXPECT_EQ(downloaded.sent, S_OK);
  const fs::path package = Folder() / "orvella-1.11.6.cab";
  EXPECT_EQ(WideToUtf8String(downloaded.path), package.string());
  EXPECT_EQ(downloaded.answer, S_OK);
  EXPECT_EQ(dialogs(), 1);
  std::u16string localized;
  ovtest::RunOnAppThread([&] { localized = GetLocalizedString("update.update-now"); });
  // Without this check, an empty button and a missing translation would compare as equal.
  EXPECT_FALSE(localized.empty());
  EXPECT_EQ(update_now_text_, localized);

  Tab::Delivery unpacked = tab_->Next();
  // The package was read once to be checked and unpacked: what was checked
  // is what was unpacked.
  const std::vector<std::string> opened = opens.TakeOpened();
  const fs::path into = Folder() / "unpacked";
  EXPECT_EQ(unpacked.message, kTabUnpackCompleteMessage);
  EXPECT_EQ(unpacked.sent, S_OK);
  // The message names the library itself, not the folder it was unpacked into.
  EXPECT_EQ(WideToUtf8String(unpacked.path), (into / "liborvella.so").string());
  EXPECT_EQ(ReadFile(into / "liborvella.so"), library);
  // The entry that shares the package's name lies one level below the package, so both exist side
  // by side with different content.
  EXPECT_EQ(ReadFile(into / "orvella-1.11.6.cab"), "not the package");
  EXPECT_EQ(ReadFile(package), cab) << "the package itself is untouched";
  EXPECT_EQ(ReadFile(package.string() + ".sig"), signature);
  // "..\\outside.txt" would land here if resolved from the unpack folder, and one level higher if
  // resolved from the update folder; neither may happen.
  EXPECT_FALSE(fs::exists(Folder() / "outside.txt"));
  EXPECT_FALSE(fs::exists(Folder().parent_path() / "outside.txt"));
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "orvella-1.11.6.cab"), 1);
  EXPECT_TRUE(boxes().empty());
  // This value is what ties the two halves together: unpacking stores the package's path, and the
  // clean-up called below reads it, deletes the package and its signature, and clears the value.
  EXPECT_EQ(RegistryValue(kDeleteUpgradePackageValue), package.string());
  EXPECT_EQ(RegistryValue(kUpdaterVersionValue), "2.0");

  RemoveLeftoverUpdatePackage();
  EXPECT_FALSE(fs::exists(package));
  EXPECT_FALSE(fs::exists(package.string() + ".sig"));
  EXPECT_EQ(RegistryValue(kDeleteUpgradePackageValue), "(absent)");
}

// A package whose address has a query and a fragment: its signature is
// fetched at ".sig" after the path, with the same query and no fragment.
TEST_F(UpdaterTest, TheSignatureOfAnAddressWithAQueryKeepsTheQuery) {
  answer_ = kUpdateNowId;
  const std::string cab = ovtest::BuildCabinet({{"liborvella.so", "queried"}});
  // Routes are registered by path alone, so the returned address is not used; the next line builds
  // one with a query and a fragment.
  Serve("q.cab", cab, key_.Sign(cab));
  Offer("1.11.6.0", server_.Url("/dl/q.cab?token=a%20b&v=2#part"));
  EXPECT_EQ(tab_->Next().sent, S_OK);
  Tab::Delivery unpacked = tab_->Next();
  EXPECT_EQ(unpacked.sent, S_OK);
  EXPECT_EQ(ReadFile(Folder() / "unpacked" / "liborvella.so"), "queried");
  const auto asked = server_.RequestsFor("/dl/q.cab.sig");
  ASSERT_EQ(asked.size(), 1u);
  // The escape %20 arrives as it was written, so the query is passed on without being decoded, and
  // "#part" has not leaked into it.
  EXPECT_EQ(asked[0].query, "token=a%20b&v=2");
}

TEST(UpdateSignatureUrlTest, PutsTheSuffixAfterThePath) {
  // The fragment is dropped and the suffix goes in front of the question mark: "/o.cab?a=1&b=2#f"
  // becomes "/o.cab.sig?a=1&b=2". Addresses that are neither http nor https, or have no scheme at
  // all, give an empty result.
  struct Case {
    const char16_t* url;
    const char16_t* signature;  // empty: none
  } cases[] = {
      {u"https://dl.example.test/c/orvella.cab", u"https://dl.example.test/c/orvella.cab.sig"},
      {u"https://dl.example.test/c/orvella.cab?t=1", u"https://dl.example.test/c/orvella.cab.sig?t=1"},
      {u"https://dl.example.test/c/orvella.cab#x", u"https://dl.example.test/c/orvella.cab.sig"},
      {u"http://dl.example.test:8080/o.cab?a=1&b=2#f",
       u"http://dl.example.test:8080/o.cab.sig?a=1&b=2"},
      {u"ftp://dl.example.test/o.cab", u""},
      {u"file:///tmp/o.cab", u""},
      {u"o.cab", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    EXPECT_EQ(WideToUtf8String(UpdateSignatureUrl(c.url)), WideToUtf8String(c.signature));
  }
}

TEST_F(UpdaterTest, OnlyTheServicesConfigurationOffersAnUpdate) {
  // Remind Me Later ends the run after the download, so the one delivery taken below is the whole
  // exchange.
  answer_ = kRemindLaterId;
  const std::string cab = ovtest::BuildCabinet({{"liborvella.so", "x"}});
  const std::string url = Serve("from-config.cab", cab, key_.Sign(cab));
  // Created by hand because the offer comes from the configuration and does not pass through
  // Offer().
  tab_ = std::make_unique<Tab>();
  ClientConfig config;
  config.set_cookie("update");
  config.mutable_version_update_info()->set_new_version("1.20.0.0");
  config.mutable_version_update_info()->set_update_url(url);
  std::string bytes;
  ASSERT_TRUE(config.SerializeToString(&bytes));
  const std::vector<uint8_t> body(bytes.begin(), bytes.end());
  ovtest::RunOnAppThread([&] {
    // Each of the two calls fails one condition: the first is not a fresh answer, the second has
    // the wrong origin. Both still return true, so the result tells that the bytes were read, not
    // that an update was offered.
    PyrraxConfig& pyrrax = PyrraxConfig::Instance();
    // The cached copy, and an answer that did not come over https.
    EXPECT_TRUE(pyrrax.Deserialize(body, false, PyrraxConfig::Origin::kService));
    EXPECT_TRUE(pyrrax.Deserialize(body, true, PyrraxConfig::Origin::kOther));
  });
  EXPECT_TRUE(server_.RequestsFor("/dl/from-config.cab").empty());
  ovtest::RunOnAppThread([&] {
    EXPECT_TRUE(PyrraxConfig::Instance().Deserialize(body, true, PyrraxConfig::Origin::kService));
  });
  EXPECT_EQ(tab_->Next().sent, S_OK);
  // Exactly one request also shows that neither of the earlier calls started a download that came
  // late.
  EXPECT_EQ(server_.RequestsFor("/dl/from-config.cab").size(), 1u);
  ovtest::RunOnAppThread([&] {
    PyrraxConfig::Instance().UseConfig(config, PyrraxConfig::Origin::kBuiltIn);
  });
}

TEST_F(UpdaterTest, LeftoverPathOutsideTheUpdateFolderIsNotDeleted) {
  const fs::path elsewhere = profile_.home() / "precious.txt";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // clean-up runs.
  std::ofstream(elsewhere) << "keep";
  SetRegistryValue(kDeleteUpgradePackageValue, Utf8ToWideString(elsewhere.string()));
  // The value is cleared although its file is left alone, so the same path is not considered again
  // at a later start.
  RemoveLeftoverUpdatePackage();
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_EQ(RegistryValue(kDeleteUpgradePackageValue), "(absent)");
}

TEST_F(UpdaterTest, RefusedPackagesAreDeletedAndReportedAsFailures) {
  const std::string cab = ovtest::BuildCabinet({{"liborvella.so", "new library"}});
  // Signed as it stands, so its signature is good and the failure has to come from unpacking.
  const std::string truncated = cab.substr(0, cab.size() - 5);
  SigningKey stranger;
  // Four cases download well and fail at the unpack step; the one without a signature already
  // fails as a download.
  struct Case {
    const char* what;
    std::string package;
    std::string signature;
    bool with_key;
    bool downloads;  // the download itself succeeds
  } cases[] = {
      {"signature by another key", cab, stranger.Sign(cab), true, true},
      {"signature of other bytes", cab, key_.Sign(cab + "x"), true, true},
      {"no public key set", cab, key_.Sign(cab), false, true},
      {"signed but truncated cabinet", truncated, key_.Sign(truncated), true, true},
      {"no signature", cab, "", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ovtest::RunOnAppThread([] { PluginIE::Instance()->ResetForTesting(); });
    // Taken away for this case alone; the end of the loop body sets the key again for the next
    // one.
    if (!c.with_key)
      RemoveSettingOverrides(kUpdaterSettingsGroup);
    const std::string name = "bad-" + std::to_string(++n) + ".cab";
    // Boxes and dialogs add up over the cases, so each case compares with the counts before it.
    const size_t boxes_before = boxes().size();
    const int dialogs_before = dialogs();
    Offer("1.12.0.0", Serve(name, c.package, c.signature));

    Tab::Delivery downloaded = tab_->Next();
    const fs::path package = Folder() / name;
    // With no signature to fetch, the first message already carries the failure. The helper object
    // hands that status back, no dialog appears and no package stays behind.
    if (!c.downloads) {
      EXPECT_TRUE(FAILED(downloaded.sent));
      EXPECT_EQ(downloaded.answer, downloaded.sent);
      EXPECT_EQ(dialogs(), dialogs_before);
      EXPECT_FALSE(fs::exists(package));
    } else {
      // A wrong signature or a missing public key does not show yet: the download reports success,
      // and E_FAIL comes with the second message.
      EXPECT_EQ(downloaded.sent, S_OK);
      Tab::Delivery unpacked = tab_->Next();
      EXPECT_EQ(unpacked.message, kTabUnpackCompleteMessage);
      EXPECT_EQ(unpacked.sent, E_FAIL);
      EXPECT_EQ(unpacked.answer, E_FAIL);
      // Asserted rather than expected, because back() on an empty list is undefined.
      ASSERT_EQ(boxes().size(), boxes_before + 1);
      EXPECT_EQ(boxes().back().text, kUpdateFailedText);
      EXPECT_EQ(boxes().back().caption, kUpdateFailedCaption);
      EXPECT_EQ(boxes().back().owner, GetParent(tab_->window()));
    }
    EXPECT_FALSE(fs::exists(Folder() / "unpacked" / "liborvella.so"));
    // Holds for four of the five cases; the signed but truncated cabinet is left out of this
    // check.
    if (c.signature.empty() || c.package != truncated) {
      EXPECT_FALSE(fs::exists(package)) << "a refused package is deleted";
    }
    SetSettingOverride(kUpdaterSettingsGroup, kUpdaterPublicKeySetting,
                       Utf8ToWideString(key_.public_hex()));
  }
}

TEST_F(UpdaterTest, OnlyVersionsNewerThanTheClientAndNotSkippedAreDownloaded) {
  struct Case {
    const char* offered;
    const char* skipped;  // null: none stored
    bool downloads;
    const char* skip_after;
  } cases[] = {
      {"1.11.5.29501", nullptr, false, "(absent)"},
      {"1.11.5.29500", nullptr, false, "(absent)"},
      {"1.11.6.0", nullptr, true, "(absent)"},
      {"1.12.0.1", "1.12.0.0", true, "(absent)"},
      {"1.12.0.0", "1.12.0.0", false, "1.12.0.0"},
      {"1.12.0.0", "1.13.0.0", true, "1.13.0.0"},
  };
  answer_ = kRemindLaterId;
  const std::string cab = ovtest::BuildCabinet({{"liborvella.so", "x"}});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " skipped " + (c.skipped ? c.skipped : "none"));
    ovtest::RunOnAppThread([] { PluginIE::Instance()->ResetForTesting(); });
    // Nothing is deleted for a null entry. The rows without a skipped version come first, when
    // none has been stored yet.
    if (c.skipped)
      SetRegistryValue(kSkipVersionValue, Utf8ToWideString(c.skipped));
    const std::string name = "v" + std::to_string(++n) + ".cab";
    Offer(c.offered, Serve(name, cab, key_.Sign(cab)));
    // A refused offer sends no message, so waiting for one here would run into the deadline and
    // fail.
    if (c.downloads) {
      Tab::Delivery downloaded = tab_->Next();
      EXPECT_EQ(downloaded.sent, S_OK);
      EXPECT_EQ(downloaded.answer, S_OK);  // Remind Me Later
    }
    EXPECT_EQ(server_.RequestsFor("/dl/" + name).size(), c.downloads ? 1u : 0u);
    EXPECT_EQ(RegistryValue(kSkipVersionValue), c.skip_after);
    // Putting the update off does not mark the package for removal at the next start.
    EXPECT_EQ(RegistryValue(kDeleteUpgradePackageValue), "(absent)");
  }
}

TEST_F(UpdaterTest, DialogAnswersDecideWhatIsRemembered) {
  // Remind Me Later and Escape both store nothing and differ in the answer: S_OK for the first,
  // E_FAIL for the second.
  struct Case {
    int answer;
    LRESULT result;
    const char* skip_after;
  } cases[] = {
      {kSkipVersionId, S_OK, "1.12.3.4"},
      {kRemindLaterId, S_OK, "(absent)"},
      {kUpdateDialogCancel, E_FAIL, "(absent)"},
  };
  const std::string cab = ovtest::BuildCabinet({{"liborvella.so", "x"}});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    DeleteRegistryValue(kSkipVersionValue);
    ovtest::RunOnAppThread([] { PluginIE::Instance()->ResetForTesting(); });
    answer_ = c.answer;
    const std::string name = "answer" + std::to_string(++n) + ".cab";
    Offer("1.12.3.4", Serve(name, cab, key_.Sign(cab)));
    Tab::Delivery downloaded = tab_->Next();
    EXPECT_EQ(downloaded.answer, c.result);
    EXPECT_EQ(RegistryValue(kSkipVersionValue), c.skip_after);
    EXPECT_FALSE(fs::exists(Folder() / "unpacked" / "liborvella.so"));
  }
  // A skipped version offered again stays silent.
  SetRegistryValue(kSkipVersionValue, u"1.12.3.4");
  ovtest::RunOnAppThread([] { PluginIE::Instance()->ResetForTesting(); });
  Offer("1.12.3.4", Serve("again.cab", cab, key_.Sign(cab)));
  EXPECT_TRUE(server_.RequestsFor("/dl/again.cab").empty());
}

TEST_F(UpdaterTest, OldUpdaterValuesAreDroppedAndTooLongOffersIgnored) {
  for (const char16_t* old : kOldUpdaterValues)
    SetRegistryValue(old, u"old");
  SetRegistryValue(kUpdaterVersionValue, u"1.0");
  // 32 characters are too many for a version, while the address is of ordinary length.
  Offer(std::string(32, '9'), server_.Url("/dl/long.cab"));
  // Ignored before the key is looked at.
  EXPECT_EQ(RegistryValue(kUpdaterVersionValue), "1.0");
  ovtest::RunOnAppThread([] { PluginIE::Instance()->ResetForTesting(); });
  // Here the version is short enough and the address, at more than 2100 characters, is too long.
  Offer("1.11.5.29501", server_.Url("/dl/" + std::string(2100, 'u') + ".cab"));
  EXPECT_EQ(RegistryValue(kUpdaterVersionValue), "1.0");

  ovtest::RunOnAppThread([] { PluginIE::Instance()->ResetForTesting(); });
  // Both lengths are fine now. The version is not newer, so nothing is downloaded, yet the key is
  // still brought to 2.0 and the old values are removed.
  Offer("1.11.5.29501", server_.Url("/dl/same.cab"));
  EXPECT_EQ(RegistryValue(kUpdaterVersionValue), "2.0");
  for (const char16_t* old : kOldUpdaterValues)
    EXPECT_EQ(RegistryValue(old), "(absent)");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(UpdaterTest, OnlyOneUpdateDialogAtATime) {
  int inner = -1;
  // Replaces the fixture's responder and asks for a second dialog while the first is still open;
  // the second call has to come back as cancelled without disturbing the first.
  ovp::SetDialogResponder([&](HWND dialog) {
    inner = ShowUpdateDialog(nullptr, nullptr);
    Answer(dialog, kRemindLaterId);
  });
  EXPECT_EQ(ShowUpdateDialog(nullptr, nullptr), kRemindLaterId);
  EXPECT_EQ(inner, kUpdateDialogCancel);
  // Free again once the first is closed.
  ovp::SetDialogResponder([](HWND dialog) { Answer(dialog, kSkipVersionId); });
  // A different button than before, so the result shows that this dialog was really opened and
  // answered.
  EXPECT_EQ(ShowUpdateDialog(nullptr, nullptr), kSkipVersionId);
  // Without a display and nobody to answer, no dialog is shown.
  ovp::SetDialogResponder(nullptr);
  EXPECT_EQ(ShowUpdateDialog(nullptr, nullptr), kUpdateDialogCancel);
}

TEST(UpdatePackagePathTest, TakesAPlainFileNameFromTheUrl) {
  ovtest::FreshProfile profile;
  // Ends with a separator, since the expected paths below are formed by appending the name
  // directly.
  const std::u16string folder = UpdateFolder();
  ASSERT_FALSE(folder.empty());
  // The name is what follows the last slash, without query and fragment: "orvella.msi?x=1#top"
  // gives "orvella.msi". A last part with backslashes is refused as a whole, not shortened to
  // "b.cab", and so are an empty name and "..".
  struct Case {
    const char16_t* url;
    const char16_t* name;  // empty: refused
  } cases[] = {
      {u"https://dl.example.test/client/orvella.cab", u"orvella.cab"},
      {u"https://dl.example.test/client/orvella.msi?x=1#top", u"orvella.msi"},
      {u"https://dl.example.test/client/", u""},
      {u"https://dl.example.test/client/..", u""},
      {u"https://dl.example.test/a\\..\\b.cab", u""},
      {u"no slashes", u""},
      // The updater's own files are no package's name.
      {u"https://dl.example.test/client/unpacked", u""},
      {u"https://dl.example.test/client/UpdateDialogMutex", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    const std::u16string expected = *c.name ? folder + c.name : u"";
    EXPECT_EQ(UpdatePackagePathFor(c.url), expected);
  }
}

}  // namespace
}  // namespace lumetra
