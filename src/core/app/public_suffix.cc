#include "src/core/app/public_suffix.h"

#include <string>

#include <libpsl.h>

#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// Loaded once and kept for the process; libpsl only reads it afterwards.
const psl_ctx_t* SuffixList() {
  static const psl_ctx_t* list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return list;
}

}  // namespace

bool IsPublicSuffix(std::u16string_view domain) {
  if (domain.ends_with(u'.'))
    domain.remove_suffix(1);
  if (domain.empty())
    return true;
  std::u16string lower(domain);
  ToLowerWide(lower);
  const std::string name = WideToUtf8String(lower);
  const psl_ctx_t* list = SuffixList();
  // Without any list, the least that holds: a bare top-level name.
  if (!list)
    return name.find('.') == std::string::npos;
  // The "*" rule would make every unknown name a suffix; only listed ones
  // are meant.
  return psl_is_public_suffix2(list, name.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

}  // namespace lumetra
