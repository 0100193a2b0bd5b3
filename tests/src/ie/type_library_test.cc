/*
 * Checks the module's type library through the ITypeLib and ITypeInfo calls a COM client would
 * make: identity, the types and their order, member and parameter ids, and the links between
 * types. Each test loads the library afresh through Load and walks from it to type infos by index,
 * GUID or reference. Attributes obtained on the way are handed back to the very object that gave
 * them.
 */
#include "src/ie/type_library.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "src/ie/dispatch_obj.h"

namespace {

ovp::ComPtr<ITypeLib> Load() {
  ovp::ComPtr<ITypeLib> lib;
  // EXPECT rather than ASSERT, because ASSERT can only return from a void function; after a
  // failure the caller may get a null pointer.
  EXPECT_EQ(lumetra::LoadModuleTypeLib(lib.Put()), S_OK);
  return lib;
}

TEST(TypeLibrary, LoadsFromTheModulePath) {
  ovp::ComPtr<ITypeLib> lib = Load();
  ASSERT_TRUE(lib);
  // The library owns this structure: it must be read before ReleaseTLibAttr and returned to the
  // same library.
  TLIBATTR* attr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, lumetra::LIBID_lumetra);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 6);
  EXPECT_EQ(attr->lcid, 0x409u);
  lib->ReleaseTLibAttr(attr);
  ovp::ScopedBstr name, help;
  // Index -1 asks for the documentation of the library itself instead of one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, name.Receive(), help.Receive(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.ToU16String(), u"lumetra");
  EXPECT_EQ(help.ToU16String(), u"Orvella Type Library");

  ovp::ComPtr<ITypeLib> none;
  EXPECT_EQ(LoadTypeLib(u"/nowhere/liborvella.so", none.Put()), TYPE_E_CANTLOADLIBRARY);
}

TEST(TypeLibrary, DescribesSevenTypesInOrder) {
  // A row's position is the index passed to GetTypeInfo, so reordering the rows breaks the test.
  // The members column is compared with cFuncs, which leaves out inherited functions:
  // IOrvellaContext counts 9 although its vtable has 16 slots.
  struct Case {
    const char16_t* name;
    GUID guid;
    TYPEKIND kind;
    WORD flags;
    WORD members;
  } cases[] = {
      {u"IOrvellaContext", lumetra::IID_IOrvellaContext, TKIND_DISPATCH, 0x1140, 9},
      {u"IOrvellaObject", lumetra::IID_IOrvellaObject, TKIND_DISPATCH, 0x1140, 5},
      {u"DOrvellaEvents", lumetra::DIID_DOrvellaEvents, TKIND_DISPATCH, 0x1010, 4},
      {u"OrvellaControl", lumetra::CLSID_OrvellaControl, TKIND_COCLASS, TYPEFLAG_FCANCREATE, 0},
      {u"ILumetraUpdater", lumetra::IID_ILumetraUpdater, TKIND_INTERFACE, 0, 3},
      {u"ILumetraUpdateDownloader", lumetra::IID_ILumetraUpdateDownloader, TKIND_INTERFACE, 0, 1},
      {u"ILumetraUpdateUnpacker", lumetra::IID_ILumetraUpdateUnpacker, TKIND_INTERFACE, 0, 1},
  };
  ovp::ComPtr<ITypeLib> lib = Load();
  ASSERT_EQ(lib->GetTypeInfoCount(), 7u);
  for (UINT i = 0; i < 7; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    ovp::ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, info.Put()), S_OK);
    TYPEATTR* attr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, c.guid);
    EXPECT_EQ(attr->typekind, c.kind);
    EXPECT_EQ(attr->wTypeFlags, c.flags);
    EXPECT_EQ(attr->cFuncs, c.members);
    info->ReleaseTypeAttr(attr);
    ovp::ScopedBstr name;
    // MEMBERID_NIL selects the name of the type itself, not that of a member.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Receive(), nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(name.ToU16String(), c.name);
  }
  // None of the ids is one the library serves its classes under.
  ovp::ComPtr<ITypeInfo> by_guid;
  // Lookup by GUID has to find the coclass too, not just the interfaces.
  EXPECT_EQ(lib->GetTypeInfoOfGuid(lumetra::CLSID_OrvellaControl, by_guid.Put()), S_OK);
}

