/*
 * Copies, clears and converts VARIANT values. Indirect copies and conversions check the type code,
 * flatten the source with Dereference into a shallow VARIANT that owns nothing, then let CopyValue
 * or Convert build an owned result. Convert reads the source as a number, a boolean or text and
 * writes the target type from that, and ConvertObject calls it again for an object's default
 * value. These paths finish the result in a local before clearing the destination, so a failure
 * leaves the destination untouched and the source may alias it.
 */
#include "platform/com/variant.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/win32/text.h"

namespace {

// Type codes a VARIANT may hold by value. VT_VARIANT is absent because it is legal just behind
// VT_BYREF.
bool IsKnownValueType(VARTYPE t) {
  switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_DECIMAL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT:
      return true;
  }
  return false;
}

// With VT_BYREF set, the remaining code must name something with storage to point at, so VT_EMPTY
// and VT_NULL are refused there.
bool IsValidType(VARTYPE vt) {
  if (vt & VT_BYREF) {
    VARTYPE base = vt & ~VT_BYREF;
    return base == VT_VARIANT || (IsKnownValueType(base) && base != VT_EMPTY && base != VT_NULL);
  }
  return IsKnownValueType(vt);
}

// The value a reference points at, as a shallow VARIANT (nothing owned).
bool Dereference(const VARIANT* src, VARIANT* out) {
  if (!(src->vt & VT_BYREF)) {
    *out = *src;
    return true;
  }
  VARTYPE base = src->vt & ~VT_BYREF;
  // The typed pointers share one union slot with byref, so this test covers whichever of them is
  // read below.
  if (!src->byref)
    return false;
  if (base == VT_VARIANT) {
    const VARIANT* inner = src->pvarVal;
    // A reference to a reference is not followed further.
    if (inner->vt & VT_BYREF)
      return false;
    *out = *inner;
    return true;
  }
  // Zeroed first because the loads below fill just the width of the type; a VT_UI1 sets one byte
  // of the union.
  VariantInit(out);
  out->vt = base;
  switch (base) {
    case VT_I1: case VT_UI1: out->bVal = *src->pbVal; break;
    case VT_I2: case VT_UI2: case VT_BOOL: out->iVal = *src->piVal; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR:
      out->lVal = *src->plVal;
      break;
    case VT_R4: out->fltVal = *src->pfltVal; break;
    case VT_R8: case VT_DATE: out->dblVal = *src->pdblVal; break;
    case VT_I8: case VT_UI8: case VT_CY: out->llVal = *src->pllVal; break;
    // Text and object pointers are borrowed without a copy or AddRef, so out must not be cleared.
    case VT_BSTR: out->bstrVal = *src->pbstrVal; break;
    case VT_DISPATCH: out->pdispVal = *src->ppdispVal; break;
    case VT_UNKNOWN: out->punkVal = *src->ppunkVal; break;
    // A referenced VT_DECIMAL ends here, and the callers report E_INVALIDARG for it.
    default: return false;
  }
  return true;
}

// A deep copy of a value that is not a reference.
HRESULT CopyValue(VARIANT* dest, const VARIANT& src) {
  // dest is overwritten without being cleared, so it must own nothing on entry.
  VARIANT copy = src;
  if (src.vt == VT_BSTR && src.bstrVal) {
    // Copying by byte length keeps embedded zero characters and an odd last byte.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src.bstrVal),
                                         SysStringByteLen(src.bstrVal));
    if (!copy.bstrVal)
      return E_OUTOFMEMORY;
  } else if ((src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) && src.punkVal) {
    src.punkVal->AddRef();
  }
  *dest = copy;
  return S_OK;
}

// --- numbers -----------------------------------------------------------

