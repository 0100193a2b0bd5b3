#pragma once

// Which local files a request may read. Reading a "file:" URL is an explicit
// local request: the empty scope, which every request built from outside
// input (pages, feeds, redirects, script, service answers) gets by default,
// allows no local file at all, so a new code path is safe without a check of
// its own. Only the product's own trusted callers make a scope that allows
// some files, and only these:
//   - the person's command line: the file they named, and the other files of
//     its folder and of the folders below it (ForPersonsFile);
//   - the local-folder feed: the folder it lists and the folders below it
//     (ForFolder);
//   - pages inside the installation's resource folder: that folder
//     (ForInstallation), and the system's shared photographs that the
//     sample gallery shows beside its own pictures (ForInstallationPages).
// A feed keeps the scope it was made with, and the pictures of its items
// load with it (Bitmap::urlWithRefererAndSize), so a local picture shows only
// in a feed that may read it.
// Paths are compared after "..", "." and symbolic links are resolved on both
// sides, so neither leads out of a scope; the file system's root is never a
// scope's folder.
//
// Threading: a value; any thread. Its checks read the file system.

#include <string>

namespace lumetra {

// Where the system's package of shared photographs puts them.
inline constexpr char kSamplePhotographsFolder[] = "/usr/share/backgrounds/mate";

class LocalReadScope {
 public:
  // Allows nothing.
  LocalReadScope() = default;

  // The file of |file_url| and the files in its folder and below; a folder
  // URL stands for that folder. Only that file when it lies in the root.
  static LocalReadScope ForPersonsFile(const std::u16string& file_url);
  // The files in the folder of |folder_url| and below it.
  static LocalReadScope ForFolder(const std::u16string& folder_url);
  // The files of the installation's resource folder (GetResourceFolder);
  // nothing while no folder is known.
  static LocalReadScope ForInstallation();
  // What the installation's own pages read: the installation's files and
  // the shared photographs (kSamplePhotographsFolder). Only the resource
  // folder's files count as the product's own (ForInstallation).
  static LocalReadScope ForInstallationPages();

  bool AllowsAny() const { return !folder_.empty() || !file_.empty() || !pictures_.empty(); }
  // True when |url| is a file URL (the scheme in any case) of a file inside
  // the scope. The folder itself is not a file inside it.
  bool Allows(const std::u16string& url) const;
  // True when |url| is a file URL of the scope's folder or of one below it.
  bool AllowsFolder(const std::u16string& url) const;
  // What a request of this scope may fetch: http and https addresses, and
  // the files the scope allows.
  bool MayFetch(const std::u16string& url) const;
  // The file URL to read for |url| — the resolved path that was checked, so
  // that what is read is what was allowed — or empty when it is not allowed.
  std::u16string ResolveAllowedFile(const std::u16string& url) const;

  // The file URL of the resolved path of |file_url|'s file (it need not
  // exist), or empty for anything but a local file URL.
  static std::u16string ResolveFileUrl(const std::u16string& file_url);

  // The resolved folder (native bytes), or empty.
  const std::string& folder() const { return folder_; }

  bool operator==(const LocalReadScope&) const = default;

 private:
  // Resolved native paths; at most one of the first two is set.
  std::string folder_;
  std::string file_;
  // The shared photographs' folder, beside the installation's.
  std::string pictures_;
};

// An http or https URL with a host: the addresses outside input may name.
bool IsWebUrl(const std::u16string& url);

}  // namespace lumetra
