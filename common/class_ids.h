#pragma once

// The four classes the plug-in serves. These values are the product's
// identity, shared with whatever installs or hosts it; never change them.

#include "platform/com/com_types.h"

namespace lumetra {

// {0D14F886-2047-4760-A5EB-7E437705F16D}
inline constexpr CLSID CLSID_LumetraBho = {
    0x0d14f886, 0x2047, 0x4760, {0xa5, 0xeb, 0x7e, 0x43, 0x77, 0x05, 0xf1, 0x6d}};
// {9A78797B-4249-48D1-91D3-B834D1E35EB8}
inline constexpr CLSID CLSID_OrvellaContext = {
    0x9a78797b, 0x4249, 0x48d1, {0x91, 0xd3, 0xb8, 0x34, 0xd1, 0xe3, 0x5e, 0xb8}};
// {CE2584B8-6696-43A3-BB06-AF228CC81008}
inline constexpr CLSID CLSID_LaunchButtonHandler = {
    0xce2584b8, 0x6696, 0x43a3, {0xbb, 0x06, 0xaf, 0x22, 0x8c, 0xc8, 0x10, 0x08}};
// {01552AFB-9E1F-455A-AECD-A882D0AAA0EE}
inline constexpr CLSID CLSID_OrvellaActiveX = {
    0x01552afb, 0x9e1f, 0x455a, {0xae, 0xcd, 0xa8, 0x82, 0xd0, 0xaa, 0xa0, 0xee}};

}  // namespace lumetra