struct Number {
  // kind selects which of i, u and d holds the value. Separate integer members keep 64-bit values
  // above 2^53 exact, which a double could not.
  enum Kind { kSigned, kUnsigned, kReal } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

struct IntegerRange {
  bool is_signed;
  int bits;
};

// Non-integer types such as VT_CY or VT_DATE give nullopt, which Convert reports as
// DISP_E_BADVARTYPE.
std::optional<IntegerRange> RangeOf(VARTYPE t) {
  switch (t) {
    case VT_I1: return IntegerRange{true, 8};
    case VT_I2: return IntegerRange{true, 16};
    case VT_I4: case VT_INT: return IntegerRange{true, 32};
    case VT_I8: return IntegerRange{true, 64};
    case VT_UI1: return IntegerRange{false, 8};
    case VT_UI2: return IntegerRange{false, 16};
    case VT_UI4: case VT_UINT: return IntegerRange{false, 32};
    case VT_UI8: return IntegerRange{false, 64};
  }
  return std::nullopt;
}

// Win32 rounds to the nearest integer, halves to even, before the range test.
HRESULT ToInteger(const Number& n, IntegerRange range, uint64_t* bits_out) {
  if (n.kind == Number::kReal) {
    if (std::isnan(n.d))
      return DISP_E_OVERFLOW;
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. Rounding first means 32767.5
    // becomes 32768 and overflows VT_I2, while -0.5 becomes zero and fits an unsigned type.
    double r = std::nearbyint(n.d);
    double low = range.is_signed ? -std::ldexp(1.0, range.bits - 1) : 0.0;
    // high is one past the maximum, a power of two that a double holds exactly, whereas the 64-bit
    // maxima would round up. For VT_I2 the test is -32768 <= r < 32768; infinities fail it too.
    double high = std::ldexp(1.0, range.is_signed ? range.bits - 1 : range.bits);
    if (!(r >= low && r < high))
      return DISP_E_OVERFLOW;
    *bits_out = range.is_signed ? static_cast<uint64_t>(static_cast<int64_t>(r))
                                : static_cast<uint64_t>(r);
    return S_OK;
  }
  if (range.is_signed) {
    // The 64-bit limit is separate because the shift formula would overflow int64_t. For 8 bits
    // max is 127 and min -128.
    int64_t max = range.bits == 64 ? std::numeric_limits<int64_t>::max()
                                   : (int64_t{1} << (range.bits - 1)) - 1;
    int64_t min = -max - 1;
    if (n.kind == Number::kUnsigned) {
      if (n.u > static_cast<uint64_t>(max))
        return DISP_E_OVERFLOW;
      *bits_out = n.u;
    } else {
      if (n.i < min || n.i > max)
        return DISP_E_OVERFLOW;
      *bits_out = static_cast<uint64_t>(n.i);
    }
    return S_OK;
  }
  // Shifting a 64-bit value by 64 is undefined, hence the separate maximum; 8 bits give 255.
  uint64_t max = range.bits == 64 ? std::numeric_limits<uint64_t>::max()
                                  : (uint64_t{1} << range.bits) - 1;
  uint64_t u;
  if (n.kind == Number::kSigned) {
    if (n.i < 0)
      return DISP_E_OVERFLOW;
    u = static_cast<uint64_t>(n.i);
  } else {
    u = n.u;
  }
  if (u > max)
    return DISP_E_OVERFLOW;
  *bits_out = u;
  return S_OK;
}

// Integers beyond 2^53 may lose low digits here, so integer targets go through ToInteger instead.
double ToDouble(const Number& n) {
  switch (n.kind) {
    case Number::kSigned: return static_cast<double>(n.i);
    case Number::kUnsigned: return static_cast<double>(n.u);
    case Number::kReal: return n.d;
  }
  return 0;
}

// bits carries signed values in two's complement: -1 arrives as 64 one bits and VT_I2 stores
// 0xFFFF, which reads back as -1. The casts drop high bits silently, so the caller must have
// settled the range.
void StoreInteger(VARIANT* out, VARTYPE t, uint64_t bits) {
  VariantInit(out);
  out->vt = t;
  switch (t) {
    case VT_I1: case VT_UI1: out->bVal = static_cast<BYTE>(bits); break;
    case VT_I2: case VT_UI2: out->uiVal = static_cast<USHORT>(bits); break;
    case VT_I4: case VT_INT: case VT_UI4: case VT_UINT: out->ulVal = static_cast<ULONG>(bits); break;
    default: out->ullVal = bits; break;
  }
}

// Text to number, as the platform's parser reads it: spaces around, a sign,
// digits with thousands commas, a fraction, an exponent, or "&H" hex.
std::optional<Number> ParseNumber(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) {
    if (c > 0x7f)
      return std::nullopt;
    s.push_back(static_cast<char>(c));
  }
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return std::nullopt;
  s = s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
  Number n{};
  // Hex takes no sign: "&HFF" gives 255, while "-&H10" fails below for want of a digit. A value
  // over 64 bits is refused rather than turned into a real.
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    if (ec != std::errc() || p != s.data() + s.size())
      return std::nullopt;
    n.kind = Number::kUnsigned;
    n.u = v;
    return n;
  }
  std::string clean;
  size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  bool digits = false, integral = true;
  // Commas are dropped once a digit has been seen, without checking group sizes: "1,234" gives
  // 1234 and "1,2" gives 12, but ",5" is refused.
  for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || (s[i] == ',' && digits));
       ++i) {
    if (s[i] != ',') {
      clean.push_back(s[i]);
      digits = true;
    }
  }
  // digits carries over from the integer part, so "5." and ".5" pass as reals while "." alone does
  // not.
  if (i < s.size() && s[i] == '.') {
    integral = false;
    clean.push_back(s[i++]);
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      clean.push_back(s[i]);
      digits = true;
    }
  }
  if (!digits)
    return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    integral = false;
    clean.push_back(s[i++]);
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      clean.push_back(s[i++]);
    bool exponent_digits = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      clean.push_back(s[i]);
      exponent_digits = true;
    }
    if (!exponent_digits)
      return std::nullopt;
  }
  if (i != s.size())
    return std::nullopt;
  if (integral) {
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    // A magnitude above 2^64 - 1 fails here and falls through to the real path, as does a negative
    // value below -2^63.
    if (ec == std::errc() && p == clean.data() + clean.size()) {
      if (!negative) {
        n.kind = Number::kUnsigned;
        n.u = v;
        return n;
      }
      // 2^63 fits int64_t just as a negative, and negating it after the cast would overflow, so
      // the minimum is assigned directly.
      if (v <= uint64_t{1} << 63) {
        n.kind = Number::kSigned;
        n.i = v == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                     : -static_cast<int64_t>(v);
        return n;
      }
    }
  }
  n.kind = Number::kReal;
  n.d = std::strtod(clean.c_str(), nullptr);
  if (negative)
    n.d = -n.d;
  return n;
}

