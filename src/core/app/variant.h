#pragma once

// A value exchanged with page script: a number, text, boolean, array,
// object or function, held through a shared pointer (an empty pointer is
// "no value"). Values are immutable once made. The browser form
// (src/ie/variant_ie.h) wraps the script engine's values and makes every
// value of the factories below; a value is used on the thread of the page
// it came from.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VARIANT;
struct IDispatch;
struct IHTMLDocument2;

namespace lumetra {

class DomNode;
class Variant;

using VariantPtr = std::shared_ptr<Variant>;
using VariantList = std::vector<VariantPtr>;

class Variant : public std::enable_shared_from_this<Variant> {
 public:
  enum Type : int32_t {
    kEmpty = 0,
    kInt32 = 1,
    kUInt32 = 2,
    kInt64 = 3,
    kUInt64 = 4,
    kDouble = 5,
    kString = 6,
    kBool = 7,
    kArray = 8,
    kObject = 9,
    kFunction = 10,
    kXmlNode = 11,
  };

  virtual ~Variant();
  virtual int32_t GetType() = 0;
  virtual std::u16string ToString() = 0;
  virtual int32_t ToInt32() = 0;
  virtual uint32_t ToUInt32() = 0;
  virtual int64_t ToInt64() = 0;
  virtual uint64_t ToUInt64() = 0;
  virtual double ToDouble() = 0;
  virtual bool ToBool() = 0;
  virtual std::shared_ptr<DomNode> ToDomNode() = 0;
  virtual int32_t GetLength() = 0;
  // Empty when this is no object or it has no such member; a member that
  // exists without a value gives a value of kind kEmpty.
  virtual VariantPtr GetProperty(const std::u16string& name) = 0;
  virtual VariantPtr GetElement(int32_t index) = 0;
  virtual void GetPropertyNames(std::vector<std::u16string>& names) = 0;
  // Calls this function through its "apply" with |this_value| and the
  // arguments; empty on failure.
  virtual VariantPtr Call(const VariantPtr& this_value, const VariantList& arguments) = 0;

  // Factories; the values they make become script values when handed to
  // script (an array value becomes a script array then).
  static VariantPtr FromString(const std::u16string& text);
  static VariantPtr FromInt(int32_t value);
  static VariantPtr FromArray(const VariantList& values);
  // Takes over |value| (left empty); |document| (may be null) is the page
  // whose script window makes arrays and runs calls.
  static VariantPtr FromComVariant(IHTMLDocument2* document, VARIANT* value);
  static VariantPtr FromDispatch(IDispatch* object, IHTMLDocument2* document);

  static bool IsString(const VariantPtr& value);
  static bool IsArray(const VariantPtr& value);
  // Kinds 1 to 5, and booleans.
  static bool IsNumber(const VariantPtr& value);
  // The same value, or two values holding one object (one COM identity).
  static bool IsSameObject(const VariantPtr& a, const VariantPtr& b);

 protected:
  Variant() = default;
};

// When |value| is a string, copies it into |text| and answers true; else
// leaves |text| as it was.
bool GetVariantString(const VariantPtr& value, std::u16string& text);

}  // namespace lumetra