TEST(TypeLibrary, MemberIdsAreTheScriptingContract) {
  // Callers may bind to these numbers, so gaps such as 5 to 8 are kept. Names match without regard
  // to case: INVOKEASYNC also gives 11. The plain interfaces number from 0x60000000 by position,
  // so UnpackComplete, two after DoUpdate, ends in 2.
  struct Case {
    GUID type;
    const char16_t* name;
    MEMBERID id;
  } cases[] = {
      {lumetra::IID_IOrvellaContext, u"version", 1},
      {lumetra::IID_IOrvellaContext, u"launch", 2},
      {lumetra::IID_IOrvellaContext, u"login", 3},
      {lumetra::IID_IOrvellaContext, u"getConfigProperty", 4},
      {lumetra::IID_IOrvellaContext, u"setConfigProperty", 5},
      {lumetra::IID_IOrvellaContext, u"queryService", 8},
      {lumetra::IID_IOrvellaContext, u"registerService", 9},
      {lumetra::IID_IOrvellaContext, u"invoke", 10},
      {lumetra::IID_IOrvellaContext, u"invokeAsync", 11},
      {lumetra::IID_IOrvellaContext, u"INVOKEASYNC", 11},
      {lumetra::IID_IOrvellaObject, u"feed", 1},
      {lumetra::IID_IOrvellaObject, u"feedTitle", 2},
      {lumetra::IID_IOrvellaObject, u"version", 3},
      {lumetra::IID_IOrvellaObject, u"registerServices", 4},
      {lumetra::DIID_DOrvellaEvents, u"onEmbedInitialized", 1},
      {lumetra::DIID_DOrvellaEvents, u"onFeedChanged", 2},
      {lumetra::DIID_DOrvellaEvents, u"onFeedRedirected", 4},
      {lumetra::DIID_DOrvellaEvents, u"onSelectedItemChanged", 5},
      {lumetra::IID_ILumetraUpdater, u"DoUpdate", 0x60000000},
      {lumetra::IID_ILumetraUpdater, u"UnpackComplete", 0x60000002},
      {lumetra::IID_ILumetraUpdateUnpacker, u"DoUnpack", 0x60000000},
  };
  ovp::ComPtr<ITypeLib> lib = Load();
  for (const Case& c : cases) {
    // Copying char16_t to char one by one is enough for the trace, since the names are all ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    ovp::ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(c.type, info.Put()), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    // No row expects 0, so a call that succeeds without writing the id is still caught.
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, c.id);
  }
}

TEST(TypeLibrary, ParameterNamesMapToTheirPositions) {
  ovp::ComPtr<ITypeLib> lib = Load();
  ovp::ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(lumetra::IID_IOrvellaContext, info.Put()), S_OK);
  // The first name is the member and the rest are its parameters, answered with zero-based
  // positions, not in the order asked: args gives 2 and object gives 0.
  const char16_t* text[] = {u"invoke", u"args", u"object", u"nothing"};
  LPOLESTR names[4];
  for (int i = 0; i < 4; ++i)
    names[i] = const_cast<LPOLESTR>(text[i]);
  MEMBERID ids[4];
  // One unknown name fails the whole call, yet the ids of the names that were found are still
  // filled in.
  EXPECT_EQ(info->GetIDsOfNames(names, 4, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 10);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);
  LPOLESTR missing[] = {const_cast<LPOLESTR>(u"open")};
  EXPECT_EQ(info->GetIDsOfNames(missing, 1, ids), DISP_E_UNKNOWNNAME);
  // ids[0] held 10 from the call before, so the failing lookup must itself have written
  // DISPID_UNKNOWN.
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST(TypeLibrary, DualInterfacesLeadToTheirVtablesAndTheClassToItsInterfaces) {
  ovp::ComPtr<ITypeLib> lib = Load();
  ovp::ComPtr<ITypeInfo> dispatch;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(lumetra::IID_IOrvellaContext, dispatch.Put()), S_OK);
  HREFTYPE ref;
  // For a dual interface, index -1 leads from the dispatch description to the vtable description
  // of the same interface, which is why the GUID below is unchanged while the kind becomes
  // TKIND_INTERFACE.
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  ovp::ComPtr<ITypeInfo> vtable;
  ASSERT_EQ(dispatch->GetRefTypeInfo(ref, vtable.Put()), S_OK);
  TYPEATTR* attr;
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_EQ(attr->guid, lumetra::IID_IOrvellaContext);
  // The seven are three from IUnknown and four from IDispatch; with 8-byte pointers the size is 16
  // * 8 = 128.
  EXPECT_EQ(attr->cbSizeVft, (7 + 9) * sizeof(void*)) << "seven inherited slots, nine of its own";
  vtable->ReleaseTypeAttr(attr);

  ovp::ComPtr<ITypeInfo> events;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(lumetra::DIID_DOrvellaEvents, events.Put()), S_OK);
  // The events interface is dispatch-only, so it has no vtable side to lead to.
  EXPECT_EQ(events->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), TYPE_E_ELEMENTNOTFOUND);

  ovp::ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(lumetra::CLSID_OrvellaControl, coclass.Put()), S_OK);
  // Listed in the coclass's own order. Both are defaults, one for calls into the control and one,
  // marked as source, for the events it fires.
  struct Impl {
    GUID guid;
    INT flags;
  } impl[] = {{lumetra::IID_IOrvellaObject, IMPLTYPEFLAG_FDEFAULT},
              {lumetra::DIID_DOrvellaEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  for (UINT i = 0; i < 2; ++i) {
    INT flags;
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    EXPECT_EQ(flags, impl[i].flags);
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    ovp::ComPtr<ITypeInfo> target;
    // A reference has meaning only to the type info that issued it, so it is resolved through
    // coclass again.
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, target.Put()), S_OK);
    ASSERT_EQ(target->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, impl[i].guid);
    target->ReleaseTypeAttr(attr);
  }
  // Index 2 is the first past the two interfaces, which proves that the class lists no more.
  EXPECT_EQ(coclass->GetRefTypeOfImplType(2, &ref), TYPE_E_ELEMENTNOTFOUND);
}

}  // namespace