// Line breaks are kept here but stripped by ParseNumber, so a trailing one is accepted after a
// number and not after "true".
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

std::u16string Ascii(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Shortest text that reads back as the value to |digits| significant
// digits, with an exponent beyond that ("1E+20"), as the platform writes it.
std::u16string FormatReal(double d, int digits) {
  // Also catches negative zero, which would print as "-0".
  if (d == 0)
    return u"0";
  char buf[64];
  // %G changes to an exponent once the power of ten reaches the digit count: with 15 digits, 1e14
  // prints as 100000000000000 and 1e15 as 1E+15.
  std::snprintf(buf, sizeof buf, "%.*G", digits, d);
  return Ascii(buf);
}

// out takes ownership of the new string and is written after the allocation succeeds.
HRESULT MakeString(VARIANT* out, std::u16string_view text) {
  BSTR b = ovp::AllocBstr(text);
  if (!b)
    return E_OUTOFMEMORY;
  VariantInit(out);
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

// Declared ahead because Convert and ConvertObject call each other.
HRESULT Convert(VARIANT* out, const VARIANT& s, LCID lcid, USHORT flags, VARTYPE type);

// An object converts through its default value (DISPID_VALUE).
HRESULT ConvertObject(VARIANT* out, const VARIANT& s, LCID lcid, USHORT flags, VARTYPE type) {
  // An object target needs another interface, not a value. A null source stays null under the new
  // type; otherwise out owns the reference that QueryInterface returns.
  if (type == VT_UNKNOWN || type == VT_DISPATCH) {
    VariantInit(out);
    out->vt = type;
    if (!s.punkVal)
      return S_OK;
    REFIID iid = type == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch;
    HRESULT hr = s.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&out->punkVal));
    if (FAILED(hr))
      VariantInit(out);
    return hr;
  }
  // Reading the default value needs Invoke, so a VT_UNKNOWN source is refused without being asked
  // for IDispatch.
  if (s.vt != VT_DISPATCH || !s.pdispVal || (flags & VARIANT_NOVALUEPROP))
    return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = s.pdispVal->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none,
                                  &value, nullptr, nullptr);
  if (FAILED(hr))
    return DISP_E_TYPEMISMATCH;
  VARIANT plain;
  // The answer may itself be a reference, so it is flattened first. Refusing an object here keeps
  // the recursion one level deep.
  if (!Dereference(&value, &plain) || plain.vt == VT_DISPATCH || plain.vt == VT_UNKNOWN) {
    VariantClear(&value);
    return DISP_E_TYPEMISMATCH;
  }
  hr = Convert(out, plain, lcid, flags, type);
  // plain borrows from value, so value can be cleared only after Convert has made its own copy.
  VariantClear(&value);
  return hr;
}

