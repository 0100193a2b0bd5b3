/*
 * Each check here relies on GetType alone and fails for an empty pointer, so callers need no null
 * test first.
 */
#include "src/core/app/variant.h"

namespace lumetra {

Variant::~Variant() = default;

bool Variant::IsString(const VariantPtr& value) {
  return value && value->GetType() == kString;
}

bool Variant::IsArray(const VariantPtr& value) {
  return value && value->GetType() == kArray;
}

bool Variant::IsNumber(const VariantPtr& value) {
  if (!value)
    return false;
  const int32_t type = value->GetType();
  // kString (6) lies between kDouble (5) and kBool (7), so booleans need their own test.
  return (type >= kInt32 && type <= kDouble) || type == kBool;
}

bool GetVariantString(const VariantPtr& value, std::u16string& text) {
  if (!Variant::IsString(value))
    return false;
  text = value->ToString();
  return true;
}

}  // namespace lumetra
