#pragma once

// The platform form of the Local category's layouts: which places the side
// menu offers. On this system they are the person's Pictures, Desktop and
// home folders (the XDG user folders), then the volumes: the file system's
// root followed by the mounted removable and extra volumes (those under
// /media, /run/media and /mnt, as /proc/self/mounts lists them).
//
// Threading: as LocalLayout.

#include <string>
#include <vector>

#include "src/core/views/sidebar/local_layout.h"

namespace lumetra {

class LocalLayoutWin : public LocalLayout {
 public:
  LocalLayoutWin() = default;

  // "/" and the mount points of |mounts_text| (the format of
  // /proc/self/mounts) that lie under the volume folders, in its order.
  static std::vector<std::u16string> VolumeRoots(const std::string& mounts_text);
  // VolumeRoots of this system's mount table.
  static std::vector<std::u16string> ListVolumeRoots();

 protected:
  void BuildGenerators() override;
};

}  // namespace lumetra