// The order of the tests matters: equal types are copied first, so VT_NULL or VT_DATE to itself
// succeeds although both are refused as sources further down.
HRESULT Convert(VARIANT* out, const VARIANT& s, LCID lcid, USHORT flags, VARTYPE type) {
  if (s.vt == type)
    return CopyValue(out, s);
  if (type == VT_EMPTY) {
    VariantInit(out);
    return S_OK;
  }
  if (s.vt == VT_DISPATCH || s.vt == VT_UNKNOWN)
    return ConvertObject(out, s, lcid, flags, type);
  // Nothing becomes a null object.
  if (s.vt == VT_EMPTY && (type == VT_DISPATCH || type == VT_UNKNOWN)) {
    VariantInit(out);
    out->vt = type;
    return S_OK;
  }
  if (type == VT_DISPATCH || type == VT_UNKNOWN || s.vt == VT_NULL)
    return DISP_E_TYPEMISMATCH;
  if (type == VT_NULL) {
    if (s.vt != VT_EMPTY)
      return DISP_E_TYPEMISMATCH;
    VariantInit(out);
    out->vt = VT_NULL;
    return S_OK;
  }

  // Read the source as a number, a boolean or text.
  std::optional<Number> number;
  std::optional<bool> boolean;
  switch (s.vt) {
    case VT_EMPTY: number = Number{Number::kSigned, 0, 0, 0}; break;
    case VT_I1: number = Number{Number::kSigned, static_cast<signed char>(s.cVal), 0, 0}; break;
    case VT_I2: number = Number{Number::kSigned, s.iVal, 0, 0}; break;
    case VT_I4: case VT_INT: number = Number{Number::kSigned, s.lVal, 0, 0}; break;
    case VT_I8: number = Number{Number::kSigned, s.llVal, 0, 0}; break;
    case VT_UI1: number = Number{Number::kUnsigned, 0, s.bVal, 0}; break;
    case VT_UI2: number = Number{Number::kUnsigned, 0, s.uiVal, 0}; break;
    case VT_UI4: case VT_UINT: number = Number{Number::kUnsigned, 0, s.ulVal, 0}; break;
    case VT_UI8: number = Number{Number::kUnsigned, 0, s.ullVal, 0}; break;
    case VT_R4: number = Number{Number::kReal, 0, 0, s.fltVal}; break;
    case VT_R8: number = Number{Number::kReal, 0, 0, s.dblVal}; break;
    case VT_BOOL: boolean = s.boolVal != VARIANT_FALSE; break;
    // Text stays unparsed for now, because "true" and "false" count just for a VT_BOOL target.
    case VT_BSTR: break;
    default: return DISP_E_TYPEMISMATCH;  // currency, dates, errors, decimals
  }

  if (type == VT_BSTR) {
    if (boolean) {
      if (flags & VARIANT_ALPHABOOL)
        return MakeString(out, *boolean ? u"True" : u"False");
      return MakeString(out, *boolean ? u"-1" : u"0");
    }
    // VT_EMPTY was read as the number 0 above, but as text it becomes an empty string and not "0".
    if (s.vt == VT_EMPTY)
      return MakeString(out, u"");
    switch (number->kind) {
      case Number::kSigned: return MakeString(out, Ascii(std::to_string(number->i)));
      case Number::kUnsigned: return MakeString(out, Ascii(std::to_string(number->u)));
      // The digits follow the source's precision, so a VT_R4 of 0.1 prints as 0.1 and not as
      // 0.100000001490116.
      case Number::kReal: return MakeString(out, FormatReal(number->d, s.vt == VT_R4 ? 7 : 15));
    }
  }

  if (s.vt == VT_BSTR) {
    std::u16string_view text = Trim(ovp::BstrView(s.bstrVal));
    if (type == VT_BOOL) {
      if (ovp::EqualsIgnoringAsciiCase(text, u"true"))
        boolean = true;
      else if (ovp::EqualsIgnoringAsciiCase(text, u"false"))
        boolean = false;
    }
    if (!boolean) {
      number = ParseNumber(text);
      if (!number)
        return DISP_E_TYPEMISMATCH;
    }
  }

  if (type == VT_BOOL) {
    // Numbers are compared without rounding, so 0.5 is true.
    bool value = boolean ? *boolean : ToDouble(*number) != 0;
    VariantInit(out);
    out->vt = VT_BOOL;
    out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // A boolean is -1 or 0; the unsigned kinds take its bit pattern.
  if (boolean)
    number = Number{Number::kSigned, *boolean ? -1 : 0, 0, 0};

  if (type == VT_R8 || type == VT_R4) {
    double d = ToDouble(*number);
    VariantInit(out);
    out->vt = type;
    if (type == VT_R8) {
      out->dblVal = d;
    } else {
      // An infinite source passes through as infinity; a finite one too large for a float
      // overflows.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(d);
    }
    return S_OK;
  }
  std::optional<IntegerRange> range = RangeOf(type);
  if (!range)
    return DISP_E_BADVARTYPE;
  uint64_t bits = 0;
  // ToInteger would refuse -1 for an unsigned target, so true supplies 64 one bits and
  // StoreInteger narrows them: VT_UI1 gets 255, VT_UI2 gets 65535.
  if (boolean && !range->is_signed) {
    bits = *boolean ? ~uint64_t{0} : 0;
  } else {
    HRESULT hr = ToInteger(*number, *range, &bits);
    if (FAILED(hr))
      return hr;
  }
  StoreInteger(out, type, bits);
  return S_OK;
}

}  // namespace

