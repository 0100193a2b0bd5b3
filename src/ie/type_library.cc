/*
 * Builds, in memory, the description of every interface, event set and class that the library
 * publishes, and keeps it for the life of the process. Build appends one entry per type: the two
 * dual interfaces take their members from the C++ methods through DualMember, while events and
 * custom interfaces are spelled out by hand through Event and Custom. The hand-written entries are
 * not tied to the C++ declarations, so a changed signature in the header has to be repeated here.
 */
#include "src/ie/type_library.h"

namespace lumetra {
namespace {

using ovp::DualMember;
using ovp::MemberDescription;
using ovp::ParamDescription;
using ovp::TypeDescription;

// Shared by both script-facing interfaces: callable through the vtable or IDispatch, with
// parameter types limited to those that automation can marshal.
constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

// Members of a custom interface carry the automatic ids, counted from
// 0x60000000 in table order.
constexpr MEMBERID kFirstAutomaticId = 0x60000000;

// Events return nothing, hence VT_VOID. The id is given by the caller because a sink recognises an
// event by its DISPID, not by its position in the table.
MemberDescription Event(DISPID id, std::u16string name, std::vector<ParamDescription> params) {
  return {id, std::move(name), INVOKE_FUNC, std::move(params), VT_VOID, nullptr};
}

// The index is the member's place in its interface, starting at 0, so index 2 yields 0x60000002.
// It should follow the order of the virtual methods in the header, as the tables below do.
MemberDescription Custom(MEMBERID index, std::u16string name,
                         std::vector<ParamDescription> params) {
  return {kFirstAutomaticId + index, std::move(name), INVOKE_FUNC, std::move(params), VT_HRESULT,
          nullptr};
}

ovp::TypeLibraryDescription Build() {
  // The numbers are major version 1, minor version 6 and the locale id 0x409, US English.
  ovp::TypeLibraryDescription lib{u"lumetra", LIBID_lumetra, 1, 6, 0x409,
                                  u"Orvella Type Library", {}};
  // Ids are written out and are not positions: they go from 5 straight to 8. Closing that gap
  // would break callers that bound to the old numbers. The names in braces follow the C++
  // parameters in order, with the output parameter last where there is one, as in queryService.
  lib.types.push_back(TypeDescription{
      u"IOrvellaContext",
      TKIND_DISPATCH,
      IID_IOrvellaContext,
      kDualFlags,
      {
          DualMember<&IOrvellaContext::get_version>(1, u"version", INVOKE_PROPERTYGET,
                                                    {u"version"}),
          DualMember<&IOrvellaContext::launch>(2, u"launch", INVOKE_FUNC,
                                               {u"feedUrl", u"itemKey", u"itemValue"}),
          DualMember<&IOrvellaContext::login>(3, u"login", INVOKE_FUNC,
                                              {u"user_id", u"session_key", u"secret_key"}),
          DualMember<&IOrvellaContext::getConfigProperty>(
              4, u"getConfigProperty", INVOKE_FUNC, {u"property_name", u"property_value"}),
          DualMember<&IOrvellaContext::setConfigProperty>(
              5, u"setConfigProperty", INVOKE_FUNC, {u"property_name", u"property_value"}),
          DualMember<&IOrvellaContext::queryService>(8, u"queryService", INVOKE_FUNC,
                                                     {u"service_name", u"retval"}),
          DualMember<&IOrvellaContext::registerService>(9, u"registerService", INVOKE_FUNC,
                                                        {u"service_name", u"object"}),
          DualMember<&IOrvellaContext::invoke>(
              10, u"invoke", INVOKE_FUNC, {u"object", u"method_name", u"args", u"retval"}),
          DualMember<&IOrvellaContext::invokeAsync>(11, u"invokeAsync", INVOKE_FUNC,
                                                    {u"object", u"method_name", u"args"}),
      },
      {}});
  // Reading and writing "feed" share id 1 because they are one property; the invoke kind tells
  // them apart. Ids are scoped to their interface, so "version" can be 3 here and 1 in
  // IOrvellaContext.
  lib.types.push_back(TypeDescription{
      u"IOrvellaObject",
      TKIND_DISPATCH,
      IID_IOrvellaObject,
      kDualFlags,
      {
          DualMember<&IOrvellaObject::get_feed>(1, u"feed", INVOKE_PROPERTYGET, {u"feed"}),
          DualMember<&IOrvellaObject::put_feed>(1, u"feed", INVOKE_PROPERTYPUT, {u""}),
          DualMember<&IOrvellaObject::get_feedTitle>(2, u"feedTitle", INVOKE_PROPERTYGET,
                                                     {u"title"}),
          DualMember<&IOrvellaObject::get_version>(3, u"version", INVOKE_PROPERTYGET,
                                                   {u"version"}),
          DualMember<&IOrvellaObject::registerServices>(4, u"registerServices", INVOKE_FUNC, {}),
      },
      {}});
  // A pure dispatch interface, without the dual flag: the control calls it and the page's sink
  // implements it through IDispatch::Invoke. Each argument is a plain BSTR.
  lib.types.push_back(TypeDescription{
      u"DOrvellaEvents",
      TKIND_DISPATCH,
      DIID_DOrvellaEvents,
      TYPEFLAG_FHIDDEN | TYPEFLAG_FDISPATCHABLE,
      {
          Event(DISPID_ONEMBEDINITIALIZED, u"onEmbedInitialized", {}),
          Event(DISPID_ONFEEDCHANGED, u"onFeedChanged", {{u"feed", VT_BSTR, PARAMFLAG_NONE}}),
          Event(DISPID_ONFEEDREDIRECTED, u"onFeedRedirected",
                {{u"feed", VT_BSTR, PARAMFLAG_NONE}}),
          Event(DISPID_ONSELECTEDITEMCHANGED, u"onSelectedItemChanged",
                {{u"guid", VT_BSTR, PARAMFLAG_NONE}}),
      },
      {}});
  // The class has no members of its own, only the interfaces it names. IOrvellaObject is the
  // default one that it implements. The events carry the source flag, which marks them as calls
  // going out of the control, and are the default set that a host connects to.
  lib.types.push_back(TypeDescription{
      u"OrvellaControl",
      TKIND_COCLASS,
      CLSID_OrvellaControl,
      TYPEFLAG_FCANCREATE,
      {},
      {{IID_IOrvellaObject, IMPLTYPEFLAG_FDEFAULT},
       {DIID_DOrvellaEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}});
  // Flags of 0 and TKIND_INTERFACE describe a vtable-only interface, with no IDispatch for script.
  // The two completion methods take the outcome of the finished step as an argument; that is
  // separate from their own HRESULT, which reports on the call itself.
  lib.types.push_back(TypeDescription{
      u"ILumetraUpdater",
      TKIND_INTERFACE,
      IID_ILumetraUpdater,
      0,
      {
          Custom(0, u"DoUpdate",
                 {{u"bstrVersion", VT_BSTR, PARAMFLAG_FIN}, {u"bstrUrl", VT_BSTR, PARAMFLAG_FIN}}),
          Custom(1, u"DownloadComplete",
                 {{u"hrDownload", VT_HRESULT, PARAMFLAG_FIN},
                  {u"bstrFile", VT_BSTR, PARAMFLAG_FIN}}),
          Custom(2, u"UnpackComplete",
                 {{u"hrUnpack", VT_HRESULT, PARAMFLAG_FIN}, {u"bstrDll", VT_BSTR, PARAMFLAG_FIN}}),
      },
      {}});
  lib.types.push_back(TypeDescription{
      u"ILumetraUpdateDownloader",
      TKIND_INTERFACE,
      IID_ILumetraUpdateDownloader,
      0,
      {Custom(0, u"DoDownload", {{u"bstrUrl", VT_BSTR, PARAMFLAG_FIN}})},
      {}});
  lib.types.push_back(TypeDescription{
      u"ILumetraUpdateUnpacker",
      TKIND_INTERFACE,
      IID_ILumetraUpdateUnpacker,
      0,
      {Custom(0, u"DoUnpack",
              {{u"bstrCab", VT_BSTR, PARAMFLAG_FIN}, {u"bstrPathDest", VT_BSTR, PARAMFLAG_FIN}})},
      {}});
  return lib;
}

}  // namespace

// Built on the first call, and the language makes that initialisation happen once even when
// threads race. The object is never freed, so the returned reference stays valid during process
// exit.
const ovp::TypeLibraryDescription& LumetraTypeLibrary() {
  static const ovp::TypeLibraryDescription* library = new ovp::TypeLibraryDescription(Build());
  return *library;
}

}  // namespace lumetra