// Frees nothing, so use it on raw storage or once ownership has moved elsewhere.
void VariantInit(VARIANT* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v)
    return E_INVALIDARG;
  if (!IsValidType(v->vt))
    return DISP_E_BADVARTYPE;
  // These comparisons are exact, so a type with VT_BYREF matches neither and the reference is
  // dropped without touching its target.
  if (v->vt == VT_BSTR)
    SysFreeString(v->bstrVal);
  else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal)
    v->punkVal->Release();
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src)
    return E_INVALIDARG;
  if (!IsValidType(src->vt))
    return DISP_E_BADVARTYPE;
  // Must come before the clear, which would otherwise free the source.
  if (dest == src)
    return S_OK;
  // Since dest is cleared first, running out of memory in CopyValue leaves it VT_EMPTY, unlike in
  // VariantCopyInd.
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr))
    return hr;
  if (src->vt & VT_BYREF) {
    *dest = *src;
    return S_OK;
  }
  return CopyValue(dest, *src);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src)
    return E_INVALIDARG;
  if (!IsValidType(src->vt))
    return DISP_E_BADVARTYPE;
  VARIANT plain;
  if (!Dereference(src, &plain))
    return E_INVALIDARG;
  VARIANT copy;
  // Copied before dest is cleared, because src may refer to dest itself.
  HRESULT hr = CopyValue(&copy, plain);
  if (FAILED(hr))
    return hr;
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags,
                            VARTYPE type) {
  if (!dest || !src)
    return E_INVALIDARG;
  if (!IsValidType(src->vt) || !IsKnownValueType(type))
    return DISP_E_BADVARTYPE;
  VARIANT plain;
  if (!Dereference(src, &plain))
    return E_INVALIDARG;
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = Convert(&result, plain, lcid, flags, type);
  if (FAILED(hr))
    return hr;
  // result is complete by now, so dest can be freed even when it is src and owns the text that
  // plain borrowed.
  VariantClear(dest);
  *dest = result;
  return S_OK;
}

// The locale passed on here matters just for the Invoke that reads an object's default value.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE type) {
  return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, type);
}
